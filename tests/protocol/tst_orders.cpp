/*
 * Drives the hub's execLinux(), driverControl() and execSystem() and checks what reached the
 * outside world. One fixture serves the whole run: its stubs record arguments and standard input,
 * its test root holds the driver's attribute files, and a FIFO stands in for the front panel.
 * Since the hub and files are shared, recorded calls are cleared before every test and data row. A
 * refused order and many accepted ones both return an empty string, so the tests look at the
 * recorded calls, files and log messages as well as the return value.
 */
#include "protocol/ControlProtocol.h"

#include "HubFixture.h"
#include "LogCapture.h"

#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Absolute paths as the driver names them; root().path() and root().writeFile() place them under
// the test root.
const QString FrontPanel
    = QStringLiteral("/sys/devices/platform/t836_simulate_spi/frontpanel_ctrol");
const QString PowerMode = QStringLiteral("/sys/devices/platform/t836_simulate_spi/power_mode");
const QString GpsPower = QStringLiteral("/sys/devices/platform/t836_4g/gps_4g_status");

} // namespace

// The shell orders, front-panel words and the power word, against recording
// stubs and the driver's attribute files under a test root.
class TestOrders : public QObject
{
    Q_OBJECT

    std::unique_ptr<HubFixture> f;
    // Stays open from initTestCase() to cleanupTestCase(), so that the FIFO has a reader whenever
    // the hub writes a word.
    int mFrontPanelReader = -1;

    // The fixture owns the hub; the pointer must not be kept past cleanupTestCase().
    ControlProtocol *hub() { return f->hub(); }

    // The names of the stubs that were called since the last clear.
    QStringList calledStubs() const
    {
        QStringList called;
        // A stub's record is named after its program: "nmcli.calls" less the six characters of
        // ".calls" gives "nmcli".
        for (const QString &file : QDir(f->stubs().dir()).entryList({ "*.calls" }, QDir::Files))
            called << file.chopped(6);
        return called;
    }
    void clearCalls()
    {
        for (const QString &name : calledStubs())
            f->stubs().clearCalls(name);
        // Standard input is recorded apart from the calls, so these two files have to go as well,
        // or inputs() and sudoInputs() would still show an earlier test's data. Removing a file
        // that does not exist fails harmlessly.
        for (const char *program : { "sudo", "openssl" })
            QFile::remove(f->stubs().dir() + '/' + program + ".stdin");
    }

