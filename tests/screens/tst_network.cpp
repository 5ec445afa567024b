// The communication pages' actions with the controls wired as start-up wires
// them: the static address and DHCP through nmcli, the read-back of eth0's
// addresses, the FTP server account and the FTP client connection.
#include "FtpServer.h"
#include "HubFixture.h"
#include "LogCapture.h"
#include "ModalAnswerer.h"
#include "RootControls.h"

#include "model/FileFtpModel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Every message logged, to prove a password never reaches the log.
std::unique_ptr<LogCapture> gLog;

const QStringList Zero { "0", "0", "0", "0" };

// A fresh set of controls over a fake root directory and stub commands, built anew inside each
// test that needs one. A test fills in values through setup(), fires a page signal with raise(),
// then compares the recorded command lines and the settings file.
struct Network
{
    // Declared before controls, so the stubs and the fake root still exist while the controls are
    // being destroyed.
    HubFixture hub;
    std::unique_ptr<RootControls> controls;

    // The order matters: settings file and stubs first, then the controls, then initArgs(),
    // because start-up already runs commands. Call records are cleared last, so a test sees just
    // what it caused itself.
    Network()
    {
        hub.root().makeDir(QStringLiteral("/sys/class/backlight/backlight0"));
        hub.root().makeDir(QStringLiteral("/etc"));
        // Language 1 is English, which the checks on prompt texts such as "Ftp server register
        // successful." depend on.
        writeBytes(file(), "{\"language\": 1}");
        // Spliced into the scripts between single quotes, so a path with spaces works but one
        // containing a single quote would end the quoting early.
        const QByteArray dir = QFile::encodeName(hub.stubs().dir());
        // eth0's state comes from a file the test writes; bringing the DHCP
        // profile up waits for a lease that never comes.
        hub.stubs().addScript(QStringLiteral("nmcli"),
            "case \"$*\" in\n"
            "  'dev show eth0') cat '"
                + dir
                + "/eth0.txt' 2>/dev/null ;;\n"
                  "  'con up eth0-dhcp') exec sleep 30 ;;\n"
                  "esac\n"
                  "exit 0");
        // The group holds lab1, lab2 and the system account root until an
        // account was added; then it holds lab3 alone.
        hub.stubs().addScript(QStringLiteral("getent"),
            "case \"$1\" in\n"
            "  group)\n"
            "    [ -f '"
                + dir
                + "/nogroup' ] && exit 2\n"
                  "    if grep -qa useradd '"
                + dir
                + "/sudo.calls' 2>/dev/null; then\n"
                  "      echo 'sftp-users:x:1001:lab3'\n"
                  "    else\n"
                  "      echo 'sftp-users:x:1001:lab1,lab2,root'\n"
                  "    fi ;;\n"
                  "  passwd)\n"
                  "    case \"$2\" in\n"
                  "      root) echo 'root:x:0:0:root:/root:/bin/bash' ;;\n"
                  "      *) echo \"$2:x:1001:1001::/home/$2:/bin/sh\" ;;\n"
                  "    esac ;;\n"
                  "esac");
        // Recorded, but it creates no group: the getent stub's answers do not change after it.
        // ftpNoGroup relies on that for its second, still empty query.
        hub.stubs().add(QStringLiteral("groupadd"));
        hub.hub();
        controls.reset(new RootControls);
        controls->installEventFilters(*QCoreApplication::instance());
        setup().initArgs();
        // Tests compare whole call lists, so start-up's calls have to go. This drops the calls but
        // not the recorded standard input of sudo, which is why ftpEntry looks at the tail of
        // those inputs.
        for (const char *name : { "nmcli", "sudo", "getent", "groupadd" })
            hub.stubs().clearCalls(QLatin1String(name));
    }
    // Members are destroyed after this body has run, so the controls and any pool work still going
    // are finished while the stubs and the fake root are in place.
    ~Network()
    {
        controls.reset();
        // Waits up to ten seconds for background tasks; one that outlived the fixture could
        // otherwise run on into the next test.
        QThreadPool::globalInstance()->waitForDone(10000);
    }

