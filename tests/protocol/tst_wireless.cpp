/*
 * Drives WirelessUnitConn, alone and through the ControlProtocol hub, against simulated wireless
 * units on loopback TCP and stub versions of the system's network commands. A typical test writes
 * stub output and settings files, builds the link, lets a simulator connect to the link's port,
 * then compares the exact frames, signals, command lists and files that result. Files the link
 * loads have to be written before it is built, and call or command records are cleared after setup
 * so that later comparisons start from nothing. Link and simulator share the test's event loop, so
 * results are awaited with spinning waits rather than read straight after a send.
 */
#include "base/UnitBase.h"
#include "model/ChannelModel.h"
#include "protocol/ControlProtocol.h"
#include "protocol/WirelessUnitConn.h"
#include "view/HiddenConfig.h"

#include "HubFixture.h"
#include "LogCapture.h"
#include "StubCommands.h"
#include "TestRoot.h"
#include "WirelessUnitSimulator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

// Lets a frame be written as spaced byte pairs: the blanks are removed before decoding, so "5a 25"
// gives two bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The model used for the simulated units and in record(). Access point names carry it after "WYL",
// so "WYLM5180#7" stands for model M5180, serial 7.
const QString Model = QStringLiteral("M5180");

// Gives the permission bits, or -1 when the file can't be examined, so a missing file can never
// compare equal to an expected mode such as 0600.
int modeOf(const QString &file)
{
    // The struct keyword is needed here because a function of the same name hides the type.
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return -1;
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so a comparison with
    // 0600 also proves those three are clear.
    return int(st.st_mode & 07777);
}

// A link under a fresh test root, with stub commands: sudo runs the stub it
// is asked for, nmcli prints what the test put in its files and ifconfig
// only records.
struct Fixture
{
    // Declaration order matters: members are destroyed in reverse, so the link goes first, while
    // the stub commands and the test root it works with still exist.
    StubCommands stubs;
    TestRoot root;
    std::unique_ptr<WirelessUnitConn> link;

    Fixture()
    {
        // The stub directory is written into the nmcli script as text, since the script looks
        // there for the answers a test has prepared.
        const QByteArray dir = QFile::encodeName(stubs.dir());
        stubs.addScript(QStringLiteral("sudo"), "exec \"$@\"");
        // Join attempts are counted in connect.count. Attempt n prints connect.n.txt if that file
        // exists, even an empty one, and otherwise connect.txt; so a test can make the first tries
        // fail and let a later one fall back to the default answer. A missing answer file prints
        // nothing, and the exit status is 0 in all cases, which leaves the printed text as the
        // sole sign of success or failure.
        stubs.addScript(QStringLiteral("nmcli"),
            "d='" + dir
                + "'\n"
                  "case \"$*\" in\n"
                  "  'dev wifi list ifname '*) cat \"$d/list.txt\" 2>/dev/null ;;\n"
                  "  '-f GENERAL.HWADDR dev show wlan0') cat \"$d/hwaddr.txt\" 2>/dev/null ;;\n"
                  "  'dev wifi connect '*)\n"
                  "    n=$(cat \"$d/connect.count\" 2>/dev/null || echo 0); n=$((n+1))\n"
                  "    echo $n > \"$d/connect.count\"\n"
                  "    if [ -f \"$d/connect.$n.txt\" ]; then cat \"$d/connect.$n.txt\";\n"
                  "    else cat \"$d/connect.txt\" 2>/dev/null; fi ;;\n"
                  "esac\n"
                  "exit 0");
        stubs.add(QStringLiteral("ifconfig"));
        // The default answer to a join is success; tests that need something else overwrite it or
        // add numbered files.
        stubFile("connect.txt", "Device 'p2p0' successfully activated.\n");
    }