    // Takes whatever is waiting in the FIFO and consumes it. An empty FIFO gives 0 or -1 at once,
    // since the descriptor does not block, and both become an empty array. Two words written
    // before one read would arrive joined, so a comparison with a single word would fail.
    QByteArray readFrontPanel()
    {
        char buf[64];
        const ssize_t n = ::read(mFrontPanelReader, buf, sizeof buf);
        return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
    }

private slots:
    void initTestCase()
    {
        f.reset(new HubFixture);
        // The front-panel attribute is a FIFO: the driver's view of each write.
        QVERIFY(makeFifo(f->root().path(FrontPanel)));
        // Without O_NONBLOCK this open would wait for a writer, and none exists yet. The reader
        // has to be there before the first word is sent, because opening a FIFO for writing blocks
        // or fails while nobody reads it.
        mFrontPanelReader = ::open(
            QFile::encodeName(f->root().path(FrontPanel)).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(mFrontPanelReader >= 0);
        QVERIFY(f->root().writeFile(PowerMode, "1a2b\n"));
        // The old text is longer than any value written later, so a write that did not truncate
        // would show: "80\n" over it would leave "-value-here\n" behind.
        for (const char *attr : { "/sys/class/backlight/backlight0/brightness",
                 "/sys/devices/platform/t836_simulate_spi/power_off",
                 "/sys/devices/platform/t836_gpio/tri2_mod" })
            QVERIFY(f->root().writeFile(attr, "old-value-here\n"));
        QVERIFY(hub());
    }

    void cleanupTestCase()
    {
        // The fixture goes while the reader is still open, so a word written during its teardown
        // would not meet a FIFO without a reader.
        f.reset();
        ::close(mFrontPanelReader);
    }

    // Qt Test runs this before each data row too, so a row can expect exactly one call.
    void init() { clearCalls(); }

    // Orders whose value reaches one program as single arguments.
    void argumentLists_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QVariant>("arg");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output");

        QTest::newRow("touch screen off")
            << 1 << QVariant(0) << "touchScreen.sh" << QStringList { "0" } << "";
        // A number and its text form must give the same argument.
        QTest::newRow("touch screen on, as text")
            << 1 << QVariant("1") << "touchScreen.sh" << QStringList { "1" } << "";
        QTest::newRow("group") << 5 << QVariant("sftp-users") << "getent"
                               << QStringList { "group", "sftp-users" }
                               << "sftp-users:x:1001:alice,bob\n";
        // The output is the same as in the row above; what counts here is that the whole text
        // arrives as one argument, semicolon and blanks included.
        QTest::newRow("group, shell text stays literal")
            << 5 << QVariant("x; rm -rf /") << "getent" << QStringList { "group", "x; rm -rf /" }
            << "sftp-users:x:1001:alice,bob\n";
        QTest::newRow("chmod") << 6 << QVariant("/media/usb0/data") << "chmod"
                               << QStringList { "-R", "777", "/media/usb0/data" } << "";
        // The blank would split the path in two, and $(reboot) would be replaced, if a shell saw
        // this text.
        QTest::newRow("chmod, substitution stays literal")
            << 6 << QVariant("/media/$(reboot)/a b") << "chmod"
            << QStringList { "-R", "777", "/media/$(reboot)/a b" } << "";
        QTest::newRow("format") << 7 << QVariant("/dev/sda1") << "mkfs"
                                << QStringList { "-t", "vfat", "/dev/sda1" }
                                << "mkfs.fat 4.2 (2021-01-31)\n";
        QTest::newRow("format, shell text stays literal")
            << 7 << QVariant("/dev/sda1; rm -rf /") << "mkfs"
            << QStringList { "-t", "vfat", "/dev/sda1; rm -rf /" } << "mkfs.fat 4.2 (2021-01-31)\n";
        // Only df's lines that name the path, as the grep for it kept.
        QTest::newRow("disk free")
            << 8 << QVariant("/media/usb0") << "df" << QStringList { "-h", "/media/usb0" }
            << "/dev/sda1       7.5G  1.2G  6.3G  16% /media/usb0\n";
        // The path has to be matched as plain text: "$", "(" and ")" have a meaning of their own
        // in a regular expression.
        QTest::newRow("disk free, odd path")
            << 8 << QVariant("/media/$(id); rm -rf /") << "df"
            << QStringList { "-h", "/media/$(id); rm -rf /" }
            << "/dev/sda1       7.5G  1.2G  6.3G  16% /media/$(id); rm -rf /\n";
        // The recorded program is sudo, so userdel is its first argument.
        QTest::newRow("delete user")
            << 19 << QVariant("alice") << "sudo" << QStringList { "userdel", "-r", "alice" } << "";
    }

    void argumentLists()
    {
        QFETCH(int, order);
        QFETCH(QVariant, arg);
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        QCOMPARE(hub()->execLinux(order, arg), output);
        QCOMPARE(f->stubs().calls(program), QList<QStringList> { args });
        // No other stub may have run beside the expected one.
        QCOMPARE(calledStubs(), QStringList { program });
    }