    SystemSetupControl &setup() { return controls->setup; }
    QString file() { return hub.root().appDir() + QStringLiteral("/config/system.conf"); }
    // Reads the file afresh on each call. A missing or malformed file gives an empty object, so a
    // comparison with an expected value fails instead of crashing.
    QJsonObject stored() { return QJsonDocument::fromJson(readBytes(file())).object(); }
    // One entry per call, in the order they were made, holding the arguments without the program
    // name.
    QList<QStringList> nmcli() { return hub.stubs().calls(QStringLiteral("nmcli")); }
    // Takes effect at the next "nmcli dev show eth0". Until the file exists, the stub prints
    // nothing and still exits with 0.
    void setEth0(const QByteArray &text)
    {
        writeBytes(hub.stubs().dir() + QStringLiteral("/eth0.txt"), text);
    }
    // Emits a signal of the QML root by name, without arguments, and returns false if there is no
    // such signal. Directly connected handlers have finished when it returns, so tests can check
    // the commands straight away.
    bool raise(const char *signal) { return QMetaObject::invokeMethod(controls->root, signal); }
    // Fills in the page's values without applying them; raising sigTcpip does that. badAddress
    // relies on the setters running no nmcli command of their own.
    void setLists(const QStringList &ip, const QStringList &mask, const QStringList &gateway,
        const QStringList &dns1, const QStringList &dns2)
    {
        setup().setTcpIp(ip);
        setup().setTcpSubMask(mask);
        setup().setTcpGateway(gateway);
        setup().setTcpDNS1(dns1);
        setup().setTcpDNS2(dns2);
    }
};

QStringList octets(const QString &dotted)
{
    return dotted.split('.');
}

QStringList staticCommand(const QString &address, const QString &gateway, const QString &dns)
{
    return { "con", "mod", "eth0-static", "ifname", "eth0", "ipv4.method", "manual",
        "ipv4.addresses", address, "ipv4.gateway", gateway, "ipv4.dns", dns,
        "802-3-ethernet.auto-negotiate", "yes" };
}

} // namespace

