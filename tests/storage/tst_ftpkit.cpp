/*
 * Tests an FTP client, and the two parsers that take its server's bytes piece by piece, with Qt
 * Test. The parser tests feed hand-written listings and replies straight to the readers, while the
 * session tests queue commands on a client and let the event loop run them against a loopback
 * server. A probe records what the client signals, and the tests compare that record with the
 * server's files, its command counts and the captured log. Each test row gets its own server on
 * its own folder, created stopped, so a test writes its files first and starts the server
 * afterwards.
 */
#include "FtpServer.h"
#include "LogCapture.h"
#include "TestRoot.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpListingReader.h"
#include "ftp/FtpReplyReader.h"

#include <QBuffer>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Everything a kit object reports, in arrival order.
class Probe : public QObject
{
public:
    // Lambdas on existing signals need no slots, so the class does without Q_OBJECT. Kit and probe
    // live in the same thread, so each handler runs inside the signal and can ask the kit about
    // the command being reported.
    explicit Probe(FtpClient *kit)
        : mKit(kit)
    {
        connect(kit, &FtpClient::commandFinished, this, [this](int id, bool error) {
            finished << id;
            errors[id] = error;
            // Read while the signal is still being delivered: the kit must still name the finished
            // command as its current one here. Once the queue has run out, currentCommand() is
            // None.
            kinds[id] = mKit->currentCommand();
            events << QStringLiteral("done %1").arg(id);
        });
        connect(kit, &FtpClient::listInfo, this, [this](const FtpListInfo &info) {
            infos << info;
            events << QStringLiteral("info ") + info.name();
        });
        connect(kit, &FtpClient::stateChanged, this, [this](int state) { states << state; });
        connect(kit, &FtpClient::dataTransferProgress, this, [this](qint64 done, qint64 total) {
            // Keyed by command kind, so each report overwrites the one before it and what remains
            // is the last pair for that kind. Two transfers of the same kind would share one slot.
            progress[mKit->currentCommand()] = qMakePair(done, total);
            ++progressCount;
        });
    }

    // An id counts as done once it has an entry, whether it failed or not. errors.value(id) gives
    // false for an unknown id too, so check isDone() or waitDone() before reading a false as
    // success.
    bool isDone(int id) const { return errors.contains(id); }
    bool waitDone(int id, int ms = 10000)
    {
        // Runs the event loop while waiting, which the sockets need to make progress. It returns
        // as soon as the id is reported, and false if the time runs out first, as it does for a
        // command that was dropped from the queue.
        return QTest::qWaitFor([&] { return isDone(id); }, ms);
    }
    // Counts in the list and not in the map, since a map would hide a command reported twice.
    int timesDone(int id) const { return finished.count(id); }
    // Gives the first entry with this name over all listings since infos was last cleared, or a
    // default entry if there is none. Names are compared as the kit carries them, one Latin-1
    // character per UTF-8 byte.
    FtpListInfo info(const QString &name) const
    {
        for (const FtpListInfo &i : infos) {
            if (i.name() == name)
                return i;
        }
        return FtpListInfo();
    }

    QList<int> finished;
    QMap<int, bool> errors;
    QMap<int, int> kinds;
    // Finished commands and listing entries in one sequence, so that a test can compare their
    // positions and tell which came first.
    QStringList events;
    QList<FtpListInfo> infos;
    QList<int> states;
    QMap<int, QPair<qint64, qint64>> progress;
    int progressCount = 0;

private:
    // Not owned. The tests declare the kit before its probe, so the probe goes first and takes its
    // connections with it.
    FtpClient *mKit;
};

// A local file stand-in that counts what the kit does with it.
class CountingDevice : public QIODevice
{
public:
    qint64 written = 0;

protected:
    // Nothing can be read from the device; it serves as the target of a download.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        // Takes the whole block and throws the bytes away, so a write never falls short and the
        // count equals what was handed over.
        written += len;
        return len;
    }
};

// Test content in which a lost, repeated or shifted block shows up in a comparison, built the same
// way for each call with the same size.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Since 7 * 256 is a multiple of 256, i * 7 alone would repeat every 256 bytes. Adding i / 256
    // moves each block on by one: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 as a char.
    // Each full block holds all 256 values, CR and LF among them, so a text-mode conversion would
    // be noticed.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 256);
    return bytes;
}