    // The wired-network queries keep their constant pipelines.
    void networkQueries_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("nmcliArgs");
        QTest::addColumn<QString>("output");
        // Address, gateway and DNS run the same nmcli command; the rows differ in which line of
        // its output is kept.
        QTest::newRow("address") << 2 << QStringList { "dev", "show", "eth0" }
                                 << "IP4.ADDRESS[1]:                         192.168.1.20/24\n";
        QTest::newRow("gateway") << 3 << QStringList { "dev", "show", "eth0" }
                                 << "IP4.GATEWAY:                            192.168.1.1\n";
        QTest::newRow("dns") << 4 << QStringList { "dev", "show", "eth0" }
                             << "IP4.DNS[1]:                             192.168.1.1\n";
        QTest::newRow("state") << 21 << QStringList { "device", "status" }
                               << "eth0    ethernet  connected  Wired\n";
    }

    void networkQueries()
    {
        QFETCH(int, order);
        QFETCH(QStringList, nmcliArgs);
        QFETCH(QString, output);
        QCOMPARE(hub()->execLinux(order), output);
        QCOMPARE(f->stubs().calls("nmcli"), QList<QStringList> { nmcliArgs });
    }

    void addUser()
    {
        LogCapture log;
        // The blank and the $( ) would be changed by a shell, so the comparison of standard input
        // below also proves that the text arrives untouched.
        const QString password = QStringLiteral("s3cr3t $(reboot) pw");
        QCOMPARE(hub()->execLinux(ORDER_USER_ADD, "alice", password), QString());
        // Only useradd runs with root rights; openssl hashes as the program's
        // own user.
        QCOMPARE(f->stubs().calls("openssl"),
            (QList<QStringList> { { "passwd", "-1", "-stdin" } }));
        // The hash that openssl printed becomes the value of -p, so openssl has to finish before
        // useradd is started.
        QCOMPARE(f->stubs().calls("sudo"),
            (QList<QStringList> { { "useradd", "-m", "-p", QString(HubFixture::PasswordHash), "-G",
                "sftp-users", "alice" } }));
        // The password travels on standard input only, and is never logged.
        QCOMPARE(f->inputs("openssl"), QList<QByteArray> { password.toUtf8() + '\n' });
        // One empty entry: sudo ran once and was given nothing to read.
        QCOMPARE(f->sudoInputs(), QList<QByteArray> { QByteArray() });
        // Looking for the first part alone also finds a password logged in pieces or in quotes.
        for (const QString &message : log.messages())
            QVERIFY(!message.contains(QStringLiteral("s3cr3t")));
    }

    void refusedUserNames_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("name");
        // Adding and deleting share the same name rules, so each bad name is tried with both
        // orders.
        for (int order : { int(ORDER_USER_ADD), int(ORDER_USER_DEL) }) {
            const QByteArray o = QByteArray::number(order);
            QTest::newRow(o + ": shell text") << order << "bob; rm -rf /";
            QTest::newRow(o + ": substitution") << order << "$(reboot)";
            // userdel and useradd would take a name with a leading dash as an option.
            QTest::newRow(o + ": option") << order << "-r";
            QTest::newRow(o + ": upper case") << order << "Alice";
            QTest::newRow(o + ": leading digit") << order << "1abc";
            QTest::newRow(o + ": empty") << order << "";
            // One more than the longest accepted name, which has 32 characters.
            QTest::newRow(o + ": 33 characters") << order << QString(33, 'a');
            QTest::newRow(o + ": path") << order << "../root";
        }
        // The other orders that pass a value as an argument refuse a leading dash too, and the
        // disk query refuses an empty path.
        QTest::newRow("option as group") << int(ORDER_GROUP_QUERY) << "--service=x";
        QTest::newRow("option as chmod path") << int(ORDER_CHMOD) << "--reference=/etc/shadow";
        QTest::newRow("option as device") << int(ORDER_FORMAT_VFAT) << "-V";
        QTest::newRow("empty path") << int(ORDER_DISK_FREE) << "";
    }

    void refusedUserNames()
    {
        QFETCH(int, order);
        QFETCH(QString, name);
        // Has to come before the call. The test also fails if the warning never arrives, so a
        // silent refusal is not enough.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused"));
        // A usable password is given, so that adding a user can be refused for its name alone.
        QCOMPARE(hub()->execLinux(order, name, "password"), QString());
        // Not even openssl ran: the name is checked before the password is hashed.
        QCOMPARE(calledStubs(), QStringList());
    }

    void acceptedUserNames()
    {
        // The edges of the rule: a leading underscore, a dash and digits after the first letter,
        // and the full 32 characters.
        for (const QString &name :
            { QStringLiteral("_ftp"), QStringLiteral("user-01"), QString(32, 'z') }) {
            // init() runs once for the whole loop, so without this the second name would find two
            // calls.
            clearCalls();
            hub()->execLinux(ORDER_USER_DEL, name);
            QCOMPARE(f->stubs().calls("sudo"), (QList<QStringList> { { "userdel", "-r", name } }));
        }
    }

    void addUserWithoutHash()
    {
        // openssl failing (or printing nothing) must not create an account
        // with a broken password argument.
        StubCommands failing;
        // This stub takes the place of the fixture's openssl while it exists; sudo still reaches
        // the fixture's stub.
        QVERIFY(failing.add("openssl", QByteArray(), 1));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be hashed"));
        QCOMPARE(hub()->execLinux(ORDER_USER_ADD, "alice", "pw"), QString());
        QCOMPARE(failing.calls("openssl"), (QList<QStringList> { { "passwd", "-1", "-stdin" } }));
        // These are the fixture's stubs: no sudo call means no account was created.
        QCOMPARE(calledStubs(), QStringList());

        // openssl reads its input line by line, so a line break would end the password after "pw".
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("line break"));
        QCOMPARE(hub()->execLinux(ORDER_USER_ADD, "alice", "pw\nother"), QString());
        // Still the one call from the first part: this password is refused before openssl starts.
        QCOMPARE(failing.calls("openssl").size(), 1);
    }

    void modemPower_data()
    {
        QTest::addColumn<QVariant>("arg");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("on") << QVariant(1) << QByteArray("1\n");
        QTest::newRow("off") << QVariant(false) << QByteArray("0\n");
        QTest::newRow("text") << QVariant("1") << QByteArray("1\n");
    }

    void modemPower()
    {
        QFETCH(QVariant, arg);
        QFETCH(QByteArray, input);
        // tee repeats its input on standard output, which is why this order returns the value
        // where the plain attribute writes return nothing.
        QCOMPARE(hub()->execLinux(ORDER_GPS_POWER, arg), QString::fromUtf8(input));
        QCOMPARE(
            f->stubs().calls("sudo"), (QList<QStringList> { { "tee", f->root().path(GpsPower) } }));
        // The value goes through standard input; the arguments hold just the attribute's path.
        QCOMPARE(f->sudoInputs(), QList<QByteArray> { input });
    }

    // "echo X > attribute" orders write "X\n" themselves.
    void attributeWrites_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QVariant>("arg");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("backlight")
            << 0 << QVariant(80) << "/sys/class/backlight/backlight0/brightness"
            << QByteArray("80\n");
        // The order takes no value: an invalid QVariant still writes the fixed text.
        QTest::newRow("power off")
            << 9 << QVariant() << "/sys/devices/platform/t836_simulate_spi/power_off"
            << QByteArray("0x01\n");
        QTest::newRow("trigger mode")
            << 12 << QVariant("2") << "/sys/devices/platform/t836_gpio/tri2_mod"
            << QByteArray("2\n");
    }

    void attributeWrites()
    {
        QFETCH(int, order);
        QFETCH(QVariant, arg);
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QCOMPARE(hub()->execLinux(order, arg), QString());
        // Compares the whole file, so leftovers of the old text would fail here.
        QCOMPARE(f->root().readFile(file), text);
        QCOMPARE(calledStubs(), QStringList());
    }

    void ordersThatRunNothing()
    {
        // Orders 10 and 13 to 17 send front-panel words through driverControl(), but do nothing
        // here. Order 12 is left out because it writes the trigger mode.
        for (int order : { 10, 11, 13, 14, 15, 16, 17, 22, 99, -1 }) {
            QCOMPARE(hub()->execLinux(order, 1, 1), QString());
        }
        QCOMPARE(calledStubs(), QStringList());
        QCOMPARE(readFrontPanel(), QByteArray());
    }

    void slowCommandIsKilled()
    {
        StubCommands slow;
        // exec puts sleep in the shell's place, so killing the process ends sleep itself and no
        // child is left holding the output pipe open.
        QVERIFY(slow.addScript("getent", "printf 'partial\\n'\nexec sleep 20"));
        // Long enough for the stub to print its first line, and far below the 20 seconds it
        // sleeps.
        hub()->setCommandTimeoutMs(300);
        QElapsedTimer timer;
        timer.start();
        const QString out = hub()->execLinux(ORDER_GROUP_QUERY, "sftp-users");
        // Set back before the checks, since a failing QCOMPARE returns at once and later tests
        // share this hub.
        hub()->setCommandTimeoutMs(30000);
        QCOMPARE(out, QStringLiteral("partial\n"));
        // Half the stub's sleep: a hub that waited for the command to end would need at least 20
        // seconds.
        QVERIFY(timer.elapsed() < 10000);
    }

    void execSystem()
    {
        QVERIFY(hub()->execSystem("true"));
        // The result is true for exit status 0 and false for others.
        QVERIFY(!hub()->execSystem("exit 3"));
        // The redirection is carried out by the shell, so nmcli sees two arguments.
        QVERIFY(hub()->execSystem("nmcli device status > /dev/null"));
        QCOMPARE(f->stubs().calls("nmcli"), (QList<QStringList> { { "device", "status" } }));
    }

    // Each word reaches the driver as one write, exactly as given.
    void frontPanelWords_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QVariant>("on");
        QTest::addColumn<QByteArray>("word");
        // This word has seven digits where the others have eight. The text is compared as it
        // stands, and unlike the attribute writes it has no line break at the end.
        QTest::newRow("buzzer on") << 10 << QVariant(true) << QByteArray("0x40000FE");
        QTest::newRow("buzzer off") << 10 << QVariant(false) << QByteArray("0x4000000");
        QTest::newRow("alarm output on") << 13 << QVariant(1) << QByteArray("0x06000001");
        QTest::newRow("alarm output off") << 13 << QVariant(0) << QByteArray("0x06000000");
        QTest::newRow("supply led on") << 14 << QVariant(true) << QByteArray("0x05000001");
        QTest::newRow("supply led off") << 14 << QVariant(false) << QByteArray("0x05000000");
        QTest::newRow("measure led on") << 15 << QVariant(true) << QByteArray("0x02000001");
        QTest::newRow("measure led off") << 15 << QVariant(false) << QByteArray("0x02000000");
        QTest::newRow("save led on") << 16 << QVariant(true) << QByteArray("0x03000001");
        // An invalid QVariant counts as off.
        QTest::newRow("save led off") << 16 << QVariant() << QByteArray("0x03000000");
        QTest::newRow("run led on") << 17 << QVariant("true") << QByteArray("0x01000001");
        QTest::newRow("run led off") << 17 << QVariant(false) << QByteArray("0x01000000");
        // Orders that execLinux() handles, and unknown ones, leave the FIFO empty.
        QTest::newRow("power off writes no word") << 9 << QVariant(true) << QByteArray();
        QTest::newRow("backlight writes no word") << 0 << QVariant(true) << QByteArray();
        QTest::newRow("unknown order") << 42 << QVariant(true) << QByteArray();
    }

    void frontPanelWords()
    {
        QFETCH(int, order);
        QFETCH(QVariant, on);
        QFETCH(QByteArray, word);
        QCOMPARE(hub()->driverControl(order, on), QString());
        QCOMPARE(readFrontPanel(), word);
        QCOMPARE(readFrontPanel(), QByteArray()); // nothing more than the one word
    }

    void powerModeReadAfresh()
    {
        QCOMPARE(hub()->driverControl(ORDER_POWER_MODE), QStringLiteral("1a2b\n"));
        // A second read must give the same text; a file kept open and left at its end would give
        // nothing.
        QCOMPARE(hub()->driverControl(ORDER_POWER_MODE), QStringLiteral("1a2b\n"));
        // The driver's word changes in place: the next read sees it whole.
        QVERIFY(f->root().writeFile(PowerMode, "80010064\n"));
        QCOMPARE(hub()->driverControl(ORDER_POWER_MODE, true), QStringLiteral("80010064\n"));
        // Shorter than the word before it, so a leftover tail would show.
        QVERIFY(f->root().writeFile(PowerMode, "3\n"));
        QCOMPARE(hub()->driverControl(ORDER_POWER_MODE), QStringLiteral("3\n"));
        // Asking for the power mode must not send a front-panel word, even with an argument of
        // true.
        QCOMPARE(readFrontPanel(), QByteArray());
    }
};

// Q_OBJECT is used in a .cpp file, so moc's output has to be included after the class; otherwise
// its meta-object code would be missing at link time.
QTEST_MAIN(TestOrders)
#include "tst_orders.moc"