// Tests share nothing but the log capture; settings, stubs and controls are new for each data row,
// so rows can run alone or in another order.
class TestNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
        // Installed once before the first test, so messages from the fixtures' start-up are
        // captured as well.
        gLog = std::make_unique<LogCapture>();
    }

    // Ends the capture while the application still exists, rather than leaving it to the
    // destruction of globals after main.
    void cleanupTestCase() { gLog.reset(); }

    // "Bing" applies the page's lists as the static profile and stores them.
    void staticAddress_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("dns1");
        QTest::addColumn<QString>("dns2");
        QTest::addColumn<QString>("address");
        QTest::newRow("prefix 24") << "10.0.0.5"
                                   << "255.255.255.0"
                                   << "10.0.0.1"
                                   << "8.8.8.8"
                                   << "0.0.0.0"
                                   << "10.0.0.5/24";
        QTest::newRow("mask 255.255.128.0") << "10.0.0.5"
                                            << "255.255.128.0"
                                            << "10.0.0.1"
                                            << "8.8.8.8"
                                            << "0.0.0.0"
                                            << "10.0.0.5/24";
        QTest::newRow("mask 255.0.255.0") << "172.16.4.9"
                                          << "255.0.255.0"
                                          << "172.16.0.1"
                                          << "1.1.1.1"
                                          << "9.9.9.9"
                                          << "172.16.4.9/8";
    }
    void staticAddress()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mask);
        QFETCH(QString, gateway);
        QFETCH(QString, dns1);
        QFETCH(QString, dns2);
        QFETCH(QString, address);
        Network n;
        n.setLists(octets(ip), octets(mask), octets(gateway), octets(dns1), octets(dns2));
        QVERIFY(n.raise("sigTcpip"));
        // The profile is changed first, then DHCP goes down, then the static profile comes up.
        // Comparing the whole list also rules out extra calls.
        QCOMPARE(n.nmcli(),
            (QList<QStringList> { staticCommand(address, gateway, dns1 + ' ' + dns2),
                { "con", "down", "eth0-dhcp" }, { "con", "up", "eth0-static" } }));
        const QJsonObject stored = n.stored();
        // The octets are stored as an array of strings; an array of numbers would not compare
        // equal.
        QCOMPARE(stored.value("tcpIp").toArray(), QJsonArray::fromStringList(octets(ip)));
        QCOMPARE(stored.value("tcpSubMask").toArray(), QJsonArray::fromStringList(octets(mask)));
        QCOMPARE(stored.value("tcpDNS2").toArray(), QJsonArray::fromStringList(octets(dns2)));
    }

    // A list that is not four octets 0-255 applies and stores nothing; the
    // page shows the stored lists again.
    void badAddress_data()
    {
        // Index of the list to spoil in badAddress(): 0 address, 1 mask, 2 gateway, 3 first DNS
        // server, 4 second DNS server.
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("256") << 0 << QStringList { "10", "0", "0", "256" };
        QTest::newRow("three octets") << 0 << QStringList { "10", "0", "0" };
        QTest::newRow("letter") << 1 << QStringList { "255", "255", "25a", "0" };
        QTest::newRow("empty octet") << 2 << QStringList { "10", "0", "", "1" };
        QTest::newRow("negative") << 3 << QStringList { "-1", "0", "0", "0" };
        QTest::newRow("option") << 4 << QStringList { "--x", "0", "0", "0" };
        // The trailing blank matters: QString::toInt ignores surrounding whitespace, so a check by
        // number conversion alone would accept "8 ".
        QTest::newRow("blank") << 4 << QStringList { "8", "8", "8", "8 " };
    }
    void badAddress()
    {
        QFETCH(int, row);
        QFETCH(QStringList, list);
        Network n;
        const QByteArray before = readBytes(n.file());
        // Five valid lists, of which one is replaced below, so a refusal can only come from the
        // list under test.
        QList<QStringList> lists { octets("10.0.0.5"), octets("255.255.255.0"), octets("10.0.0.1"),
            octets("8.8.8.8"), Zero };
        lists[row] = list;
        n.setLists(lists[0], lists[1], lists[2], lists[3], lists[4]);
        // Has to precede the signal. It also acts as a check, because Qt Test fails the test if
        // the announced warning never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("onTcpBing refused"));
        QVERIFY(n.raise("sigTcpip"));
        QVERIFY(n.nmcli().isEmpty());
        QCOMPARE(readBytes(n.file()), before);
        // The constructor's settings name no address, so this is the default and not a value set
        // by the test.
        QCOMPARE(n.setup().getTcpIp(), octets("192.168.1.1"));
        // In most rows the first DNS server was a valid 8.8.8.8. Its return to zero shows that one
        // bad list discards the others too.
        QCOMPARE(n.setup().getTcpDNS1(), Zero);
    }

    // The parse rules of the read-back.
    void readBack_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("dns");
        QTest::addColumn<QStringList>("expected"); // ip, mask, gateway, dns1, dns2
        QTest::newRow("prefix 20") << "IP4.ADDRESS[1]:                         192.168.3.20/20\n"
                                   << "IP4.GATEWAY:                            192.168.3.1\n"
                                   << "IP4.DNS[1]:                             192.168.3.1\n"
                                   << QStringList { "192.168.3.20", "255.255.0.0", "192.168.3.1",
                                          "192.168.3.1", "0.0.0.0" };
        QTest::newRow("two addresses")
            << "IP4.ADDRESS[1]: 192.168.3.20/24\nIP4.ADDRESS[2]: 10.0.0.2/8\n"
            << "IP4.GATEWAY: --\n"
            << "IP4.DNS[1]: 1.1.1.1\nIP4.DNS[2]: 8.8.8.8\nIP4.DNS[3]: 9.9.9.9\n"
            << QStringList { "0.0.0.0", "0.0.0.0", "0.0.0.0", "1.1.1.1", "8.8.8.8" };
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << QStringList { "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0",
                                        "0.0.0.0" };
        QTest::newRow("prefix 32 and 7")
            << "IP4.ADDRESS[1]: 10.1.2.3/32\n"
            << "IP4.GATEWAY: 10.1.2.1\n"
            << "IP4.DNS[1]: 10.1.2.1\nIP4.DNS[2]: 10.1.2.2\n"
            << QStringList { "10.1.2.3", "255.255.255.255", "10.1.2.1", "10.1.2.1", "10.1.2.2" };
    }
    void readBack()
    {
        QFETCH(QString, address);
        QFETCH(QString, gateway);
        QFETCH(QString, dns);
        QFETCH(QStringList, expected);
        // The parsers write through these references, so zeros are what remains when a text has
        // nothing usable. parseGateway returns its list instead.
        QStringList ip = Zero, mask = Zero, dns1 = Zero, dns2 = Zero;
        SystemSetupModel::parseAddress(address, ip, mask);
        SystemSetupModel::parseDns(dns, dns1, dns2);
        // Joined in the order of the expected column, so one comparison covers the five values and
        // a failure shows the differing one.
        const QStringList got { ip.join('.'), mask.join('.'),
            SystemSetupModel::parseGateway(gateway).join('.'), dns1.join('.'), dns2.join('.') };
        QCOMPARE(got, expected);
    }

    // DHCP on: the static profile goes down, the DHCP one is brought up and
    // abandoned at the (shortened) limit, and the read-back fills the pages.
    // Off: the last applied static address comes back, not DHCP's.
    void dhcp()
    {
        Network n;
        // The stub's "con up eth0-dhcp" sleeps for 30 seconds, so this limit is what ends it.
        // Without it the test would wait for the model's normal limit.
        n.setup().model().setDhcpLimitMs(500);
        n.setup().model().setDhcpPauseMs(50);
        n.setLists(octets("10.0.0.5"), octets("255.255.255.0"), octets("10.0.0.1"),
            octets("8.8.8.8"), Zero);
        // Applies and stores a static address first, so that switching DHCP off later has
        // something to return to.
        QVERIFY(n.raise("sigTcpip"));
        n.setEth0("GENERAL.DEVICE:  eth0\n"
                  "IP4.ADDRESS[1]:  192.168.3.20/20\n"
                  "IP4.GATEWAY:     192.168.3.1\n"
                  "IP4.DNS[1]:      192.168.3.1\n");
        // Drops the calls of the static apply, so that `on` begins with the switch to DHCP.
        n.hub.stubs().clearCalls("nmcli");

        QElapsedTimer took;
        took.start();
        n.setup().setTcpDHCP(true);
        // The bound lies below the stub's 30 seconds: had the activation been waited out, the time
        // would be at least 30000 ms.
        QVERIFY2(took.elapsed() < 20000, "the DHCP activation was not abandoned");
        const QList<QStringList> on = n.nmcli();
        QCOMPARE(on.mid(0, 3),
            (QList<QStringList> { { "con", "down", "eth0-static" },
                { "con", "mod", "eth0-dhcp", "802-3-ethernet.auto-negotiate", "yes" },
                { "con", "up", "eth0-dhcp" } }));
        const QStringList show { "dev", "show", "eth0" };
        // Comparing the whole remainder means exactly three reads follow the abandoned activation
        // and nothing comes after them.
        QCOMPARE(on.mid(3), (QList<QStringList> { show, show, show }));
        QCOMPARE(n.setup().getTcpIp(), octets("192.168.3.20"));
        QCOMPARE(n.setup().getTcpSubMask(), octets("255.255.0.0"));
        QCOMPARE(n.setup().getTcpGateway(), octets("192.168.3.1"));
        QCOMPARE(n.setup().getTcpDNS1(), octets("192.168.3.1"));
        QCOMPARE(n.stored().value("tcpDHCP"), QJsonValue(true));
        QCOMPARE(
            n.stored().value("tcpIp").toArray(), QJsonArray::fromStringList(octets("10.0.0.5")));

        n.hub.stubs().clearCalls("nmcli");
        n.setup().setTcpDHCP(false);
        // value(0) gives an empty list when there was no call, so the comparison fails without an
        // out-of-range access.
        QCOMPARE(n.nmcli().value(0), staticCommand("10.0.0.5/24", "10.0.0.1", "8.8.8.8 0.0.0.0"));
        QCOMPARE(n.setup().getTcpIp(), octets("10.0.0.5"));
        QCOMPARE(n.setup().getTcpGateway(), octets("10.0.0.1"));
        QCOMPARE(n.stored().value("tcpDHCP"), QJsonValue(false));
    }

    // "Entry": the group's earlier accounts go with their homes (a system
    // account listed there stays), the new one is added with its password
    // only on openssl's standard input, and becomes the chroot list.
    void ftpEntry()
    {
        Network n;
        const QString password = QStringLiteral("S3cret-pw!");
        n.setup().setFtpSerLoginName("lab3");
        n.setup().setFtpSerPassword(password);
        // Must exist before the signal: the prompt opens and is answered while raise() runs, and
        // the result is checked right after it.
        ModalAnswerer answer("OK");
        QVERIFY(n.raise("sigEntry"));
        QVERIFY(answer.answered());
        QVERIFY2(answer.shownText().contains("Ftp server register successful."),
            qPrintable(answer.shownText()));

        const QList<QStringList> sudo = n.hub.stubs().calls("sudo");
        // getent first reports lab1, lab2 and root. The two lab accounts are deleted, while root,
        // whose passwd entry has uid 0 and home /root, is not. useradd receives the hash from the
        // openssl stub, never the plain password.
        QCOMPARE(sudo,
            (QList<QStringList> { { "userdel", "-r", "lab1" }, { "userdel", "-r", "lab2" },
                { "useradd", "-m", "-p", QString::fromLatin1(HubFixture::PasswordHash), "-G",
                    "sftp-users", "lab3" },
                { "service", "vsftpd", "restart" } }));
        QCOMPARE(n.hub.stubs().calls("openssl"),
            (QList<QStringList> { { "passwd", "-1", "-stdin" } }));
        QCOMPARE(n.hub.inputs("openssl"), QList<QByteArray> { password.toUtf8() + '\n' });
        // Standard input of this test's sudo calls (start-up made some too).
        const QList<QByteArray> all = n.hub.sudoInputs();
        // Start-up's inputs come first in the list, so the last sudo.size() entries, four here,
        // belong to the calls above. Each must be empty.
        for (const QByteArray &input : all.mid(all.size() - sudo.size()))
            QCOMPARE(input, QByteArray());
        // Shows that root was looked up, so it was spared because of its entry and not because it
        // was overlooked.
        QVERIFY(n.hub.stubs().calls("getent").contains(QStringList { "passwd", "root" }));
        QVERIFY(n.hub.stubs().calls("groupadd").isEmpty());
        // The list comes from a group query made after useradd: by then the stub finds "useradd"
        // in sudo.calls and answers with lab3 alone.
        QCOMPARE(n.hub.root().readFile("/etc/vsftpd.chroot_list"), QByteArray("lab3\n"));
        QCOMPARE(n.stored().value("ftpSerLoginName").toString(), QStringLiteral("lab3"));

        // Command lines are visible to other processes, so the password must not appear in the
        // arguments of any of these stubs.
        for (const char *stub : { "sudo", "openssl", "getent", "groupadd", "nmcli" }) {
            for (const QStringList &call : n.hub.stubs().calls(QLatin1String(stub)))
                QVERIFY2(!call.join(' ').contains(password), stub);
        }
        for (const QString &line : gLog->messages())
            QVERIFY2(!line.contains(password), qPrintable(line));
    }

    // No group yet: it is made; a second query without a group line shows
    // nothing.
    void ftpNoGroup()
    {
        Network n;
        // Makes "getent group" exit with 2, the status getent uses for a key it did not find.
        // Created after the fixture, so start-up still saw the group.
        writeBytes(n.hub.stubs().dir() + "/nogroup", "");
        n.setup().setFtpSerLoginName("lab3");
        n.setup().setFtpSerPassword("pw");
        ModalAnswerer answer("OK", 1000);
        QVERIFY(n.raise("sigEntry"));
        QCOMPARE(n.hub.stubs().calls("groupadd"), (QList<QStringList> { { "sftp-users" } }));
        QVERIFY(n.hub.stubs().calls("sudo").contains(QStringList { "useradd", "-m", "-p",
            QString::fromLatin1(HubFixture::PasswordHash), "-G", "sftp-users", "lab3" }));
        // Outlasts the answerer's 1000 ms, so a prompt that opened late would still be noticed.
        QTest::qWait(1200);
        QVERIFY(!answer.answered());
        QVERIFY(!QFile::exists(n.hub.root().path("/etc/vsftpd.chroot_list")));
    }

    // Names no account may have, and passwords useradd would cut, are
    // refused before any command (prompt 0); an empty entry does nothing.
    void ftpRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // True when the entry must be refused with a prompt and a warning, false when it must be
        // ignored silently.
        QTest::addColumn<bool>("prompted");
        QTest::newRow("semicolon") << "a;b"
                                   << "pw" << true;
        QTest::newRow("substitution") << "$(x)"
                                      << "pw" << true;
        QTest::newRow("option") << "-rf"
                                << "pw" << true;
        QTest::newRow("capital") << "Lab"
                                 << "pw" << true;
        QTest::newRow("address") << "1.2.3.256"
                                 << "pw" << true;
        // openssl gets the password followed by a newline, so "pw\nx" would reach it as two lines
        // instead of one password.
        QTest::newRow("line break") << "lab3"
                                    << "pw\nx" << true;
        QTest::newRow("empty password") << "lab3"
                                        << "" << false;
        QTest::newRow("empty name") << ""
                                    << "pw" << false;
    }
    void ftpRefused()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, prompted);
        Network n;
        const QByteArray before = readBytes(n.file());
        n.setup().setFtpSerLoginName(user);
        n.setup().setFtpSerPassword(password);
        ModalAnswerer answer("OK", prompted ? 5000 : 500);
        // Announced just for the refused rows; in the silent ones the expected warning would never
        // come and the test would fail.
        if (prompted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("onFtpSerEnter refused"));
        QVERIFY(n.raise("sigEntry"));
        if (prompted) {
            QVERIFY(answer.answered());
            QVERIFY(answer.shownText().contains("Ftp server register failed."));
        } else {
            // Longer than the 500 ms given to the answerer for these rows, so the absence of a
            // prompt is checked after its time is up.
            QTest::qWait(700);
            QVERIFY(!answer.answered());
        }
        for (const char *stub : { "sudo", "getent", "groupadd" })
            QVERIFY2(n.hub.stubs().calls(QLatin1String(stub)).isEmpty(), stub);
        QCOMPARE(readBytes(n.file()), before);
    }

    // "Connect": an invalid server does nothing; a real server at 127.0.0.1
    // logs in, and the five settings are stored in the private file.
    void ftpClient()
    {
        Network n;
        // Declared before the server, so the served directory is removed only after the server is
        // gone.
        QTemporaryDir served;
        FtpServer server(served.path());
        QVERIFY(server.start());
        FileFtpModel *client = n.setup().getFileFtpModel();
        QVERIFY(client);
        // The test server listens on a port of its own, so the client has to be told before the
        // first connection.
        client->setPort(server.port());
        QSignalSpy login(client, &FileFtpModel::sigLoginState);

        // An opening bracket starts an IPv6 host, and without the closing one the URL is invalid.
        n.setup().setFtpCliServer("ftp://[bad");
        n.setup().setFtpCliLoginName(server.user());
        n.setup().setFtpCliPassword(server.password());
        QVERIFY(n.raise("sigConnect"));
        // Connecting is asynchronous, so time is allowed for a wrong attempt to show up before
        // checking that there was none.
        QTest::qWait(300);
        QVERIFY(login.isEmpty());
        QVERIFY(server.commands().isEmpty());

        // Login name and password stay as set above, so the server address is what makes this
        // second attempt succeed.
        n.setup().setFtpCliServer("127.0.0.1");
        n.setup().setFtpCliTimeOut(20);
        QVERIFY(n.raise("sigConnect"));
        QTRY_VERIFY_WITH_TIMEOUT(!login.isEmpty(), 30000);
        // The most recent state counts, as the signal may be emitted more than once.
        QCOMPARE(login.last().at(0).toBool(), true);
        const QJsonObject stored = n.stored();
        QCOMPARE(stored.value("ftpCliServer").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(stored.value("ftpCliLoginName").toString(), server.user());
        QCOMPARE(stored.value("ftpCliPassword").toString(), server.password());
        // Never set in this test, so this is the default being written along with the values
        // entered.
        QCOMPARE(stored.value("ftpCliPassive"), QJsonValue(false));
        QCOMPARE(stored.value("ftpCliTimeOut").toInt(), 20);
        // The file holds a password, so group and others get no access. The mask drops Qt's
        // separate owner bits, which would otherwise spoil the comparison with the user bits.
        QCOMPARE(
            QFile(n.file()).permissions() & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
        // `server` is destroyed before `n`, so the client disconnects while there is still a
        // server to talk to.
        n.setup().getFileFtpModel()->disConnectToFtp(false);
    }
};

// Creates the application object on which the fixture installs its event filters, then runs the
// slots. The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestNetwork)
#include "tst_network.moc"