// An FTP server's control connection on loopback, played from a script: the
// greeting, then each command line answered with the bytes given for its
// verb.
class ScriptedControl : public QObject
{
public:
    ScriptedControl(const QByteArray &greeting, const QMap<QByteArray, QByteArray> &answers)
    {
        // Port 0 lets the system pick a free one. Listening starts in the constructor, so port()
        // can be used as soon as the object exists.
        mServer.listen(QHostAddress::LocalHost, 0);
        // The greeting and the answers are captured by value, because the lambda runs long after
        // the constructor's arguments are gone.
        connect(&mServer, &QTcpServer::newConnection, this, [this, greeting, answers] {
            QTcpSocket *socket = mServer.nextPendingConnection();
            socket->write(greeting);
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answers] {
                // Handles whole lines only: a partial line stays in the socket until the rest
                // arrives, and several commands that come in together are each answered in turn.
                while (socket->canReadLine()) {
                    // "USER u" with its line end becomes "USER". The lookup is case-sensitive, so
                    // the keys of the answers must match the verb as it is sent.
                    const QByteArray verb = socket->readLine().trimmed().split(' ').value(0);
                    socket->write(answers.value(verb, "502 Not here.\r\n"));
                }
            });
        });
    }
    quint16 port() const { return mServer.serverPort(); }

private:
    QTcpServer mServer;
};

// A Chinese name as the kit carries it: its UTF-8 bytes, one Latin-1
// character per byte.
const QByteArray kChineseUtf8 = QString::fromUtf8("数据记录.txt").toUtf8();

} // namespace

// The slots share one temporary folder, but init() and cleanup() give every row a new server.
// Tests that need a server running call start() themselves.
class TestFtpKit : public QObject
{
    Q_OBJECT
private:
    // Holds the server folders of all rows and is deleted with the test object.
    QTemporaryDir mDir;
    // Owned; set from init() until cleanup() and null outside a test.
    FtpServer *mServer = nullptr;

    // Takes the name as real Unicode text, as it stands on disk. The same name passed to the kit
    // has to be in its Latin-1 form instead.
    QString serverFile(const QString &name) const
    {
        return mServer->root() + QLatin1Char('/') + name;
    }