    // Sets what the nmcli stub will print from its next run on, replacing any earlier content. A
    // failed QVERIFY returns from this helper, not from the calling test.
    void stubFile(const QString &name, const QByteArray &content)
    {
        QFile f(stubs.dir() + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // Gives an empty array for a missing file as well as for an empty one, so a comparison with
    // QByteArray() accepts both.
    QByteArray configFile(const QString &name) const
    {
        QFile f(root.appDir() + QStringLiteral("/config/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Has to run before make() when the link is meant to start with this content, as the stored
    // records are already in their slots when make() returns.
    void writeConfig(const QString &name, const QByteArray &content)
    {
        QVERIFY(QDir().mkpath(root.appDir() + QStringLiteral("/config")));
        QFile f(root.appDir() + QStringLiteral("/config/") + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // Builds the link and starts it with short waits, so that retries and missing pairing answers
    // don't hold up the run. The fixture keeps ownership: the pointer is valid until the fixture
    // ends or make() is called again. Calls recorded afterwards already include the two
    // disconnects of construction, hence the clearCalls() in many tests.
    WirelessUnitConn *make()
    {
        link.reset(new WirelessUnitConn);
        link->setStartupState(true);
        // Pairing connects to this address, where the simulator's pairing peer listens; the port
        // is set per test with setPairPort().
        link->setUnitAddress(QStringLiteral("127.0.0.1"));
        link->setJoinRetryDelayMs(20);
        link->setPairReplyWaitMs(1500);
        return link.get();
    }

    // The argument lists run through sudo, and nmcli run directly.
    QList<QStringList> sudoCalls() const { return stubs.calls(QStringLiteral("sudo")); }
};

// Builds a unit's record as the link reports and stores it. Channel count, name and version are
// the values a simulator's registration yields, so whole records can be compared and tests vary
// just the slot name, the serial and the connection state.
QJsonObject record(const QString &no, const QString &serial, bool state)
{
    return QJsonObject { { "no", no }, { "model", Model }, { "ch", "30" }, { "name", "WU" },
        { "serial", serial }, { "version", "V1.02" }, { "state", state } };
}

// Lets `sim` register during an auto-registration window; gives the record
// that sigAddRemote reported (empty when none).
QJsonObject registerInWindow(WirelessUnitConn *link, WirelessUnitSimulator &sim)
{
    // The spy has to exist before the window opens, because the report is emitted while
    // setAutoConnModel() is still running.
    QSignalSpy added(link, &WirelessUnitConn::sigAddRemote);
    link->setAutoConnWindowMs(5000);
    const quint16 port = link->serverPort();
    // setAutoConnModel() runs the event loop until the window ends, so the connection is queued
    // beforehand and happens inside it. The simulator is captured by reference and therefore has
    // to outlive the call, which a caller's local does.
    QTimer::singleShot(0, link, [&sim, port] { sim.connectTo(port); });
    link->setAutoConnModel();
    if (added.isEmpty())
        return QJsonObject();
    // The unit has its verdict before anything else is asked of it.
    sim.waitForCommand(CTRL_REGISTER, 30000);
    return added.last().at(0).toJsonObject();
}

} // namespace

// Each test function builds its own fixture and link, so no slots or settings files carry over
// from one to the next. Functions ending in _data supply the rows for the function they are named
// after.
class TestWireless : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the test functions. The defaults are static, so they have to
    // be set before the first link is constructed, including the ones a hub brings along.
    void initTestCase()
    {
        // Every link in this test listens on loopback, on a free port.
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        // Port 0 above lets the system choose, which is why tests ask serverPort() for the real
        // number instead of assuming one.
        WirelessUnitConn::setDefaultUnitAddress(QStringLiteral("127.0.0.1"), 8089);
    }

    // ---- Wi-Fi side ----

    void scanParsing_data()
    {
        // The raw text nmcli prints, before execLinux() has condensed its blanks.
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("found"); // model#serial

        const QByteArray header
            = "IN-USE  BSSID              SSID              MODE   CHAN  RATE        "
              "SIGNAL  BARS  SECURITY\n";
        // The eight leading blanks stand for an empty IN-USE column. They condense to one
        // separator, so the fields keep the same positions as in a row that starts with "*".
        auto row = [](const char *ssid, const char *mode = "Infra") {
            return QByteArray("        AA:BB:CC:DD:EE:01  ") + ssid + "  " + mode
                + "  7     54 Mbit/s  80      ▂▄▆_  WPA2\n";
        };
        QTest::newRow("two units") << header + row("WYLM5180#20240001") + row("WYLM5180#20240002")
                                   << QStringList { "M5180#20240001", "M5180#20240002" };
        // The marker fills the first column, so the access point name stays the third field: "*",
        // BSSID, name.
        QTest::newRow("in use marker") << header
                + QByteArray("*       AA:BB:CC:DD:EE:09  WYLM5180#7  Infra  7     54 "
                             "Mbit/s  80      ▂▄▆_  WPA2\n")
                                       << QStringList { "M5180#7" };
        // The test stores 20240003 in Remote2 beforehand. Its row comes first here, which shows
        // that a known unit is skipped without ending the scan.
        QTest::newRow("registered unit left out") << header + row("WYLM5180#20240003")
                + row("WYLM5180#20240001") << QStringList { "M5180#20240001" };
        QTest::newRow("not an access point")
            << header + row("WYLM5180#20240001", "Ad-Hoc") << QStringList();
        // An unrelated name, another model and a lower-case prefix: the match covers the full
        // model and is case-sensitive.
        QTest::newRow("other networks")
            << header + row("Office") + row("WYLM4180#1") + row("wylm5180#2") << QStringList();
        // A usable name has exactly one "#" with something after it; a serial containing a second
        // "#" is not cut but rejected.
        QTest::newRow("no #, empty serial, two #")
            << header + row("WYLM5180-20240001") + row("WYLM5180#") + row("WYLM5180#1#2")
            << QStringList();
        // Rows after a repeated header are ignored, so #1 is found and #2 is not.
        QTest::newRow("second header ends the list")
            << header + row("WYLM5180#1") + header + row("WYLM5180#2") << QStringList { "M5180#1" };
        QTest::newRow("nothing") << QByteArray() << QStringList();
        // A row of two fields has no name in the expected position and must be passed over without
        // reading beyond its end.
        QTest::newRow("short rows") << QByteArray("WYLM5180#1  Infra\n") << QStringList();
    }

    // Runs a prepared listing through both steps, execLinux() for the command and its condensed
    // output, then parseWifiMsg() for the units in it.
    void scanParsing()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, found);
        Fixture f;
        // Remote2 holds the unit 20240003 already.
        f.writeConfig("wireless.conf",
            QJsonDocument(QJsonObject { { "Remote2", record("Remote2", "20240003", true) } })
                .toJson());
        f.stubFile("list.txt", list);
        WirelessUnitConn *link = f.make();

        // Removes the disconnects recorded during construction, leaving the scan as the one call
        // to compare.
        f.stubs.clearCalls("sudo");
        const QString output = link->execLinux(WIFI_WLAN0_LIST);
        QCOMPARE(f.sudoCalls(),
            (QList<QStringList> { { "nmcli", "dev", "wifi", "list", "ifname", "wlan0" } }));
        QVERIFY(!output.contains(QLatin1Char(' '))); // every run of blanks is one ";"

        QStringList pairs;
        // Each unit is a model and serial pair. Joined with "#", it reads as in the data table:
        // {"M5180", "20240001"} becomes "M5180#20240001".
        for (const QStringList &unit : link->parseWifiMsg(output))
            pairs << unit.join(QLatin1Char('#'));
        QCOMPARE(pairs, found);
    }

    void wifiMac_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("mac");
        // The address contains colons of its own, so just the label and the blanks after it may be
        // removed.
        QTest::newRow("nmcli's line")
            << QByteArray("GENERAL.HWADDR:                         A4:7B:2C:10:00:3E\n")
            << "A4:7B:2C:10:00:3E";
        QTest::newRow("no output") << QByteArray() << QString();
    }

    // Checks that the address is cut out of nmcli's line, and that empty output gives an empty
    // string.
    void wifiMac()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, mac);
        Fixture f;
        f.stubFile("hwaddr.txt", output);
        WirelessUnitConn *link = f.make();
        QCOMPARE(link->getWifiMac(), mac);
        QCOMPARE(f.stubs.calls("nmcli").first(),
            (QStringList { "-f", "GENERAL.HWADDR", "dev", "show", "wlan0" }));
    }

