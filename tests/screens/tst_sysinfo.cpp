// The system information readers on fixture files under the test root and a
// recording package-query stub, and the control's start-up with the controls
// wired as start-up wires them.
#include "HubFixture.h"
#include "RootControls.h"

#include "model/SystemMessageModel.h"
#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// These paths do double duty: readers() compares a row's file with them to pick the model call, so
// a row must use one of these constants.
const QString CpuInfo = QStringLiteral("/proc/cpuinfo");
const QString MemInfo = QStringLiteral("/proc/meminfo");
const QString DrvVersion = QStringLiteral("/sys/devices/platform/t836_simulate_spi/drv_version");
const QString McuVersion = QStringLiteral("/sys/devices/platform/t836_simulate_spi/mcu_ver");

// The single quotes in the query are plain characters to the splitter, so the format breaks at its
// blank into two words. The first keeps its leading quote, which is why the stubbed outputs below
// start with one.
const QStringList PackageQuery { "-W", "-f", "'${Version}", "'", "korvanta" };

} // namespace

// Qt Test runs the private slots in order; a slot named with _data fills the table first, and its
// partner then runs once per row. Fixtures are locals of the test functions, so one row's files
// and stubs do not reach the next. A failed QVERIFY or QCOMPARE returns from the function at once,
// which leaves clean-up to the destructors.
class TestSysInfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The rule has to be in place before QML is loaded, and initTestCase runs ahead of the
        // other tests.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    }

    // Each reader on the file it reads; "" as contents means no file.
    void readers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no Serial line")
            << CpuInfo << QByteArray("processor\t: 0\nHardware\t: x\n") << "-";
        // A tab after the colon is not enough: the reader needs a blank there.
        QTest::newRow("Serial without blank") << CpuInfo << QByteArray("Serial\t\t:\tabc\n") << "-";
        // The reader upper-cases the number but keeps the blank in front of it; the start-up test
        // expects the property without that blank.
        QTest::newRow("Serial") << CpuInfo
                                << QByteArray("processor\t: 0\nSerial\t\t: 00000000a1b2c3d4\n")
                                << " 00000000A1B2C3D4";
        QTest::newRow("no cpuinfo") << CpuInfo << QByteArray() << "-";
        // 4194303 kB / 1048576 is just under 4, so cutting off the fraction would give 3GB.
        QTest::newRow("just below 4 GiB")
            << MemInfo << QByteArray("MemTotal:        4194303 kB\nMemFree: 1 kB\n") << "4GB";
        QTest::newRow("1.5 GiB halves up")
            << MemInfo << QByteArray("MemTotal: 1572864 kB\n") << "2GB";
        // A MemTotal line without a number does not end the search; the next one counts: 8388608 /
        // 1048576 = 8.
        QTest::newRow("unparsable then good")
            << MemInfo << QByteArray("MemTotal: lots\nMemTotal: 8388608 kB\n") << "8GB";
        QTest::newRow("no MemTotal") << MemInfo << QByteArray("MemFree: 5 kB\n") << "-";
        QTest::newRow("no meminfo") << MemInfo << QByteArray() << "-";
        // The text is read as hexadecimal: 0x104 has 1 above the low byte and 4 in it, the latter
        // printed with at least two digits.
        QTest::newRow("driver 104") << DrvVersion << QByteArray("104\n") << "V1.04";
        QTest::newRow("driver 10A") << DrvVersion << QByteArray("10A") << "V1.10";
        // 0xABC splits into 0xA = 10 and 0xBC = 188, so the second part can take three decimal
        // digits.
        QTest::newRow("driver abc") << DrvVersion << QByteArray("abc") << "V10.188";
        // The explicit length keeps the NUL and the bytes after it in the array; without it the
        // literal would end at the NUL.
        QTest::newRow("driver up to NUL") << DrvVersion << QByteArray("20C\0zz", 6) << "V2.12";
        QTest::newRow("driver not a number") << DrvVersion << QByteArray("xyz\n") << "-";
        QTest::newRow("driver missing") << DrvVersion << QByteArray() << "-";
        // The 0x prefix is accepted: 0x203 gives 2 and 3.
        QTest::newRow("mcu 0x203") << McuVersion << QByteArray("0x203\n") << "V2.03";
        QTest::newRow("mcu missing") << McuVersion << QByteArray() << "-";
    }
    void readers()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(QString, expected);
        TestRoot root;
        if (!contents.isEmpty())
            QVERIFY(root.writeFile(file, contents));
        SystemMessageModel model;
        QString got;
        if (file == CpuInfo)
            got = model.getSerialNumber();
        else if (file == MemInfo)
            got = model.getTotalMemoryGB();
        else if (file == DrvVersion)
            got = model.getDriveVersion();
        else
            got = model.getMcuVersion();
        QCOMPARE(got, expected);
    }

    // The package query's exact argument list, and what its output becomes.
    void firmVersion_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("expected");
        QTest::newRow("installed") << QByteArray("'1.2.3") << "V1.2.3";
        QTest::newRow("not installed") << QByteArray() << "-";
        // Ten bytes: five up to the closing quote, the NUL and "junk". Both quotes are dropped
        // from the version.
        QTest::newRow("NUL ends the output") << QByteArray("'2.0'\0junk", 10) << "V2.0";
    }
    void firmVersion()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, expected);
        StubCommands stubs;
        QVERIFY(stubs.add(QStringLiteral("dpkg-query"), output));
        SystemMessageModel model;
        QCOMPARE(model.getFirmVersion(), expected);
        // Comparing with a one-element list also fails if the query runs twice.
        QCOMPARE(stubs.calls(QStringLiteral("dpkg-query")), QList<QStringList> { PackageQuery });
    }

    // Split as Qt's one-string process start splits it: no shell.
    void splitCommand_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("blanks and line feed") << "a  b\tc\nd" << QStringList { "a", "b", "c", "d" };
        QTest::newRow("double quotes group")
            << "echo \"x y\" z" << QStringList { "echo", "x y", "z" };
        QTest::newRow("single quotes and pipe are plain")
            << "ls 'a b' | wc" << QStringList { "ls", "'a", "b'", "|", "wc" };
        QTest::newRow("three quotes are one")
            << "say \"\"\"hi\"\"\"" << QStringList { "say", "\"hi\"" };
    }
    void splitCommand()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QCOMPARE(SystemMessageModel::splitCommand(line), words);
    }

    // A command still running at the time-out is stopped; what it printed so
    // far is used.
    void commandTimeout()
    {
        StubCommands stubs;
        // exec puts sleep in the shell's place, so stopping the process stops the sleep too. As a
        // child it could live on and hold the output pipe open.
        QVERIFY(stubs.addScript(QStringLiteral("slowtool"), "printf 'early'\nexec sleep 30"));
        SystemMessageModel model;
        model.setCommandTimeout(500);
        QElapsedTimer clock;
        clock.start();
        const QString out = model.executeCommand(QStringLiteral("slowtool"));
        // The limit leaves a slow machine ample time beyond the 500 ms, yet stays below the 30 s
        // sleep, so waiting for the command to finish would fail.
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(out, QStringLiteral("early"));
    }

    void missingInterface()
    {
        SystemMessageModel model;
        model.setInterfaceName(QStringLiteral("nosuch9"));
        QCOMPARE(model.getMacAddress(), QStringLiteral("-"));
        // The same model is used again, so a new name must take effect on the next read.
        model.setInterfaceName(QStringLiteral("lo"));
        // Loopback has the all-zero address in upper-case form.
        QCOMPARE(model.getMacAddress(), QStringLiteral("00:00:00:00:00:00"));
    }

    // Start-up in the real root window: every property filled, the identity
    // handed to the PC port, the serial to the hotspot name.
    void startUp_data()
    {
        QTest::addColumn<QByteArray>("cpuinfo");
        QTest::addColumn<QString>("serial");
        QTest::newRow("serial") << QByteArray("Serial\t\t: 00000000a1b2c3d4\n")
                                << "00000000A1B2C3D4";
        QTest::newRow("no serial") << QByteArray("Hardware\t: x\n") << "-";
    }
    void startUp()
    {
        QFETCH(QByteArray, cpuinfo);
        QFETCH(QString, serial);
        HubFixture hub;
        hub.root().makeDir(QStringLiteral("/sys/class/backlight/backlight0"));
        hub.root().makeDir(QStringLiteral("/etc"));
        QVERIFY(hub.root().writeFile(CpuInfo, cpuinfo));
        QVERIFY(hub.root().writeFile(MemInfo, "MemTotal: 4194303 kB\n"));
        QVERIFY(hub.root().writeFile(DrvVersion, "104\n"));
        QVERIFY(hub.stubs().add(QStringLiteral("dpkg-query"), "'1.2.3"));
        hub.hub();
        // Held by pointer so that the controls can be destroyed before the end of the function,
        // while the hub still exists.
        std::unique_ptr<RootControls> controls(new RootControls);
        QVERIFY(controls->root);
        SystemMessage &message = controls->message;
        // Set before initArgs(), which fills the address; otherwise the result would depend on the
        // machine's own interfaces.
        message.model().setInterfaceName(QStringLiteral("nosuch9"));
        // Attached before initArgs() so that the start-up signal is counted.
        QSignalSpy serialSpy(&message, SIGNAL(sigSerialNumber()));
        message.initArgs();

        QCOMPARE(message.getInstrumentModel(), QStringLiteral("KMX7351"));
        QCOMPARE(message.getSerialNumber(), serial);
        QCOMPARE(message.getMemory(), QStringLiteral("4GB"));
        QCOMPARE(message.getMacAddress(), QStringLiteral("-"));
        QCOMPARE(message.getFirmVersion(), QStringLiteral("V1.2.3"));
        QCOMPARE(message.getDriveVersion(), QStringLiteral("V1.04"));
        // No MCU version file was written above, hence the dash.
        QCOMPARE(message.getMcuVersion(), QStringLiteral("-"));
        QCOMPARE(message.getUpFilePath(), QString());
        QCOMPARE(message.getUpFirmVersion(), QStringLiteral("-"));
        QCOMPARE(message.getUpUnitVersion(),
            QStringList(QVector<QString>(4, QStringLiteral("-")).toList()));
        QCOMPARE(message.getUpWirelessVersion(),
            QStringList(QVector<QString>(7, QStringLiteral("-")).toList()));
        QCOMPARE(
            hub.stubs().calls(QStringLiteral("dpkg-query")), QList<QStringList> { PackageQuery });
        QCOMPARE(CommPort::getIntance()->getModel(), QStringLiteral("KMX7351"));
        QCOMPARE(CommPort::getIntance()->getSerial(), serial);
        // Without a serial the dash itself goes into the name: "ZAVERUV#-".
        QCOMPARE(
            ControlProtocol::getInstance()->getHostWifiName(), QStringLiteral("ZAVERUV#") + serial);
        QCOMPARE(serialSpy.count(), 1);

        // The serial setter never skips an unchanged value.
        message.setSerialNumber(serial);
        QCOMPARE(serialSpy.count(), 2);
        // Other setters do.
        QSignalSpy memorySpy(&message, SIGNAL(sigMemory()));
        // Start-up already stored "4GB", so this is an unchanged value.
        message.setMemory(QStringLiteral("4GB"));
        QCOMPARE(memorySpy.count(), 0);

        controls.reset();
        // Tasks left in the global pool get up to 10 s to finish before the hub and its test root
        // are torn down.
        QThreadPool::globalInstance()->waitForDone(10000);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestSysInfo)
#include "tst_sysinfo.moc"