    // Connects and logs in; the ids are checked by the caller's waits.
    int logIn(FtpClient &kit, FtpClient::TransferMode mode = FtpClient::Passive)
    {
        // Queues three commands without waiting and returns the id of the last. Waiting for that
        // id is enough when all goes well; if connecting fails, the login is dropped and the wait
        // runs into its time limit.
        kit.connectToHost(QStringLiteral("127.0.0.1"), mServer->port());
        kit.setTransferMode(mode);
        return kit.login(mServer->user(), mServer->password());
    }

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }

    void init()
    {
        // Test name and row tag together make the folder unique, so no row sees files left by
        // another. A test without rows has no tag, and its folder name ends in the dash.
        const QString root = mDir.path() + QStringLiteral("/srv-") + QTest::currentTestFunction()
            + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
        mServer = new FtpServer(root);
    }

    void cleanup()
    {
        // Runs after each row, failed ones included. The kits are locals of the test functions, so
        // they are gone before their server is.
        delete mServer;
        mServer = nullptr;
    }

    void parseListLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dir");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QDateTime>("modified");
        // Takes month before day. The time defaults to midnight, which is what lines that give a
        // year in place of a time are expected to yield.
        const auto at = [](int y, int mo, int d, int h = 0, int mi = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi));
        };
        QTest::newRow("unix file, time")
            << QByteArray("-rw-r--r--   1 owner    group        1536 Mar 04 05:06 data.2024.csv")
            << true << "data.2024.csv" << false << qint64(1536) << at(2024, 3, 4, 5, 6);
        // The line has no year. Dec 31 of 2024 would lie after the fixed "now" of 1 June 2024, so
        // 2023 is expected; Mar 04 in the row above has already passed and stays in 2024.
        QTest::newRow("unix time ahead of today is last year")
            << QByteArray("-rw-r--r-- 1 o g 10 Dec 31 23:59 late") << true << "late" << false
            << qint64(10) << at(2023, 12, 31, 23, 59);
        // The line ends in a CR, which must not become part of the name.
        QTest::newRow("unix folder, year")
            << QByteArray("drwxr-xr-x   2 owner    group        4096 Jan 05  2021 logs\r") << true
            << "logs" << true << qint64(4096) << at(2021, 1, 5);
        // One column fewer before the size, so the columns can't be taken by a fixed count. Feb 29
        // needs the right year as well: it exists in 2024 but not in 2023.
        QTest::newRow("unix without group")
            << QByteArray("-rw-r--r-- 1 ftp 12 Feb 29 10:00 leap") << true << "leap" << false
            << qint64(12) << at(2024, 2, 29, 10, 0);
        // Blanks inside the name are kept as they are, the double one too, so splitting the line
        // at blanks and joining it again would not do.
        QTest::newRow("unix name with blanks")
            << QByteArray("-rw-r--r-- 1 o g 5 Jan 01  2020 two  words .txt") << true
            << "two  words .txt" << false << qint64(5) << at(2020, 1, 1);
        // The name stops before the arrow. A link counts neither as a folder nor, by the last
        // check of parseListLine(), as a file.
        QTest::newRow("unix symbolic link")
            << QByteArray("lrwxrwxrwx 1 o g 7 Jan 01  2020 link -> target") << true << "link"
            << false << qint64(7) << at(2020, 1, 1);
        QTest::newRow("unix UTF-8 bytes as Latin-1")
            << QByteArray("-rw-r--r-- 1 o g 3 Jan 01  2020 ") + kChineseUtf8 << true
            << QString::fromLatin1(kChineseUtf8) << false << qint64(3) << at(2020, 1, 1);
        // The two-digit year 24 becomes 2024, 02:30PM becomes 14:30, and the folder mark stands
        // where the size would be, so the size is 0.
        QTest::newRow("dos folder")
            << QByteArray("01-15-24  02:30PM       <DIR>          logs") << true << "logs" << true
            << qint64(0) << at(2024, 1, 15, 14, 30);
        // 12 AM is hour 0: 12:05AM must give 00:05 and not 12:05.
        QTest::newRow("dos file, midnight hour")
            << QByteArray("12-31-1999  12:05AM                 1234 old file.txt") << true
            << "old file.txt" << false << qint64(1234) << at(1999, 12, 31, 0, 5);
        QTest::newRow("dos file, 24 hours")
            << QByteArray("03-04-2024  17:45  99 b.bin") << true << "b.bin" << false << qint64(99)
            << at(2024, 3, 4, 17, 45);
        QTest::newRow("total line")
            << QByteArray("total 12") << false << "" << false << qint64(0) << QDateTime();
        // A device has the pair "4, 0" where other lines have a size, and the line is refused as a
        // whole.
        QTest::newRow("device file") << QByteArray("crw-rw---- 1 root tty 4, 0 Jan 01  2020 tty0")
                                     << false << "" << false << qint64(0) << QDateTime();
        QTest::newRow("empty") << QByteArray("\r") << false << "" << false << qint64(0)
                               << QDateTime();
        // The line is complete up to the blank after the year, so only the missing name makes it
        // invalid.
        QTest::newRow("no name") << QByteArray("-rw-r--r-- 1 o g 5 Jan 01  2020 ") << false << ""
                                 << false << qint64(0) << QDateTime();
    }

    void parseListLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        FtpListInfo info;
        // A fixed clock, because the year of a line without one depends on it; with the real date
        // the expected values would go stale.
        const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
        QCOMPARE(FtpListInfo::parse(line, now, &info), valid);
        // For a refused line the other columns are mere fillers and info is not looked at.
        if (!valid)
            return;
        QTEST(info.name(), "name");
        QTEST(info.isDir(), "dir");
        QTEST(info.size(), "size");
        QTEST(info.lastModified(), "modified");
        // Derived from the line's first character and the folder flag. A Unix line is a file if it
        // starts with a dash; a DOS line starts with a digit and is a file unless it is a folder;
        // a link starts with "l" and is neither.
        QCOMPARE(info.isFile(), line.startsWith('-') || (!info.isDir() && !line.startsWith('l')));
    }

    // A listing cut into chunks anywhere gives the same entries; a line
    // longer than the bound is dropped as it comes (the first of a listing
    // logged), and no more than the bound is kept of a line not yet whole.
    void listingAcrossChunks_data()
    {
        QTest::addColumn<int>("chunk");
        // Chunks of 1 split every line end between two calls, and 1 << 20 is more than the whole
        // listing, which then arrives in one piece.
        for (int chunk : { 1, 2, 3, 7, 64, 1 << 20 })
            QTest::addRow("chunks of %d", chunk) << chunk;
    }

    void listingAcrossChunks()
    {
        QFETCH(int, chunk);
        const QByteArray entry = "-rw-r--r-- 1 o g 5 Jan 01  2020 ";
        // Three lines exceed the bound of 100: the 1000 x, the 5000 z, and the entry with 100 n,
        // which is 132 bytes with its 32-byte prefix although the name alone would fit. The
        // "total" line and the empty line give no entry, but they don't count as dropped either.
        // Line ends are mixed, CR LF and plain LF.
        const QByteArray listing = "total 12\r\n" + entry + "a.txt\r\n" + QByteArray(1000, 'x')
            + "\r\n01-15-24  02:30PM       <DIR>          logs\n" + entry + QByteArray(100, 'n')
            + "\n" + entry + "b c.txt\n" + QByteArray(5000, 'z') + "\n\n" + entry + "last";
        constexpr int bound = 100;
        FtpListingReader reader(bound);
        reader.begin(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
        LogCapture capture;
        QStringList names;
        FtpListInfo info;
        for (int at = 0; at < listing.size(); at += chunk) {
            reader.append(listing.mid(at, chunk));
            // One chunk can complete several lines, so the reader is drained before the next
            // append and before the bound is checked.
            while (reader.next(&info))
                names << info.name();
            QVERIFY2(reader.pending() <= bound, qPrintable(QString::number(reader.pending())));
        }
        QVERIFY(reader.pending() > 0); // "last" waits for the end of the listing
        // The true says that nothing more will come, so the 36 bytes left over are taken as a full
        // line.
        while (reader.next(&info, true))
            names << info.name();
        QCOMPARE(names, (QStringList { "a.txt", "logs", "b c.txt", "last" }));
        QCOMPARE(reader.pending(), 0);
        QCOMPARE(reader.dropped(), 3);
        QCOMPARE(capture.count(QStringLiteral("listing line longer than 100 bytes")), 1);

        // A last line without a line end is bounded too.
        reader.begin(QDateTime());
        reader.append(entry + QByteArray(bound, 'q'));
        QVERIFY(!reader.next(&info));
        QVERIFY(reader.pending() <= bound);
        QVERIFY(!reader.next(&info, true));
        // begin() starts the count again, so this is 1 and not 4. It also lets the next over-long
        // line be logged, while the capture still holds the first message and now counts 2.
        QCOMPARE(reader.dropped(), 1);
        QCOMPARE(capture.count(QStringLiteral("listing line longer than 100 bytes")), 2);
    }

    // Replies are bounded as listings are: a line longer than the bound is
    // dropped as it comes (the first of a connection logged), the replies
    // around it arrive, and no more than the bound is kept of a line not yet
    // whole or of a multi-line reply's text.
    void repliesAcrossChunks_data()
    {
        QTest::addColumn<int>("chunk");
        for (int chunk : { 1, 3, 64, 5000, 1 << 20 })
            QTest::addRow("chunks of %d", chunk) << chunk;
    }

    void repliesAcrossChunks()
    {
        QFETCH(int, chunk);
        // 8192, as the log message checked below spells out.
        constexpr int bound = FtpLineCutter::kDefaultMaxLine;
        QByteArray features;
        // 2000 lines of 11 to 14 bytes make 26890 bytes. None is too long by itself, but together
        // they pass the bound, so the text of the 211 reply has to be cut.
        for (int i = 0; i < 2000; ++i)
            features += " FEATURE" + QByteArray::number(i) + "\r\n";
        const QByteArray stream = "220-Welcome\r\n" + QByteArray(20000, 'x') + "\r\n220 ready\r\n"
            + "421 " + QByteArray(bound, 'y') + "\r\n331 Password please\r\n211-Features\r\n"
            + features + "211 End\r\n" + "500 " + QByteArray(100000, 'z');
        FtpReplyReader reader;
        LogCapture capture;
        QList<int> codes;
        QList<QByteArray> texts;
        int code = 0;
        QByteArray text;
        for (int at = 0; at < stream.size(); at += chunk) {
            reader.append(stream.mid(at, chunk));
            while (reader.next(&code, &text)) {
                codes << code;
                texts << text;
            }
            QVERIFY2(reader.pending() <= bound, qPrintable(QString::number(reader.pending())));
        }
        QCOMPARE(codes, (QList<int> { 220, 331, 211 }));
        QCOMPARE(texts.at(0), QByteArray("Welcome\nready"));
        QCOMPARE(texts.at(1), QByteArray("Password please"));
        QVERIFY(texts.at(2).startsWith("Features\n FEATURE0\n FEATURE1\n"));
        // The start of the text is kept and the rest dropped; the reply itself still arrives with
        // its code.
        QVERIFY2(texts.at(2).size() <= bound, qPrintable(QString::number(texts.at(2).size())));
        // Three lines were too long, but only the first of them is logged until clear().
        QCOMPARE(capture.count(QStringLiteral("reply line longer than 8192 bytes")), 1);

        // A new connection logs its first over-long line again.
        reader.clear();
        // 4 + 8192 bytes is just over the bound. The lines end in a plain LF here, which the
        // reader must accept as well.
        reader.append("421 " + QByteArray(bound, 'q') + "\n220 ok\n");
        QVERIFY(reader.next(&code, &text));
        QCOMPARE(code, 220);
        QCOMPARE(capture.count(QStringLiteral("reply line longer than 8192 bytes")), 2);
    }

    // A server whose replies carry over-long lines: each is dropped as if it
    // had not been sent (here a refusing greeting and a refused user), and
    // the session goes on with the lines that follow.
    void overlongReplyLines()
    {
        // If the over-long 421 or 530 were taken for a reply, the connect or the login would fail.
        // Dropping them leaves 220, 331 and 230, an ordinary login.
        ScriptedControl server("421 " + QByteArray(20000, 'x') + "\r\n220 Ready.\r\n",
            { { "USER", "530 " + QByteArray(30000, 'y') + "\r\n331 Password please.\r\n" },
                { "PASS", "230 Logged in.\r\n" } });
        FtpClient kit;
        Probe probe(&kit);
        LogCapture capture;
        // The local name hides QObject::connect for the rest of this function.
        const int connect = kit.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        const int login = kit.login(QStringLiteral("u"), QStringLiteral("p"));
        QVERIFY(probe.waitDone(connect));
        QVERIFY(!probe.errors.value(connect));
        QVERIFY(probe.waitDone(login));
        QVERIFY(!probe.errors.value(login));
        QCOMPARE(kit.state(), FtpClient::LoggedIn);
        // Greeting and USER answer were both too long, but they belong to one connection and so
        // give one message.
        QCOMPARE(capture.count(QStringLiteral("reply line longer than 8192 bytes")), 1);
    }

    // One session runs every command the client uses, queued all at once.
    void session_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("passive") << int(FtpClient::Passive);
        QTest::newRow("active") << int(FtpClient::Active);
    }

    void session()
    {
        QFETCH(int, mode);
        const QByteArray blob = pattern(256 * 1000);
        QVERIFY(writeBytes(serverFile("data.bin"), blob));
        QVERIFY(writeBytes(serverFile("sub/a.txt"), "a"));
        QVERIFY(writeBytes(serverFile("sub/b.txt"), "bb"));
        // Written under its real name on disk; the listing check further down looks for the same
        // name in Latin-1 form.
        QVERIFY(writeBytes(serverFile(QString::fromUtf8(kChineseUtf8)), "zh"));
        QVERIFY(mServer->start());

        FtpClient kit;
        Probe probe(&kit);
        QByteArray got;
        QBuffer getBuffer(&got);
        // Both buffers must stay open until their commands have finished, since put() and get()
        // only queue the work.
        QVERIFY(getBuffer.open(QIODevice::WriteOnly));
        const QByteArray upload = pattern(70000);
        QBuffer putBuffer;
        putBuffer.setData(upload);
        QVERIFY(putBuffer.open(QIODevice::ReadOnly));

        // A braced list is evaluated from left to right, so the commands are queued in the order
        // written. After the cd, the plain list(), the mkdir and the put work relative to /sub,
        // while the get and the last list name absolute paths.
        const QList<int> ids = {
            kit.connectToHost(QStringLiteral("127.0.0.1"), mServer->port()),
            kit.setTransferMode(FtpClient::TransferMode(mode)),
            kit.login(mServer->user(), mServer->password()),
            kit.cd(QStringLiteral("/sub")),
            kit.list(),
            kit.mkdir(QStringLiteral("made")),
            kit.put(&putBuffer, QStringLiteral("made/") + QString::fromLatin1(kChineseUtf8)),
            kit.get(QStringLiteral("/data.bin"), &getBuffer, FtpClient::Binary),
            kit.rawCommand(QStringLiteral("NOOP")),
            kit.list(QStringLiteral("/")),
        };
        QCOMPARE(kit.state(), FtpClient::Unconnected); // nothing runs inside the calls
        QVERIFY(probe.finished.isEmpty());
        QVERIFY(probe.waitDone(ids.last()));

        // Comparing the whole list shows the order, and also that nothing was reported twice or
        // left out.
        QCOMPARE(probe.finished, ids);
        for (int id : ids)
            QVERIFY2(!probe.errors.value(id), qPrintable(QString::number(id)));
        const QList<int> kinds = { FtpClient::ConnectToHost, FtpClient::SetTransferMode,
            FtpClient::Login, FtpClient::Cd, FtpClient::List, FtpClient::Mkdir, FtpClient::Put,
            FtpClient::Get, FtpClient::RawCommand, FtpClient::List };
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(probe.kinds.value(ids.at(i)), kinds.at(i));
        QCOMPARE(kit.state(), FtpClient::LoggedIn);
        // Only the last two states are compared; which ones come before Connected is left open.
        QCOMPARE(probe.states.mid(probe.states.size() - 2),
            QList<int>({ FtpClient::Connected, FtpClient::LoggedIn }));
        QCOMPARE(kit.currentCommand(), FtpClient::None);

        // The folder's entries come before its listing ends, and only its own.
        const int firstListDone = probe.events.indexOf(QStringLiteral("done %1").arg(ids.at(4)));
        QVERIFY(probe.events.indexOf("info a.txt") >= 0);
        QVERIFY(probe.events.indexOf("info a.txt") < firstListDone);
        QVERIFY(probe.events.indexOf("info b.txt") < firstListDone);
        QVERIFY(probe.events.indexOf("info data.bin") > firstListDone);

        // Binary both ways, progress up to the whole size.
        QCOMPARE(got, blob);
        // The put named the file by its UTF-8 bytes as Latin-1 characters. Finding it under the
        // Chinese name shows that those bytes went out unchanged.
        QCOMPARE(readBytes(serverFile("sub/made/" + QString::fromUtf8(kChineseUtf8))), upload);
        QCOMPARE(probe.progress.value(FtpClient::Get),
            qMakePair(qint64(blob.size()), qint64(blob.size())));
        QCOMPARE(probe.progress.value(FtpClient::Put),
            qMakePair(qint64(upload.size()), qint64(upload.size())));

        // The top-level listing: folder flag, size, names as Latin-1 bytes.
        QVERIFY(probe.info("sub").isDir());
        QCOMPARE(probe.info("data.bin").size(), qint64(blob.size()));
        QVERIFY(probe.info("data.bin").isFile());
        QCOMPARE(probe.info(QString::fromLatin1(kChineseUtf8)).size(), qint64(2));
        // Only the day is compared, since a listing line may give no time at all.
        QCOMPARE(probe.info("data.bin").lastModified().date(),
            QFileInfo(serverFile("data.bin")).lastModified().date());

        const QString dataVerb = mode == FtpClient::Passive ? "PASV" : "PORT";
        // The two listings, the put and the get each open a data connection of their own.
        QCOMPARE(mServer->count(dataVerb), 4);
    }

    // A failed command drops the commands queued behind it, and is reported
    // after they are gone; the connection itself goes on.
    void failureDropsQueue_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("cd to a missing folder") << int(FtpClient::Cd);
        QTest::newRow("mkdir of an existing folder") << int(FtpClient::Mkdir);
        QTest::newRow("get of a missing file") << int(FtpClient::Get);
        QTest::newRow("put into a missing folder") << int(FtpClient::Put);
        // RawCommand serves only as a label for this row: the switch sends it to the default
        // branch, which calls cd() with a line break in the folder name.
        QTest::newRow("line break in an argument") << int(FtpClient::RawCommand);
    }

    void failureDropsQueue()
    {
        QFETCH(int, kind);
        QVERIFY(writeBytes(serverFile("keep/file.txt"), "keep"));
        QVERIFY(mServer->start());
        FtpClient kit;
        Probe probe(&kit);
        QVERIFY(probe.waitDone(logIn(kit)));
        QCOMPARE(kit.state(), FtpClient::LoggedIn);
        // Forgets the commands of the login, so that the counts below cover just what follows.
        mServer->clearCommands();

        QByteArray sink;
        QBuffer device(&sink);
        device.setData("content");
        // Open both ways, because one device serves the get as its target and the put as its
        // source.
        QVERIFY(device.open(QIODevice::ReadWrite));
        int failing = 0;
        switch (kind) {
        case FtpClient::Cd:
            failing = kit.cd(QStringLiteral("/missing"));
            break;
        case FtpClient::Mkdir:
            failing = kit.mkdir(QStringLiteral("/keep"));
            break;
        case FtpClient::Get:
            failing = kit.get(QStringLiteral("/missing.bin"), &device);
            break;
        case FtpClient::Put:
            failing = kit.put(&device, QStringLiteral("/missing/x.bin"));
            break;
        default:
            // A second command smuggled in after a line break is never sent.
            failing = kit.cd(QStringLiteral("keep\r\nDELE keep/file.txt"));
            break;
        }
        int dropped[2] = { 0, 0 };
        bool droppedSeen = true;
        connect(&kit, &FtpClient::commandFinished, this, [&](int id, bool error) {
            if (id == failing && error) {
                // The queue is already empty while the failure is reported.
                dropped[0] = dropped[1] = 0;
                droppedSeen = false;
            }
        });
        // These are queued before the event loop runs again, so the failing command has not
        // finished yet and both stand behind it.
        dropped[0] = kit.list();
        dropped[1] = kit.rawCommand(QStringLiteral("NOOP"));

        QVERIFY(probe.waitDone(failing));
        QVERIFY(probe.errors.value(failing));
        QVERIFY(!kit.errorString().isEmpty());
        QVERIFY(!droppedSeen);
        // Time for a command that was wrongly kept to reach the server; without the wait, the
        // counts of 0 would prove nothing.
        QTest::qWait(200);
        QCOMPARE(probe.finished.size(), 4); // connect, mode, login and the failure only
        QCOMPARE(mServer->count("LIST"), 0);
        QCOMPARE(mServer->count("NOOP"), 0);
        QCOMPARE(mServer->count("DELE"), 0);
        QVERIFY(QFile::exists(serverFile("keep/file.txt")));

        // Shows that the failure cost the queue but not the session: a new command runs with no
        // new login.
        const int next = kit.list(QStringLiteral("/"));
        QVERIFY(probe.waitDone(next));
        QVERIFY(!probe.errors.value(next));
        QVERIFY(probe.info("keep").isDir());
    }

    // A listing line longer than any entry gives (a server gone wrong, or
    // one that means harm) is dropped as it comes, and logged once; the
    // entries around it arrive, the last one without a line end too.
    void overlongListingLines()
    {
        const QByteArray entry = "-rw-r--r-- 1 o g 5 Jan 01  2020 ";
        const QByteArray listing = entry + "first\r\n" + QByteArray(20000, 'x') + "\r\n" + entry
            + "second\r\n" + entry + QByteArray(30000, 'y') + "\n" + entry + "third\r\n"
            + QByteArray(50000, 'z') + "\n" + entry + "last";
        // The test relies on the server sending this file's bytes as the listing of /odd.
        QVERIFY(writeBytes(serverFile("odd/.listing"), listing));
        QVERIFY(mServer->start());
        FtpClient kit;
        Probe probe(&kit);
        QVERIFY(probe.waitDone(logIn(kit)));
        // Started after the login, so the count covers the listing alone.
        LogCapture capture;
        const int list = kit.list(QStringLiteral("/odd"));
        QVERIFY(probe.waitDone(list));
        QVERIFY(!probe.errors.value(list));
        QStringList names;
        for (const FtpListInfo &info : probe.infos)
            names << info.name();
        QCOMPARE(names, (QStringList { "first", "second", "third", "last" }));
        QCOMPARE(capture.count(QStringLiteral("listing line longer than")), 1);

        // The next listing that has one says so again.
        capture.clear();
        probe.infos.clear();
        const int again = kit.list(QStringLiteral("/odd"));
        QVERIFY(probe.waitDone(again));
        QCOMPARE(probe.infos.size(), 4);
        QCOMPARE(capture.count(QStringLiteral("listing line longer than")), 1);
    }

    void loginRefused()
    {
        QVERIFY(mServer->start());
        FtpClient kit;
        Probe probe(&kit);
        kit.connectToHost(QStringLiteral("127.0.0.1"), mServer->port());
        // The host answers and the user exists, so the password is the one thing that fails. The
        // state must fall back to Connected and not to Unconnected.
        const int login = kit.login(mServer->user(), QStringLiteral("wrong"));
        const int behind = kit.list();
        QVERIFY(probe.waitDone(login));
        QVERIFY(probe.errors.value(login));
        QCOMPARE(kit.state(), FtpClient::Connected);
        // A dropped command sends no signal to wait for, so the test gives it some time and then
        // checks that nothing was reported.
        QTest::qWait(100);
        QVERIFY(!probe.isDone(behind));
    }

    // The password is sent, never logged, in any log line of a session.
    void passwordNeverLogged()
    {
        QVERIFY(mServer->start());
        // Declared outside the block, because the messages are checked after the capture has
        // ended.
        QStringList messages;
        {
            LogCapture capture;
            FtpClient kit;
            Probe probe(&kit);
            const int login = logIn(kit);
            QVERIFY(probe.waitDone(login));
            QVERIFY(!probe.errors.value(login));
            FtpClient other;
            Probe otherProbe(&other);
            other.connectToHost(QStringLiteral("127.0.0.1"), mServer->port());
            // The wrong password contains the right one, so a single search for the right one
            // would find either of them in the log.
            const int refused = other.login(mServer->user(), mServer->password() + "x");
            QVERIFY(otherProbe.waitDone(refused));
            QVERIFY(otherProbe.errors.value(refused));
            messages = capture.messages();
        }
        QVERIFY(messages.filter(QStringLiteral("PASS ****")).size() >= 2);
        QVERIFY(messages.filter(mServer->password()).isEmpty());
        // Shows that commands are logged in both sessions. Without this, finding no password could
        // simply mean that nothing was written.
        QVERIFY(messages.filter(QStringLiteral("USER ") + mServer->user()).size() >= 2);
    }

    void connectionRefused()
    {
        // Nobody listens on the port while the server is stopped.
        FtpClient kit;
        Probe probe(&kit);
        const int id = kit.connectToHost(QStringLiteral("127.0.0.1"), mServer->port());
        const int behind = kit.login(QStringLiteral("u"), QStringLiteral("p"));
        QVERIFY(probe.waitDone(id));
        QVERIFY(probe.errors.value(id));
        QCOMPARE(kit.state(), FtpClient::Unconnected);
        QCOMPARE(probe.states.last(), int(FtpClient::Unconnected));
        QTest::qWait(100);
        QVERIFY(!probe.isDone(behind));
    }

    void connectionDroppedMidTransfer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("get") << int(FtpClient::Get);
        QTest::newRow("put") << int(FtpClient::Put);
    }

    void connectionDroppedMidTransfer()
    {
        QFETCH(int, kind);
        QVERIFY(writeBytes(serverFile("drop.bin"), pattern(400000)));
        FtpServer::Options options;
        // A quarter of the 400000 bytes, so neither direction can complete.
        options.sendLimit = options.receiveLimit = 100000;
        QVERIFY(mServer->start(options));
        FtpClient kit;
        Probe probe(&kit);
        QVERIFY(probe.waitDone(logIn(kit)));

        QBuffer device;
        device.setData(pattern(400000));
        QVERIFY(device.open(QIODevice::ReadWrite));
        const int transfer = kind == FtpClient::Get
            ? kit.get(QStringLiteral("/drop.bin"), &device)
            : kit.put(&device, QStringLiteral("/drop-up.bin"));
        const int behind = kit.rawCommand(QStringLiteral("NOOP"));
        QVERIFY(probe.waitDone(transfer));
        QVERIFY(probe.errors.value(transfer));
        // The kind has to be right even though the connection is lost by the time the failure is
        // reported.
        QCOMPARE(probe.kinds.value(transfer), kind);
        QCOMPARE(kit.state(), FtpClient::Unconnected);
        QCOMPARE(probe.states.last(), int(FtpClient::Unconnected));
        QTest::qWait(100);
        QVERIFY(!probe.isDone(behind));
        // The lost connection ends both the transfer and the session, but must give one report for
        // the command.
        QCOMPARE(probe.timesDone(transfer), 1);
    }

    // abort() ends a running transfer at once: the command fails before
    // abort() returns, the device is not touched afterwards, and the same
    // connection carries the next command.
    void abortStopsTransfer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        QTest::newRow("get, passive") << int(FtpClient::Get) << int(FtpClient::Passive);
        QTest::newRow("get, active") << int(FtpClient::Get) << int(FtpClient::Active);
        QTest::newRow("put, passive") << int(FtpClient::Put) << int(FtpClient::Passive);
    }

    void abortStopsTransfer()
    {
        QFETCH(int, kind);
        QFETCH(int, mode);
        QVERIFY(writeBytes(serverFile("slow.bin"), pattern(1000000)));
        FtpServer::Options options;
        options.sendLimit = options.receiveLimit = 100000;
        QVERIFY(mServer->start(options));
        FtpClient kit;
        Probe probe(&kit);
        QVERIFY(probe.waitDone(logIn(kit, FtpClient::TransferMode(mode))));

        CountingDevice sink;
        QVERIFY(sink.open(QIODevice::WriteOnly));
        QBuffer source;
        source.setData(pattern(1000000));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const int transfer = kind == FtpClient::Get
            ? kit.get(QStringLiteral("/slow.bin"), &sink)
            : kit.put(&source, QStringLiteral("/slow-up.bin"));
        const int behind = kit.rawCommand(QStringLiteral("NOOP"));
        // Waits for the first progress report and not for a fixed time, so that abort() meets a
        // transfer that is really moving. The check after it makes sure the transfer has not ended
        // already.
        QVERIFY(QTest::qWaitFor([&] { return probe.progressCount > 0; }, 5000));
        QVERIFY(!probe.isDone(transfer));

        kit.abort();
        QVERIFY(probe.isDone(transfer));
        QVERIFY(probe.errors.value(transfer));
        QCOMPARE(probe.kinds.value(transfer), kind);
        // Taken right after abort(), before the event loop runs again. Bytes still under way would
        // move one of these values during the 300 ms wait; the device not used in this row stays
        // at 0.
        const qint64 written = sink.written;
        const qint64 read = source.pos();
        QTest::qWait(300);
        QCOMPARE(sink.written, written);
        QCOMPARE(source.pos(), read);
        QVERIFY(!probe.isDone(behind));
        QCOMPARE(kit.state(), FtpClient::LoggedIn);

        // Late replies to the aborted transfer must not be taken for answers to this listing, or
        // it would fail or lose its entries.
        const int next = kit.list(QStringLiteral("/"));
        QVERIFY(probe.waitDone(next));
        QVERIFY(!probe.errors.value(next));
        QVERIFY(probe.info("slow.bin").isFile());
        QCOMPARE(mServer->count("ABOR"), 1);
        QCOMPARE(probe.timesDone(transfer), 1);
    }
};

// Makes a QCoreApplication, which gives the sockets their event loop without needing a display.
// The moc file is included below because the Q_OBJECT class is defined in a source file and not in
// a header.
QTEST_GUILESS_MAIN(TestFtpKit)
#include "tst_ftpkit.moc"