    // The commands with their argument lists: no shell, the keys from their
    // own private file, an access point name only of the unit form.
    void wifiCommands()
    {
        Fixture f;
        WirelessUnitConn *link = f.make();
        // Construction frees both interfaces before the server starts.
        QCOMPARE(f.sudoCalls(),
            (QList<QStringList> {
                { "nmcli", "d", "disconnect", "p2p0" }, { "nmcli", "d", "disconnect", "wlan0" } }));

        const QString keyFile = f.root.appDir() + "/config/wirelessKeys.conf";
        // Construction has already created the key file, readable and writable by its owner alone.
        QCOMPARE(modeOf(keyFile), 0600);
        const QJsonObject keys
            = QJsonDocument::fromJson(f.configFile("wirelessKeys.conf")).object();
        QCOMPARE(keys, (QJsonObject { { "hotspotKey", "Kiv702318" }, { "unitKey", "Mep908172" } }));
        // The general settings file must not carry a copy of a key, as that would bypass the key
        // file's narrower permissions.
        QVERIFY(!f.configFile("wireless.conf").contains("Kiv702318"));

        // The name is trimmed and given its fixed prefix, so blanks around the input never reach
        // the network name.
        link->setHostWifiName("  20240117 ");
        QCOMPARE(link->getHostWifiName(), QStringLiteral("ZAVERUV#20240117"));
        f.stubs.clearCalls("sudo");
        link->execLinux(WIFI_P2P0_HOTSPOT, 0);
        link->execLinux(WIFI_P2P0_ALIAS, 0);
        link->execLinux(WIFI_P2P0_CONNECT, QStringLiteral("WYLM5180#20240001"));
        link->execLinux(WIFI_P2P0_RESCAN);
        link->execLinux(WIFI_WLAN0_RESCAN);
        // This is the sixth accepted command. The rejected names and the unknown code 99 that
        // follow must add nothing, so the list compared below has exactly six entries.
        link->execLinux(WIFI_WLAN0_DISCONNECT);
        // Names nmcli must never see as one: options, blanks, other networks.
        for (const char *bad : { "-h", "WYLM5180#1 x", "Office", "WYLM5180#1;reboot", "" })
            QCOMPARE(link->execLinux(WIFI_P2P0_CONNECT, QString::fromUtf8(bad)), QString());
        QCOMPARE(link->execLinux(99), QString());
        QCOMPARE(f.sudoCalls(),
            (QList<QStringList> { { "nmcli", "device", "wifi", "hotspot", "ifname", "p2p0",
                                      "con-name", "AP-2.4G", "ssid", "ZAVERUV#20240117", "band",
                                      "bg", "channel", "7", "password", "Kiv702318" },
                { "ifconfig", "p2p0:0", "192.168.53.2", "broadcast", "192.168.53.1", "netmask",
                    "255.255.255.0" },
                { "nmcli", "dev", "wifi", "connect", "WYLM5180#20240001", "password", "Mep908172",
                    "ifname", "p2p0" },
                { "nmcli", "dev", "wifi", "rescan", "ifname", "p2p0" },
                { "nmcli", "dev", "wifi", "rescan", "ifname", "wlan0" },
                { "nmcli", "d", "disconnect", "wlan0" } }));
        // A join returns nmcli's text with its blanks intact, unlike the list command, whose
        // blanks are turned into ";".
        QCOMPARE(link->execLinux(WIFI_P2P0_CONNECT, QStringLiteral("WYLM5180#20240001")),
            QStringLiteral("Device 'p2p0' successfully activated.\n"));
    }

    // Keys already in the file take precedence over the built-in defaults, and construction
    // narrows the permissions of an existing file too.
    void keysFromTheirFile()
    {
        Fixture f;
        f.writeConfig(
            "wirelessKeys.conf", R"({"hotspotKey": "Hot12345", "unitKey": "UnitKey-77"})");
        // Adds read permission for others, making the mode 0604, so that the 0600 found after
        // make() must come from the link.
        QFile(f.root.appDir() + "/config/wirelessKeys.conf")
            .setPermissions(
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        WirelessUnitConn *link = f.make();
        QCOMPARE(modeOf(f.root.appDir() + "/config/wirelessKeys.conf"), 0600);
        f.stubs.clearCalls("sudo");
        link->execLinux(WIFI_P2P0_HOTSPOT);
        link->execLinux(WIFI_P2P0_CONNECT, QStringLiteral("WYLM5180#1"));
        // The hotspot command ends with its password. In the join command the key is argument 6,
        // counted from 0: nmcli, dev, wifi, connect, name, password, key.
        QCOMPARE(f.sudoCalls().at(0).last(), QStringLiteral("Hot12345"));
        QCOMPARE(f.sudoCalls().at(1).at(6), QStringLiteral("UnitKey-77"));
        // The key field starts at byte 36, after a 4-byte header and the 32-byte name field. An
        // 8-character key is followed by zero bytes.
        QCOMPARE(WirelessUnitConn::pairingFrame("ZAVERUV#1", "Hot12345").mid(36, 10),
            QByteArray("Hot12345\0\0", 10));
    }

    // ---- pairing ----

    // The exact frame at the unit's pairing port, the command sequence, the
    // retries while the unit's network is not there yet, and a log that
    // never shows a key.
    void pairing()
    {
        Fixture f;
        // An existing but empty file makes the first join print nothing; the second prints an
        // error, and the third finds no numbered file and gets the default success. That is why
        // three joins are expected below.
        f.stubFile("connect.1.txt", "");
        f.stubFile("connect.2.txt", "Error: Scanning not allowed while unavailable.\n");
        WirelessUnitConn *link = f.make();
        link->setHostWifiName("20240117");
        WirelessUnitSimulator sim(Model, "20240001");
        // The argument true makes the peer answer the frame; the returned port is where the link
        // has to send it.
        link->setPairPort(sim.startPairingPeer(true));
        f.stubs.clearCalls("sudo");

        QStringList messages;
        {
            // The capture is confined to this block, so the messages are copied out before it ends
            // and later failures print as usual.
            LogCapture log;
            QVERIFY(link->connWifiUnit("WYLM5180#20240001"));
            messages = log.messages();
        }

        // Header 5a 30 00 60 announces 96 payload bytes: the 32-byte name field, zero-padded, then
        // the key field and further zeros. With the two closing bytes that makes 4 + 96 + 2 = 102
        // bytes.
        QCOMPARE(sim.pairingFrame().toHex(),
            QByteArray("5a3000605a415645525556233230323430313137000000000000000000000000000000004b"
                       "697637303233313800000000000000000000000000000000000000000000000000000000"
                       "0000000000000000000000000000000000000000000000000000000f99"));

        const QStringList join = { "nmcli", "dev", "wifi", "connect", "WYLM5180#20240001",
            "password", "Mep908172", "ifname", "p2p0" };
        // Both interfaces are released before the first join, and wlan0 once more after the last.
        // The hotspot then comes up on p2p0, followed by the alias address on the same interface.
        QCOMPARE(f.sudoCalls(),
            (QList<QStringList> { { "nmcli", "d", "disconnect", "p2p0" },
                { "nmcli", "d", "disconnect", "wlan0" }, join, join, join,
                { "nmcli", "d", "disconnect", "wlan0" },
                { "nmcli", "device", "wifi", "hotspot", "ifname", "p2p0", "con-name", "AP-2.4G",
                    "ssid", "ZAVERUV#20240117", "band", "bg", "channel", "7", "password",
                    "Kiv702318" },
                { "ifconfig", "p2p0:0", "192.168.53.2", "broadcast", "192.168.53.1", "netmask",
                    "255.255.255.0" } }));

        bool frameLogged = false;
        for (const QString &line : qAsConst(messages)) {
            // A key could leak as plain text or inside a hex dump of the frame, so the dump form
            // of the hotspot key's first three bytes is searched for as well.
            QVERIFY2(!line.contains("Kiv702318") && !line.contains("Mep908172")
                    && !line.contains("4b 69 76"),
                qPrintable(line));
            // Selects the lines that log a sent frame. The flag is overwritten at each match, so
            // the last such line decides; it must show the real header and asterisks in place of
            // hidden bytes.
            if (line.contains(QStringLiteral("发送："))) {
                frameLogged = line.contains("5a 30 00 60") && line.contains("** ** **");
            }
        }
        QVERIFY(frameLogged);
    }

    void pairingFails_data()
    {
        QTest::addColumn<QString>("peer"); // answering, silent, absent
        QTest::newRow("unit answers nothing") << "silent";
        QTest::newRow("nothing listens") << "absent";
    }

    // No answer: false, the hotspot runs all the same. Without a connection
    // the list registration ends too, so the unit is refused when it comes.
    void pairingFails()
    {
        QFETCH(QString, peer);
        Fixture f;
        WirelessUnitConn *link = f.make();
        WirelessUnitSimulator sim(Model, "20240001");
        if (peer == "silent") {
            // With false the peer accepts the connection but never answers, so the call ends when
            // the reply wait of 1500 ms from make() runs out.
            link->setPairPort(sim.startPairingPeer(false));
        } else {
            // The server exists just to obtain a port number. It is destroyed at the end of this
            // block, so nothing listens there when the link tries to connect.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            link->setPairPort(closed.serverPort());
        }
        f.stubs.clearCalls("sudo");
        QVERIFY(!link->connWifiUnit("WYLM5180#20240001"));
        const QList<QStringList> calls = f.sudoCalls();
        // The last two commands must be the hotspot and its alias, even though pairing failed.
        // Argument 3 tells the hotspot from a join: nmcli, device, wifi, hotspot.
        QCOMPARE(calls.at(calls.size() - 2).at(3), QStringLiteral("hotspot"));
        QCOMPARE(calls.last().first(), QStringLiteral("ifconfig"));

        QSignalSpy added(link, &WirelessUnitConn::sigAddRemote);
        QVERIFY(sim.connectTo(link->serverPort()));
        // The verdict's payload byte is 1 for accepted and 2 for refused; the two bytes after it
        // change along with it.
        const QByteArray verdict = sim.waitForCommand(CTRL_REGISTER, 3000);
        if (peer == "silent") {
            // The unit may have got the frame: it registers through the list.
            QCOMPARE(verdict.toHex(' '), QByteArray("5a 41 00 01 01 61 a8"));
            QCOMPARE(added.size(), 1);
        } else {
            QCOMPARE(verdict.toHex(' '), QByteArray("5a 41 00 01 02 60 e8"));
            QVERIFY(added.isEmpty());
        }
    }

    void pairingRefusedArguments()
    {
        Fixture f;
        WirelessUnitConn *link = f.make();
        f.stubs.clearCalls("sudo");
        // The name is checked before any command runs, so a refused one leaves the interfaces as
        // they were.
        QVERIFY(!link->connWifiUnit("-h"));
        QVERIFY(f.sudoCalls().isEmpty());

        // A hotspot name longer than its 32-byte field is not sent cut short.
        QVERIFY(WirelessUnitConn::pairingFrame(QString(33, 'x'), "Kiv702318").isEmpty());
        // 32 characters fill the field completely and are accepted; the frame keeps its fixed size
        // of 102 bytes whatever the name's length.
        QCOMPARE(WirelessUnitConn::pairingFrame(QString(32, 'x'), "Kiv702318").size(), 102);
    }

    // ---- registration ----

    // A list registration: the expected unit gets slot 0, the verdict, and
    // the exact settings file.
    void listRegistration()
    {
        Fixture f;
        WirelessUnitConn *link = f.make();
        WirelessUnitSimulator sim(Model, "20240001");
        link->setPairPort(sim.startPairingPeer(true));
        // A successful pairing opens the list registration for this serial, so the unit may
        // connect afterwards without an auto-registration window.
        QVERIFY(link->connWifiUnit("WYLM5180#20240001"));

        QSignalSpy added(link, &WirelessUnitConn::sigAddRemote);
        QVERIFY(sim.connectTo(link->serverPort()));
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, 30000);
        QCOMPARE(added.first().at(0).toJsonObject(), record("Remote1", "20240001", true));
        // The second argument is true when the report concludes a registration and false when a
        // known unit has come back.
        QCOMPARE(added.first().at(1).toBool(), true);
        // The first thing a new connection receives is the query for the unit's information, code
        // 0x10 with no payload; the verdict follows the answer.
        QCOMPARE(sim.commands().first().toHex(' '), QByteArray("5a 10 00 00 39 13"));
        QCOMPARE(
            sim.waitForCommand(CTRL_REGISTER, 2000).toHex(' '), QByteArray("5a 41 00 01 01 61 a8"));
        QCOMPARE(link->getRemoteMsg(0), record("Remote1", "20240001", true));
        // QJsonObject keeps its keys sorted, so the text is the same whatever order the members
        // were inserted in and can be compared byte by byte.
        QCOMPARE(f.configFile("wireless.conf"),
            QByteArray("{\n"
                       "    \"Remote1\": {\n"
                       "        \"ch\": \"30\",\n"
                       "        \"model\": \"M5180\",\n"
                       "        \"name\": \"WU\",\n"
                       "        \"no\": \"Remote1\",\n"
                       "        \"serial\": \"20240001\",\n"
                       "        \"state\": true,\n"
                       "        \"version\": \"V1.02\"\n"
                       "    }\n"
                       "}\n"));

        // The same unit is never offered again by a scan.
        QCOMPARE(link->parseWifiMsg(";AA:BB;WYLM5180#20240001;Infra;7;54;Mbit/s;80;x;WPA2\n"),
            QList<QStringList>());
    }

    // During a list registration another new unit that comes first is
    // refused and ends the registration as failed; the expected unit, coming
    // later, is refused as well.
    void listRegistrationOtherUnit()
    {
        Fixture f;
        WirelessUnitConn *link = f.make();
        WirelessUnitSimulator expected(Model, "20240001");
        WirelessUnitSimulator other(Model, "20249999");
        link->setPairPort(expected.startPairingPeer(true));
        QVERIFY(link->connWifiUnit("WYLM5180#20240001"));

        QSignalSpy added(link, &WirelessUnitConn::sigAddRemote);
        QVERIFY(other.connectTo(link->serverPort()));
        QCOMPARE(other.waitForCommand(CTRL_REGISTER, 3000).toHex(' '),
            QByteArray("5a 41 00 01 02 60 e8"));
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, 30000);
        // An empty record together with true is how a failed registration is reported.
        QCOMPARE(added.first().at(0).toJsonObject(), QJsonObject());
        QCOMPARE(added.first().at(1).toBool(), true);

        QVERIFY(expected.connectTo(link->serverPort()));
        QCOMPARE(expected.waitForCommand(CTRL_REGISTER, 3000).toHex(' '),
            QByteArray("5a 41 00 01 02 60 e8"));
        // The expected unit's late refusal must not produce a second report, as the registration
        // had already ended.
        QCOMPARE(added.size(), 1);
        // Slots are numbered 0 to 6 and appear in the settings as Remote1 to Remote7. A free slot
        // gives an empty object.
        for (int slot = 0; slot < 7; ++slot)
            QCOMPARE(link->getRemoteMsg(slot), QJsonObject());
        QCOMPARE(f.configFile("wireless.conf"), QByteArray());
        // A refused connection is left to the unit to close.
        QVERIFY(other.isConnected());
    }

    // Outside any window a new unit is refused without a report; the
    // verdict goes out on its own connection.
    void newUnitOutsideWindows()
    {
        Fixture f;
        WirelessUnitConn *link = f.make();
        QSignalSpy added(link, &WirelessUnitConn::sigAddRemote);
        WirelessUnitSimulator sim(Model, "20240001");
        QVERIFY(sim.connectTo(link->serverPort()));
        QCOMPARE(
            sim.waitForCommand(CTRL_REGISTER, 3000).toHex(' '), QByteArray("5a 41 00 01 02 60 e8"));
        // A refusal here is answered to the unit alone; without a registration in progress there
        // is no outcome to report.
        QVERIFY(added.isEmpty());
        QCOMPARE(link->getRemoteMsg(0), QJsonObject());
    }

    // The window closes at its first new unit, which registers inside it;
    // a known unit that comes back first does not close it.
    void autoRegistrationWindow()
    {
        Fixture f;
        f.writeConfig("wireless.conf",
            QJsonDocument(QJsonObject { { "Remote1", record("Remote1", "20240001", true) } })
                .toJson());
        WirelessUnitConn *link = f.make();
        // The file says state true, but a loaded unit starts as not connected: the state follows
        // the live connection, not the stored value.
        QCOMPARE(link->getRemoteMsg(0), record("Remote1", "20240001", false));

        WirelessUnitSimulator known(Model, "20240001");
        WirelessUnitSimulator fresh(Model, "20240002");
        QSignalSpy added(link, &WirelessUnitConn::sigAddRemote);
        const quint16 port = link->serverPort();
        // Both connections are queued before the blocking call below. The known unit arrives at
        // once, the new one 600 ms later, while the window is still open.
        QTimer::singleShot(0, link, [&] { known.connectTo(port); });
        QTimer::singleShot(600, link, [&] { fresh.connectTo(port); });
        link->setAutoConnWindowMs(8000);
        QElapsedTimer timer;
        timer.start();
        link->setAutoConnModel();
        // The lower bound proves that the known unit did not close the window. The upper bound,
        // well under the 8000 ms window, proves that the new unit did, rather than the timeout.
        QVERIFY2(timer.elapsed() >= 600 && timer.elapsed() < 5000,
            qPrintable(QString::number(timer.elapsed())));

        // Two reports, in order of arrival: the reconnection with false, then the registration
        // with true. Slot 0 is taken, so the new unit becomes Remote2.
        QCOMPARE(added.size(), 2);
        QCOMPARE(added.at(0).at(0).toJsonObject(), record("Remote1", "20240001", true));
        QCOMPARE(added.at(0).at(1).toBool(), false);
        QCOMPARE(added.at(1).at(0).toJsonObject(), record("Remote2", "20240002", true));
        QCOMPARE(added.at(1).at(1).toBool(), true);

        // After the window, nobody new is taken.
        WirelessUnitSimulator late(Model, "20240003");
        // The window ended with its first new unit, although its 8000 ms have not passed yet.
        QVERIFY(late.connectTo(port));
        QCOMPARE(late.waitForCommand(CTRL_REGISTER, 3000).toHex(' '),
            QByteArray("5a 41 00 01 02 60 e8"));
    }

    // A known unit goes back into its slot whatever the flags, gets the
    // verdict and the run state.
    void reconnection_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("stopped") << false;
        QTest::newRow("run active") << true;
    }

    void reconnection()
    {
        QFETCH(bool, running);
        Fixture f;
        f.writeConfig("wireless.conf",
            QJsonDocument(QJsonObject { { "Remote3", record("Remote3", "20240007", true) } })
                .toJson());
        WirelessUnitConn *link = f.make();
        // The link holds the inverse of running, and passes the run state to a returning unit
        // after the verdict.
        link->setIsStop(!running);
        QSignalSpy added(link, &WirelessUnitConn::sigAddRemote);
        WirelessUnitSimulator sim(Model, "20240007");
        QVERIFY(sim.connectTo(link->serverPort()));
        // Code 0x24 carries 1 while a run is active and 0 otherwise. It is the last frame of the
        // sequence, so once it has arrived the command list below is complete.
        QCOMPARE(sim.waitForCommand(CTRL_TEST_SWITCH, 3000).toHex(' '),
            running ? QByteArray("5a 24 00 01 01 ad b6") : QByteArray("5a 24 00 01 00 6d 77"));
        // Byte 1 of a frame is its command code. In decimal, 16 is the information query (0x10),
        // 65 the verdict (0x41) and 36 the run state (0x24).
        QStringList codes;
        for (const QByteArray &frame : sim.commands())
            codes << QString::number(quint8(frame.at(1)));
        // No registry here, so no channel settings between query and verdict.
        QCOMPARE(codes, (QStringList { "16", "65", "36" }));
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.first().at(0).toJsonObject(), record("Remote3", "20240007", true));
        QCOMPARE(added.first().at(1).toBool(), false);
        // Remote3 is slot 2: the unit returns to its stored place, even though slots 0 and 1 are
        // free.
        QCOMPARE(link->getRemoteMsg(2), record("Remote3", "20240007", true));
    }

    // Seven units use every slot: an eighth is turned away even in the window.
    void allSlotsInUse()
    {
        Fixture f;
        QJsonObject file;
        // Fills Remote1 to Remote7 with serials "1" to "7". They are stored as not connected, so
        // this also shows that a slot is taken by its record, not by a live connection.
        for (int n = 1; n <= 7; ++n)
            file.insert(QString("Remote%1").arg(n),
                record(QString("Remote%1").arg(n), QString::number(n), false));
        f.writeConfig("wireless.conf", QJsonDocument(file).toJson());
        WirelessUnitConn *link = f.make();
        WirelessUnitSimulator eighth(Model, "20240008");
        link->setAutoConnWindowMs(1500);
        QTimer::singleShot(0, link, [&] { eighth.connectTo(link->serverPort()); });
        // Creating the spy after queueing the connection misses nothing, because the timer can't
        // fire before the event loop runs in the call below.
        QSignalSpy added(link, &WirelessUnitConn::sigAddRemote);
        link->setAutoConnModel();
        QCOMPARE(eighth.waitForCommand(CTRL_REGISTER, 1000).toHex(' '),
            QByteArray("5a 41 00 01 02 60 e8"));
        QVERIFY(added.isEmpty());
        // Serial n must still be in slot n - 1: the refused unit has displaced none of the others.
        for (int slot = 0; slot < 7; ++slot)
            QCOMPARE(
                link->getRemoteMsg(slot).value("serial").toString(), QString::number(slot + 1));
    }

    // A connection that does not answer the query is closed and forgotten; a
    // list registration waiting for it is reported as failed.
    void unitWithoutAnswer()
    {
        Fixture f;
        WirelessUnitConn *link = f.make();
        // Puts the link into list registration directly, without pairing, so that the missing
        // answer has a pending registration to fail.
        link->setListConnState(true);
        QSignalSpy added(link, &WirelessUnitConn::sigAddRemote);
        WirelessUnitSimulator sim(Model, "20240001");
        sim.setAnswerInfo(false);
        // Has to be announced before the message appears. Qt Test also fails the function if the
        // warning never comes, so this line is a check as well as a filter.
        QTest::ignoreMessage(QtWarningMsg, "查询子板信息失败");
        QVERIFY(sim.connectTo(link->serverPort()));
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, 30000);
        QCOMPARE(added.first().at(0).toJsonObject(), QJsonObject());
        QTRY_VERIFY_WITH_TIMEOUT(!sim.isConnected(), 30000);
    }

    // ---- a registered unit's connection ----

    void heartbeatAndReplies()
    {
        Fixture f;
        WirelessUnitConn *link = f.make();
        WirelessUnitSimulator sim(Model, "20240001");
        QCOMPARE(registerInWindow(link, sim).value("no").toString(), QStringLiteral("Remote1"));
        // Clears query and verdict, so that the echoes below are counted from zero.
        sim.clearCommands();

        // A heartbeat is echoed with the six-byte frame.
        sim.send(WirelessUnitSimulator::heartbeat());
        QCOMPARE(
            sim.waitForCommand(CTRL_HEARTBEAT, 2000).toHex(' '), QByteArray("5a 12 00 00 f9 b2"));
        // A doubled sync byte loses the first; a header in pieces waits for
        // the rest.
        sim.send(QByteArray(1, char(0xA5)) + WirelessUnitSimulator::heartbeat());
        // The last argument skips echoes already received: 1 asks for the second and, further
        // down, 2 for the third.
        QVERIFY(!sim.waitForCommand(CTRL_HEARTBEAT, 2000, 1).isEmpty());
        const QByteArray beat = WirelessUnitSimulator::heartbeat();
        // Two stray bytes come before the first three of the heartbeat. The strays have to be
        // skipped and the partial header kept, with no echo until the remaining bytes arrive.
        sim.send(QByteArray("\x01\x02") + beat.left(3));
        QVERIFY(sim.noCommandFor(CTRL_HEARTBEAT, 300));
        sim.send(beat.mid(3));
        QVERIFY(!sim.waitForCommand(CTRL_HEARTBEAT, 2000, 2).isEmpty());
        QCOMPARE(sim.heartbeatEchoes(), 3);

        QSignalSpy version(link, &WirelessUnitConn::sigVersionReply);
        QSignalSpy update(link, &WirelessUnitConn::sigUpdateReply);
        QSignalSpy zero(link, &WirelessUnitConn::sigZeroAdjustEnd);
        // The length is given explicitly because the literal contains zero bytes; the reported
        // version must come without this padding.
        sim.send(WirelessUnitSimulator::reply(CTRL_UPDATE_CHECK, QByteArray("V2.01\0\0\0", 8)));
        sim.send(WirelessUnitSimulator::reply(CTRL_UPDATE_PACK));
        sim.send(WirelessUnitSimulator::reply(CTRL_ZERO_ADJUST));
        // The zero adjustment reply was sent last on the same connection, so once its signal is
        // here the two earlier replies have been handled too.
        QTRY_COMPARE_WITH_TIMEOUT(zero.size(), 1, 30000);
        QCOMPARE(version.size(), 1);
        QCOMPARE(version.first().at(0).toString(), QStringLiteral("V2.01"));
        // The same unit goes by several numbers. Remote1 is slot 0 for sendToTcp() and
        // getRemoteMsg(), 4 in the version and update signals, and 5 in sigTcpData, getTcpData()
        // and delRemoteUnit().
        QCOMPARE(version.first().at(1).toInt(), 4);
        QCOMPARE(update.size(), 1);
        QCOMPARE(update.first().at(0).toInt(), 4);

        // Commands: a connected unit gets them; the service window's change
        // carries serial and model; a name that is no wireless unit sends nothing.
        QVERIFY(link->sendToTcp(0, CTRL_ZERO_ADJUST));
        QCOMPARE(
            sim.waitForCommand(CTRL_ZERO_ADJUST, 2000).toHex(' '), QByteArray("5a 28 00 00 f4 92"));
        // This command is refused although slot 0 is connected, so false from sendToTcp() does not
        // by itself mean that the unit is gone.
        QVERIFY(!link->sendToTcp(0, CTRL_WIRING_METHOD, QByteArray(15, '\1')));
        QVERIFY(!link->sendToTcp(1, CTRL_ZERO_ADJUST)); // a free slot
        // The window is a shared instance, so its signal can be emitted here as if the user had
        // made the change. Of the three names, Remote1 alone belongs to a registered unit.
        HiddenConfig *window = HiddenConfig::getInstance();
        emit window->sigWirelessChange("Unit1", "M5180", "1");
        emit window->sigWirelessChange("Remote9", "M5180", "1");
        emit window->sigWirelessChange("Remote1", "M5181", "20240123");
        const QByteArray change = sim.waitForCommand(CTRL_SET_MODEL_SERIAL, 2000);
        // 4 header bytes, 20 payload bytes and 2 closing bytes. The payload is the serial and then
        // the model, each zero-padded to 10, whereas the signal passes the model first.
        QCOMPARE(change.size(), 26);
        QCOMPARE(change.mid(4, 20), QByteArray("20240123\0\0M5181\0\0\0\0\0", 20));
        // The two other names were emitted earlier, so a frame caused by them would have arrived
        // before this one and raised the count.
        QCOMPARE(sim.commandCount(CTRL_SET_MODEL_SERIAL), 1);
    }

    // Unit data frames reach getTcpData whole; a code-64 reply of another
    // length is dropped without touching the buffers.
    void unitData()
    {
        Fixture f;
        WirelessUnitConn *link = f.make();
        WirelessUnitSimulator sim(Model, "20240001");
        WirelessUnitSimulator second(Model, "20240002");
        registerInWindow(link, sim);
        registerInWindow(link, second);
        QCOMPARE(link->getRemoteMsg(1).value("serial").toString(), QStringLiteral("20240002"));

        QSignalSpy data(link, &WirelessUnitConn::sigTcpData);
        const QByteArray frame = WirelessUnitSimulator::dataFrame(char(0x33));
        // In two pieces, as TCP may deliver it.
        second.send(frame.left(700));
        // Runs the event loop so that the first piece is delivered on its own instead of being
        // merged with the second.
        QTest::qWait(50);
        second.send(frame.mid(700));
        QTRY_COMPARE_WITH_TIMEOUT(data.size(), 1, 30000);
        // Unit number 6 is slot 1, where the second simulator registered: slot number plus 5.
        QCOMPARE(data.first().at(0).toInt(), 6);
        // getTcpData() writes into the caller's memory, so the buffer needs room for a whole frame
        // of 1300 bytes.
        QByteArray copy(1300, '\0');
        link->getTcpData(6, copy.data());
        QCOMPARE(copy, frame);

        // Too short and too long for a unit data frame, then a good one.
        QByteArray shortFrame = hex("a5 40 00 64") + QByteArray(100, char(0x44)) + hex("00 00");
        QByteArray longFrame = hex("a5 40 05 10") + QByteArray(1296, char(0x55)) + hex("00 00");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("106 bytes dropped"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1302 bytes dropped"));
        const QByteArray good = WirelessUnitSimulator::dataFrame(char(0x66));
        // All three go out in one write: after dropping a frame the link must resume exactly at
        // the next one, or the good frame would be lost.
        sim.send(shortFrame + longFrame + good);
        QTRY_COMPARE_WITH_TIMEOUT(data.size(), 2, 30000);
        QCOMPARE(data.last().at(0).toInt(), 5);
        link->getTcpData(5, copy.data());
        QCOMPARE(copy, good);
        // Each unit has a buffer of its own, so the frame received earlier for slot 1 is still
        // intact after the traffic on slot 0.
        link->getTcpData(6, copy.data());
        QCOMPARE(copy, frame);
        // Leaves time for a wrongly accepted frame to show up as a third signal.
        QTest::qWait(100);
        QCOMPARE(data.size(), 2);
    }

    // Silent units are dropped after the third missed tick, not while a file
    // copy runs; units that keep sending stay; a dropped unit comes back
    // into its slot.
    void watchdog()
    {
        Fixture f;
        WirelessUnitConn *link = f.make();
        link->setWatchdogMs(100);
        // Set before the units register, so that the silent one is not dropped during setup.
        link->setIsCopyFile(true);
        WirelessUnitSimulator talker(Model, "20240001");
        WirelessUnitSimulator silent(Model, "20240002");
        registerInWindow(link, talker);
        registerInWindow(link, silent);
        // A beat each 30 ms puts several into every 100 ms tick, so late timers don't make the
        // talking unit look silent.
        talker.setHeartbeatPeriod(30);
        QSignalSpy dropped(link, &WirelessUnitConn::sigWirelessDisconn);

        QTest::qWait(800); // eight ticks
        QVERIFY(dropped.isEmpty());
        QVERIFY(link->getRemoteMsg(1).value("state").toBool());

        QElapsedTimer timer;
        timer.start();
        link->setIsCopyFile(false);
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 30000);
        // Ticks run on their own schedule, so the first may come right after the flag is cleared
        // and the third about 200 ms later. A shorter time would mean that ticks during the copy
        // had been counted as missed.
        QVERIFY(timer.elapsed() >= 200);
        QCOMPARE(dropped.first().at(0).toInt(), 6);
        // Dropping a unit changes just its state; the record stays and keeps the slot reserved for
        // its return.
        QCOMPARE(link->getRemoteMsg(1), record("Remote2", "20240002", false));
        QVERIFY(!link->sendToTcp(1, CTRL_ZERO_ADJUST)); // not connected: nothing goes out
        QTRY_VERIFY_WITH_TIMEOUT(!silent.isConnected(), 30000);

        // Five more ticks: the dropped unit must not be reported again, and the talking one must
        // stay connected.
        QTest::qWait(500);
        QCOMPARE(dropped.size(), 1);
        QVERIFY(link->getRemoteMsg(0).value("state").toBool());

        // Back again: the old slot, reported as a reconnection.
        QSignalSpy added(link, &WirelessUnitConn::sigAddRemote);
        QVERIFY(silent.connectTo(link->serverPort()));
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, 30000);
        QCOMPARE(added.first().at(0).toJsonObject(), record("Remote2", "20240002", true));
        QCOMPARE(added.first().at(1).toBool(), false);
        talker.setHeartbeatPeriod(0);
    }

    // Deleting a unit tells it so, frees the slot and leaves an empty member.
    void deletion()
    {
        Fixture f;
        WirelessUnitConn *link = f.make();
        WirelessUnitSimulator sim(Model, "20240001");
        registerInWindow(link, sim);
        sim.clearCommands();
        // Unit number 5 is slot 0. The unit is told with the same frame as a refusal, code 0x41
        // with payload 2.
        link->delRemoteUnit(5);
        QCOMPARE(
            sim.waitForCommand(CTRL_REGISTER, 2000).toHex(' '), QByteArray("5a 41 00 01 02 60 e8"));
        QCOMPARE(link->getRemoteMsg(0), QJsonObject());
        const QJsonObject file = QJsonDocument::fromJson(f.configFile("wireless.conf")).object();
        // The member has to stay in the file with an empty object as its value, so both its
        // presence and its emptiness are checked.
        QVERIFY(file.contains("Remote1"));
        QCOMPARE(file.value("Remote1").toObject(), QJsonObject());
        QTRY_VERIFY_WITH_TIMEOUT(!sim.isConnected(), 30000);
        // The seven slots have unit numbers 5 to 11, so 12 is the first one past the end.
        link->delRemoteUnit(12); // no wireless unit: nothing
    }

    // ---- through the hub ----

    void hubRelays()
    {
        // Goes through the hub's own link, to check that calls are passed down and signals passed
        // up with their arguments unchanged.
        HubFixture f;
        f.stubs().addScript("sudo", "exec \"$@\"");
        // Answers the scan with a header and one unit. Other nmcli commands print nothing and
        // still succeed.
        f.stubs().addScript("nmcli",
            "case \"$*\" in\n"
            "  'dev wifi list ifname wlan0')\n"
            "    printf 'IN-USE  BSSID  SSID  MODE  CHAN  RATE  SIGNAL  BARS  SECURITY\\n'\n"
            "    printf '        AA:BB  WYLM5180#42  Infra  7  54 Mbit/s  80  __  WPA2\\n' ;;\n"
            "esac");
        ControlProtocol *hub = f.hub();
        WirelessUnitConn &link = hub->wirelessConn();
        link.setStartupState(true);

        // The hub turns each model and serial pair of the scan into a JSON object.
        QCOMPARE(hub->listRemote(),
            (QJsonArray { QJsonObject { { "model", "M5180" }, { "serial", "42" } } }));

        WirelessUnitSimulator sim(Model, "42");
        QSignalSpy added(hub, &ControlProtocol::sigAddRemote);
        link.setAutoConnWindowMs(5000);
        QTimer::singleShot(0, hub, [&] { sim.connectTo(link.serverPort()); });
        hub->setAutoConnModel();
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, 30000); // queued through the hub
        QCOMPARE(hub->getWirelessUnitMsg(0).value("serial").toString(), QStringLiteral("42"));

        QSignalSpy version(hub, &ControlProtocol::sigVersionReply);
        QSignalSpy update(hub, &ControlProtocol::sigUpdateReply);
        QSignalSpy data(hub, &ControlProtocol::sigTcpData);
        sim.send(WirelessUnitSimulator::reply(CTRL_UPDATE_CHECK, "V3"));
        sim.send(WirelessUnitSimulator::reply(CTRL_UPDATE_VERIFY));
        sim.send(WirelessUnitSimulator::dataFrame(char(0x21)));
        // Data and update signals are awaited separately, while the version can be read at once:
        // its reply was sent ahead of the update reply on the same connection.
        QTRY_COMPARE_WITH_TIMEOUT(data.size(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(update.size(), 1, 30000);
        QCOMPARE(version.first(), (QList<QVariant> { "V3", 4 }));
        QCOMPARE(update.first().at(0).toInt(), 4);
        QByteArray copy(1300, '\0');
        hub->getTcpData(5, copy.data());
        QCOMPARE(copy, WirelessUnitSimulator::dataFrame(char(0x21)));

        // The hub sends the run state to the units named here, so the list has to be set before
        // the switch.
        hub->setAllUnitName({ "Remote1" });
        hub->setTestSwitch(1, 0.1);
        QCOMPARE(sim.waitForCommand(CTRL_TEST_SWITCH, 2000).toHex(' '),
            QByteArray("5a 24 00 01 01 ad b6"));
        hub->updataESP32(0);
        // Six bytes are a header and closing bytes with no payload: the upgrade command carries no
        // data.
        QCOMPARE(sim.waitForCommand(CTRL_WIRELESS_UPGRADE, 2000).size(), 6);
        hub->setAllUnitName({});
    }

    // The channel settings of a wireless unit come from its module in the
    // registry: before a run, and when the unit comes back.
    void channelSettings()
    {
        HubFixture f;
        f.stubs().addScript("sudo", "exec \"$@\"");
        ControlProtocol *hub = f.hub();
        WirelessUnitConn &link = hub->wirelessConn();
        link.setStartupState(true);
        WirelessUnitSimulator sim(Model, "20240001");
        link.setAutoConnWindowMs(5000);
        QTimer::singleShot(0, hub, [&] { sim.connectTo(link.serverPort()); });
        link.setAutoConnModel();
        // The unit must be connected before its settings are sent; registration inside the window
        // brings the state to true.
        QTRY_COMPARE_WITH_TIMEOUT(hub->getWirelessUnitMsg(0).value("state").toBool(), true, 30000);

        ChannelModel model; // hands itself to the hub
        // Creates the module for unit number 5, which is slot 0 or Remote1. The channel settings
        // are read from this module, not from the link.
        model.onUnitConnChange(5, 1, true);
        const QSharedPointer<UnitBase> unit = model.modualMessage(5);
        QVERIFY(unit);
        QByteArray gear(60, '\0');
        {
            // The write lock guards the changes and is released at the end of the block, before
            // the hub is asked to send these values.
            UnitWriteLocker lock(unit.data());
            unit->mChSwitchMask = 0x20000005u;
            // One assignment fills both the module and the expected payload, with gears 0 to 6
            // repeating over 60 channels, so the two can't drift apart.
            for (int i = 0; i < 60; ++i)
                gear[i] = char(unit->mRangeGear[size_t(i)] = quint8(i % 7));
            unit->mBurnOut = true;
        }
        // The order is part of the check: channel switch mask, range gears, then burnout with
        // payload 1 for true.
        const QByteArray expected = ControlFrame::command(CTRL_CH_SWITCH, 0x20000005u)
            + ControlFrame::command(CTRL_RANGE_GEAR, gear) + hex("5a 25 00 01 01 51 b7");

        sim.clearCommands();
        hub->setAllUnitName({ "Remote1", "Remote2" }); // Remote2 has no module: nothing
        hub->setChSwitchAndRange();
        // Burnout is the last of the three frames, so its arrival means that the whole set can be
        // compared.
        sim.waitForCommand(CTRL_BURNOUT, 2000);
        QCOMPARE(sim.commands().join().toHex(' '), expected.toHex(' '));

        // Back after a drop: the settings go out before the verdict.
        sim.disconnectFromHost();
        // Shortened just now, because this simulator sends no heartbeats and a short watchdog
        // could have dropped it during the steps above.
        link.setWatchdogMs(50);
        QSignalSpy dropped(hub, &ControlProtocol::sigWirelessDisconn);
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 30000);
        sim.clearCommands();
        QVERIFY(sim.connectTo(link.serverPort()));
        sim.waitForCommand(CTRL_TEST_SWITCH, 3000);
        // The complete sequence after a reconnection: information query, the three settings
        // frames, verdict, then run state 0, as no run was started. Comparing the joined bytes
        // also rules out extra frames in between.
        QCOMPARE(sim.commands().join().toHex(' '),
            (hex("5a 10 00 00 39 13") + expected + hex("5a 41 00 01 01 61 a8")
                + hex("5a 24 00 01 00 6d 77"))
                .toHex(' '));
        hub->setAllUnitName({});
    }
};

// The test class has Q_OBJECT and is defined in this source file, so the generated moc code has to
// be included after it for the program to link.
QTEST_MAIN(TestWireless)
#include "tst_wireless.moc"
