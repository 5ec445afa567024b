/*
 * Runs FileFtpModel against an FtpServer on the local host and checks it from three sides: the
 * signals it emits, the texts its prompt and busy windows show, and the commands the server
 * received. Each test gets a fresh server folder, server, model and spies from init(), puts its
 * files in place, starts the server and connects. The model's calls return when the work is done
 * or given up, so most results are compared right after the call. resetRecords() separates the
 * phases of a test. The last test reads the log of the whole run and must stay last.
 */
#include "FtpServer.h"
#include "Globals.h"
#include "MessageLog.h"
#include "TestRoot.h"
#include "model/FileFtpModel.h"
#include "platform/Paths.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"
#include "view/ViewPrompts.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTranslator>
#include <QtTest>

namespace {

// The keys are the English texts. A text not found here counts as -1 in WindowLog::prompts(), so
// an unexpected or translated prompt still makes a comparison fail.
const QMap<QString, int> kPromptCodes = {
    { "Ftp server connect failed.", 3 },
    { "Ftp server login successful.", 4 },
    { "Ftp server login failed.", 5 },
    { "Ftp server disconnect successful.", 6 },
    { "Ftp server unconnected.", 8 },
    { "Serious file transfer error.", 23 },
    { "FTP communication error. Please disconnect and reconnect.", 63 },
};

// What the prompt dialog and the busy window showed, in order. Both are
// single windows whose text area is rewritten for every request, so the
// text area's changes are the history (a prompt repeated back to back shows
// once).
class WindowLog : public QObject
{
public:
    // Both windows are shared single instances that outlive this log, so it only listens to their
    // text areas and owns neither.
    WindowLog()
    {
        watch(PromptWin::instance(), &mPromptTexts);
        watch(MessageWin::getInstance(), &busy);
    }

    QList<int> prompts() const
    {
        QList<int> codes;
        for (const QString &text : mPromptTexts)
            codes << kPromptCodes.value(text, -1);
        return codes;
    }
    // Empties the history, not the windows. The same text written again afterwards is recorded,
    // because the list it is compared with is empty.
    void clear()
    {
        mPromptTexts.clear();
        busy.clear();
    }

    QStringList busy;

private:
    // The lambda keeps a pointer to the list, a member of this object. Passing `this` as context
    // ends the connection when the log is deleted, before that pointer would dangle.
    void watch(QWidget *window, QStringList *texts)
    {
        auto *edit = window->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        QVERIFY(edit);
        connect(edit, &QTextEdit::textChanged, this, [edit, texts] {
            const QString text = edit->toPlainText();
            // Empty texts and direct repeats are dropped: "A", "", "A" is recorded as a single
            // "A".
            if (!text.isEmpty() && (texts->isEmpty() || texts->last() != text))
                texts->append(text);
        });
    }

    QStringList mPromptTexts;
};

// Columns passive, chinese (bool): both transfer modes, and the program's
// Chinese texts over a passive link.
void addLinkRows()
{
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("chinese");
    QTest::newRow("passive") << true << false;
    QTest::newRow("active") << false << false;
    QTest::newRow("Chinese translation") << true << true;
}

// The program's own Chinese translation, in use while `translator` lives.
bool useChinese(QTranslator &translator)
{
    // Installed only once loaded. QTranslator removes itself from the application when destroyed,
    // so a check that leaves a test early does not keep the Chinese texts active for the next one.
    return translator.load(QStringLiteral(":/translate/korvanta_zh.qm"))
        && QCoreApplication::installTranslator(&translator);
}

// The i / 251 term breaks the 256-byte period of i * 13, so content shifted by one such period
// differs. Byte 0 is 0, byte 1 is 13 and byte 251 is 3264 modulo 256, which is 192.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 13 + i / 251);
    return bytes;
}


// Every file below `folder`, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden and system files are included so that a leftover temporary file under a dot name
    // shows up too. Folders are not listed, so an empty one needs a check of its own.
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A listing row holds name, size, type and date as text, in this order.
QStringList row(const QVariant &entry)
{
    return entry.toStringList();
}

// The rows of the last listing published with `connected` true.
QList<QVariant> lastRows(const QSignalSpy &spy)
{
    // Takes the rows from the latest state signal, whatever its first argument says, and gives an
    // empty list when there was no signal.
    return spy.isEmpty() ? QList<QVariant>() : spy.last().at(1).toList();
}

// The characters lie outside Latin-1, so the name survives a listing or a transfer only if its
// encoding is kept in both directions.
const QString kChineseName = QString::fromUtf8("数据记录");

} // namespace

// The test root and the window log last for the whole run; server, model and spies are created in
// init() and deleted in cleanup() around each test.
class TestFtpClient : public QObject
{
    Q_OBJECT
private:
    TestRoot *mRoot = nullptr;
    QTemporaryDir mServerDirs;
    FtpServer *mServer = nullptr;
    FileFtpModel *mModel = nullptr;
    WindowLog *mWindows = nullptr;
    QSignalSpy *mState = nullptr;
    QSignalSpy *mLogin = nullptr;
    QSignalSpy *mDownloaded = nullptr;
    QSignalSpy *mCdError = nullptr;

    // Gives the place on disk behind a server path, so tests can lay out and read server files
    // without going through FTP.
    QString remote(const QString &path) const { return mServer->root() + path; }
    QString local(const QString &path) const { return platform::path(path); }

    // An empty password stands for the server's own. The last argument is the time to wait for the
    // connection in seconds, as the time checks in silentServerThenCleanConnect and refusedConnect
    // show.
    void connectModel(bool passive = true, const QString &password = QString())
    {
        mModel->connectToFtp(QStringLiteral("127.0.0.1"), mServer->user(),
            password.isEmpty() ? mServer->password() : password, passive, 5);
    }

    // The server's command list is not touched; tests that count commands from a certain point
    // call clearCommands() as well.
    void resetRecords()
    {
        mWindows->clear();
        mState->clear();
        mLogin->clear();
        mDownloaded->clear();
        mCdError->clear();
    }

    static bool busyWindowOpen() { return MessageWin::getInstance()->isVisible(); }

private slots:
    void initTestCase()
    {
        // The models' prompts and busy windows show as the interface shows them.
        Prompts::install(ViewPrompts::instance());
        // The tests take their time stamps from this timer, so it has to run before the first of
        // them.
        gElapsedTimer.start();
        mRoot = new TestRoot;
        QVERIFY(mRoot->isValid());
        QVERIFY(mServerDirs.isValid());
        // The whole run goes to the program's own message log, which the
        // last test reads back.
        static QtMessageHandler previous = nullptr;
        // A message handler is a plain function pointer, so the lambda cannot capture and the
        // previous handler is kept in a static. It is null until the install call returns, hence
        // the check. Debug and info messages go to the log alone; the others also reach the
        // previous handler, which keeps them visible in the test output.
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &msg) {
                myMessageOutput(type, context, msg);
                if (previous && type != QtDebugMsg && type != QtInfoMsg)
                    previous(type, context, msg);
            });
        mWindows = new WindowLog;
    }

    void cleanupTestCase()
    {
        delete mWindows;
        delete mRoot;
    }

    void init()
    {
        // A folder for each test and data row, such as "listingRows-Chinese_translation", keeps
        // server files from carrying over. A test without rows has a null tag, which becomes an
        // empty string, as in "keepAlive-".
        const QString tag = QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('-')
            + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), '_');
        mServer = new FtpServer(mServerDirs.path() + QLatin1Char('/') + tag);
        // The local folder is shared by the tests, so it is emptied here.
        QDir(local("/LOCAL")).removeRecursively();
        QVERIFY(QDir().mkpath(local("/LOCAL")));
        mModel = new FileFtpModel;
        // Kept short so that the tests waiting for a transfer to time out end soon;
        // connectionDropped raises it.
        mModel->setCommandTimeout(1000);
        // The port is read before the server starts and set only once, so it has to stay the same
        // through start(), even when a test starts the server twice or not at all.
        mModel->setPort(mServer->port());
        mState = new QSignalSpy(mModel, &FileFtpModel::sigUpdateFtpState);
        mLogin = new QSignalSpy(mModel, &FileFtpModel::sigLoginState);
        mDownloaded = new QSignalSpy(mModel, &FileFtpModel::sigDownLoadFinish);
        mCdError = new QSignalSpy(mModel, &FileFtpModel::sigCdError);
        mWindows->clear();
    }

    void cleanup()
    {
        // The spies go before the model they watch, and the model before the server, so that its
        // connection ends while the server still exists.
        delete mState;
        delete mLogin;
        delete mDownloaded;
        delete mCdError;
        delete mModel;
        delete mServer;
        // Checked after the deletes, because a failing QVERIFY returns at once and would leave the
        // objects behind. A busy window still open means that an operation did not close it.
        QVERIFY(!busyWindowOpen());
        PromptWin::instance()->hide();
    }

    void connectLoginDisconnect_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }

    void connectLoginDisconnect()
    {
        QFETCH(bool, passive);
        QVERIFY(mServer->start());
        // Returns after the login, so prompts and signals can be compared without waiting.
        connectModel(passive);
        QCOMPARE(mWindows->busy.value(0), QStringLiteral("Connecting, please wait..."));
        QCOMPARE(mWindows->prompts(), QList<int> { 4 });
        QCOMPARE(mLogin->size(), 1);
        QCOMPARE(mLogin->at(0).at(0).toBool(), true);
        QCOMPARE(mState->size(), 1);
        QCOMPARE(mState->at(0).at(0).toBool(), true);
        // Logging in publishes no listing; rows come only with a cd.
        QVERIFY(mState->at(0).at(1).toList().isEmpty());

        // The transfer mode is the one asked for.
        mModel->onCdDir(QStringLiteral("/"));
        // The mode shows only once a data connection is needed, so a listing is requested to
        // provoke exactly one PASV or PORT.
        QCOMPARE(mServer->count(passive ? "PASV" : "PORT"), 1);

        resetRecords();
        // The argument decides whether the result is prompted; keepAlive passes false and sees no
        // prompt.
        mModel->disConnectToFtp(true);
        QCOMPARE(mWindows->prompts(), QList<int> { 6 });
        QCOMPARE(mState->size(), 1);
        QCOMPARE(mState->at(0).at(0).toBool(), false);
        QCOMPARE(mLogin->size(), 1);
        QCOMPARE(mLogin->at(0).at(0).toBool(), false);

        // Without a connection: prompt 8, nothing else; every entry point
        // returns at once.
        resetRecords();
        mModel->disConnectToFtp(true);
        mModel->onCdDir(QStringLiteral("/"));
        mModel->onGet(QStringLiteral("/x"), local("/LOCAL"), false);
        mModel->onPut(local("/LOCAL/x"), QString(), false);
        mModel->onMkdir(QStringLiteral("/y"));
        // Of the five calls only the disconnect prompts; the cd, both transfers and the mkdir
        // return silently.
        QCOMPARE(mWindows->prompts(), QList<int> { 8 });
        QVERIFY(mWindows->busy.isEmpty());
        QVERIFY(mState->isEmpty());
        QVERIFY(mLogin->isEmpty());
    }

    // The server accepts the connection but never answers, so only the deadline of 1 s ends the
    // attempt.
    void silentServerThenCleanConnect()
    {
        FtpServer::Options silent;
        silent.silent = true;
        QVERIFY(mServer->start(silent));
        const qint64 started = gElapsedTimer.elapsed();
        mModel->connectToFtp(
            QStringLiteral("127.0.0.1"), mServer->user(), mServer->password(), true, 1);
        QVERIFY(gElapsedTimer.elapsed() - started >= 1000);
        // Proves that the time-out came from the missing answer and not from a connection that was
        // never made.
        QCOMPARE(mServer->count("<accepted>"), 1);
        QCOMPARE(mWindows->prompts(), QList<int> { 3 });
        QVERIFY(mState->isEmpty()); // a time-out emits nothing itself
        QVERIFY(mLogin->isEmpty());

        // A second connect starts from a clean client.
        resetRecords();
        // Started again with default options, so the server now answers on the port the model
        // already has.
        QVERIFY(mServer->start());
        connectModel();
        QCOMPARE(mWindows->prompts(), QList<int> { 4 });
        QCOMPARE(mLogin->size(), 1);
        QCOMPARE(mLogin->at(0).at(0).toBool(), true);
        mModel->onCdDir(QStringLiteral("/"));
        // One signal from the login and two from the cd: the emptied view, then the listing.
        QCOMPARE(mState->size(), 3);
        QVERIFY(mState->last().at(0).toBool());
    }

    void refusedConnect()
    {
        // Nobody listens: the refusal is reported at once, the prompt waits
        // for the deadline.
        qint64 signalledAt = -1;
        // Keeps the moment of the signal, to be compared with the moment the call returns.
        connect(mModel, &FileFtpModel::sigLoginState, this,
            [&] { signalledAt = gElapsedTimer.elapsed(); });
        const qint64 started = gElapsedTimer.elapsed();
        mModel->connectToFtp(
            QStringLiteral("127.0.0.1"), mServer->user(), mServer->password(), true, 2);
        const qint64 ended = gElapsedTimer.elapsed();
        QVERIFY(ended - started >= 2000);
        QCOMPARE(mState->size(), 1);
        QCOMPARE(mState->at(0).at(0).toBool(), false);
        QCOMPARE(mLogin->size(), 1);
        QCOMPARE(mLogin->at(0).at(0).toBool(), false);
        // The starting value -1 would mean no signal came. With a wait of 2 s, the refusal must be
        // signalled at least 1 s before the call returns.
        QVERIFY(signalledAt >= 0 && ended - signalledAt >= 1000);
        QCOMPARE(mWindows->prompts(), QList<int> { 3 });
    }

    void loginRefused()
    {
        QVERIFY(mServer->start());
        connectModel(true, QStringLiteral("not-the-password"));
        QCOMPARE(mWindows->prompts(), QList<int> { 5 });
        QCOMPARE(mState->size(), 1);
        QCOMPARE(mState->at(0).at(0).toBool(), false);
        QCOMPARE(mLogin->size(), 1);
        QCOMPARE(mLogin->at(0).at(0).toBool(), false);
        resetRecords();
        // Prompt 8 shows that a refused login leaves no connection behind for the model to close.
        mModel->disConnectToFtp(true);
        QCOMPARE(mWindows->prompts(), QList<int> { 8 });
    }

    void keepAlive()
    {
        QVERIFY(mServer->start());
        // Set before connecting, and short enough that three keep-alives come within about a
        // second.
        mModel->setKeepAliveInterval(300);
        // Started before the login, so no keep-alive precedes it.
        QElapsedTimer since;
        since.start();
        connectModel();
        // qWaitFor keeps the event loop running, which the model's timer needs to fire.
        QVERIFY(QTest::qWaitFor([&] { return mServer->count("NOOP") >= 3; }, 30000));

        mModel->disConnectToFtp(false);
        const qint64 elapsed = since.elapsed();
        // Once the server has seen the connection close, it has every NOOP
        // that was sent on it.
        QVERIFY(QTest::qWaitFor([&] { return mServer->count("<closed>") == 1; }, 30000));
        // The limit allows one tick per 250 ms plus one. In 1000 ms that is 5, while a 300 ms
        // timer firing 5 % early, every 285 ms, manages 3.
        const int sent = mServer->count("NOOP");
        // One keep-alive per tick of the interval: a busy machine only makes
        // the ticks late, never more of them (a timer may fire 5 % early).
        QVERIFY2(sent <= elapsed / 250 + 1,
            qPrintable(QStringLiteral("%1 NOOPs in %2 ms").arg(sent).arg(elapsed)));
        // More than three intervals pass; a timer still running after the disconnect would show as
        // further NOOPs.
        QTest::qWait(1000);
        QCOMPARE(mServer->count("NOOP"), sent);
        QCOMPARE(mWindows->prompts(), QList<int> { 4 });
    }

    void listingRows_data()
    {
        addLinkRows();
    }

    void listingRows()
    {
        QFETCH(bool, passive);
        QFETCH(bool, chinese);
        // Only the part after the last dot is the type, so this file is shown as "data.2024" of
        // type "csv".
        QVERIFY(writeBytes(remote("/list/data.2024.csv"), "0123456789"));
        // Sizes are shown in whole KB, rounded down: 1536 bytes give 1KB, 1023 give 0KB and 2048
        // give 2KB. Without a dot the type is empty.
        QVERIFY(writeBytes(remote("/list/README"), pattern(1536)));
        QVERIFY(writeBytes(remote("/list/small.bin"), pattern(1023)));
        QVERIFY(writeBytes(remote("/list/two.k"), pattern(2048)));
        // The only dot comes first, so the name is empty and "profile" becomes the type.
        QVERIFY(writeBytes(remote("/list/.profile"), "x"));
        QVERIFY(writeBytes(remote("/list/" + kChineseName + ".txt"), "zh"));
        QVERIFY(QDir().mkpath(remote("/list/logs")));
        QVERIFY(QDir().mkpath(remote("/empty")));
        {
            // The block closes the file before the server lists it; setFileTime() works only on an
            // open file.
            QFile old(remote("/list/data.2024.csv"));
            QVERIFY(old.open(QIODevice::ReadWrite));
            QVERIFY(old.setFileTime(
                QDateTime(QDate(2023, 3, 4), QTime(5, 6)), QFileDevice::FileModificationTime));
        }
        QVERIFY(mServer->start());
        QTranslator translator;
        if (chinese)
            QVERIFY(useChinese(translator));
        connectModel(passive);
        resetRecords();

        mModel->onCdDir(QStringLiteral("/list"));
        // A cd publishes twice: first without rows to clear the view, then with the listing.
        QCOMPARE(mState->size(), 2);
        QVERIFY(mState->at(0).at(0).toBool());
        QVERIFY(mState->at(0).at(1).toList().isEmpty());
        QVERIFY(mState->at(1).at(0).toBool());
        // The type shown for a folder is a translated text and so depends on the translator
        // installed above.
        const QString folder = chinese ? QString::fromUtf8("文件夹") : QStringLiteral("Folder");
        QMap<QString, QStringList> rows;
        for (const QVariant &entry : lastRows(*mState)) {
            const QStringList r = row(entry);
            QCOMPARE(r.size(), 4);
            QVERIFY2(QDateTime::fromString(r.at(3), "yyyy-MM-dd hh:mm:ss").isValid(),
                qPrintable(r.at(3)));
            // Name and type together form the key, since the name alone can be empty, as for
            // ".profile".
            rows.insert(r.at(0) + '|' + r.at(2), r.mid(0, 3));
        }
        // Six files and one folder.
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.value("data.2024|csv"), QStringList({ "data.2024", "0KB", "csv" }));
        QCOMPARE(rows.value("README|"), QStringList({ "README", "1KB", "" }));
        QCOMPARE(rows.value("small|bin"), QStringList({ "small", "0KB", "bin" }));
        QCOMPARE(rows.value("two|k"), QStringList({ "two", "2KB", "k" }));
        QCOMPARE(rows.value("|profile"), QStringList({ "", "0KB", "profile" }));
        QCOMPARE(rows.value(kChineseName + "|txt"), QStringList({ kChineseName, "0KB", "txt" }));
        QCOMPARE(rows.value("logs|" + folder), QStringList({ "logs", "", folder }));
        // The file was dated 05:06, but a Unix listing gives old entries a year in place of the
        // time, so midnight is shown.
        for (const QVariant &entry : lastRows(*mState)) {
            if (row(entry).at(0) == "data.2024")
                QCOMPARE(row(entry).at(3), QStringLiteral("2023-03-04 00:00:00"));
        }

        // An empty folder is published twice, both times without rows.
        resetRecords();
        mModel->onCdDir(QStringLiteral("/empty"));
        QCOMPARE(mState->size(), 2);
        for (const QList<QVariant> &emission : qAsConst(*mState)) {
            QVERIFY(emission.at(0).toBool());
            QVERIFY(emission.at(1).toList().isEmpty());
        }

        // A refused cd: the view is emptied, the listing never comes.
        resetRecords();
        mModel->onCdDir(QStringLiteral("/missing"));
        QCOMPARE(mCdError->size(), 1);
        // Just the clearing signal; the second one, which would carry rows, is missing.
        QCOMPARE(mState->size(), 1);
        QVERIFY(mWindows->prompts().isEmpty());
        if (chinese)
            QCoreApplication::removeTranslator(&translator);
    }

    // Single downloads write the whole file under its own name or nothing.
    void singleDownload_data()
    {
        QTest::addColumn<QString>("from");
        // Content of an older local file under the same name; empty means that there is none.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("ok");
        QTest::newRow("Chinese name") << "/" + kChineseName + ".csv" << QByteArray() << true;
        QTest::newRow("replaces an older local file")
            << QStringLiteral("/sub/data.bin") << QByteArray("old") << true;
        QTest::newRow("missing remote file keeps the local one")
            << QStringLiteral("/sub/gone.bin") << QByteArray("keep me") << false;
    }

    void singleDownload()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, before);
        QFETCH(bool, ok);
        const QByteArray content = pattern(300000);
        QVERIFY(writeBytes(remote("/" + kChineseName + ".csv"), content));
        QVERIFY(writeBytes(remote("/sub/data.bin"), content));
        const QString name = from.mid(from.lastIndexOf('/') + 1);
        if (!before.isEmpty())
            QVERIFY(writeBytes(local("/LOCAL/" + name), before));
        QVERIFY(mServer->start());
        connectModel();
        resetRecords();

        mModel->onGet(from, local("/LOCAL"), false);
        QCOMPARE(mWindows->busy.value(0), QStringLiteral("Downloading, please wait..."));
        // The finish signal comes for a failed single download too, so the result has to be judged
        // by file and prompt.
        QCOMPARE(mDownloaded->size(), 1);
        // A failed download must leave the older file byte for byte.
        QCOMPARE(readBytes(local("/LOCAL/" + name)), ok ? content : before);
        // Hidden files are listed as well, so a temporary file left behind would fail here.
        QCOMPARE(filesBelow(local("/LOCAL")), QStringList { name });
        QCOMPARE(mWindows->prompts(), ok ? QList<int>() : QList<int> { 23 });
        if (ok)
            QVERIFY(mWindows->busy.contains("Downloading, please wait...100%"));
    }

    void folderDownload_data()
    {
        addLinkRows();
    }

    void folderDownload()
    {
        QFETCH(bool, passive);
        QFETCH(bool, chinese);
        const QString zhDir = QString::fromUtf8("目录");
        QVERIFY(writeBytes(remote("/A/a.txt"), pattern(5000)));
        QVERIFY(writeBytes(remote("/A/B/b1.txt"), pattern(6000)));
        QVERIFY(writeBytes(remote("/A/B/b2.txt"), pattern(7000)));
        QVERIFY(writeBytes(remote("/A/B/C/c.txt"), pattern(8000)));
        QVERIFY(writeBytes(remote("/A/" + zhDir + "/" + kChineseName + ".txt"), pattern(9000)));
        // Holds no file, but must still be created locally.
        QVERIFY(QDir().mkpath(remote("/A/E")));
        // Lies beside the requested folder and must not be fetched.
        QVERIFY(writeBytes(remote("/outside.txt"), "not this"));
        QVERIFY(mServer->start());
        QTranslator translator;
        if (chinese)
            QVERIFY(useChinese(translator));
        connectModel(passive);
        resetRecords();

        // The translator stays installed during the walk, so folders must be recognised even
        // though their type is not shown as "Folder".
        mModel->onGet(QStringLiteral("/A"), local("/LOCAL"), true);
        if (chinese)
            QCoreApplication::removeTranslator(&translator);

        QCOMPARE(mWindows->prompts(), QList<int>());
        QCOMPARE(mDownloaded->size(), 1);
        const QStringList expected = { "A/B/C/c.txt", "A/B/b1.txt", "A/B/b2.txt", "A/a.txt",
            "A/" + zhDir + "/" + kChineseName + ".txt" };
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(filesBelow(local("/LOCAL")), sorted);
        for (const QString &file : expected)
            QCOMPARE(readBytes(local("/LOCAL/" + file)), readBytes(remote("/" + file)));
        // filesBelow() lists files only, so the empty folder is checked by itself.
        QVERIFY(QFileInfo(local("/LOCAL/A/E")).isDir());

        // Each file shows its number of the five after the percentage.
        for (int i = 1; i <= 5; ++i) {
            const QString counter = QStringLiteral("(%1/5)").arg(i);
            QVERIFY2(!mWindows->busy.filter(counter).isEmpty(), qPrintable(counter));
        }
        // The total is counted before the first download, so the running number must stop at it.
        QVERIFY(mWindows->busy.filter("(6/5)").isEmpty());
        // Listings made for the walk are not published.
        for (const QList<QVariant> &emission : qAsConst(*mState))
            QVERIFY(emission.at(1).toList().isEmpty());
    }

    // A file that outlasts the wait stops the folder download: its transfer
    // is aborted, nothing partial stays, and the connection goes on.
    void slowFileStopsFolderDownload()
    {
        // a.txt is far below the send limit and slow.bin is six times as large, so only the second
        // outlasts the command timeout.
        QVERIFY(writeBytes(remote("/A/a.txt"), pattern(1000)));
        QVERIFY(writeBytes(remote("/A/slow.bin"), pattern(600000)));
        QVERIFY(writeBytes(local("/LOCAL/A/slow.bin"), "older copy"));
        FtpServer::Options throttled;
        throttled.sendLimit = 100000;
        QVERIFY(mServer->start(throttled));
        connectModel();
        resetRecords();

        mModel->onGet(QStringLiteral("/A"), local("/LOCAL"), true);
        // First the communication error of the transfer that was given up, then the error for the
        // folder download as a whole.
        QCOMPARE(mWindows->prompts(), QList<int>({ 63, 23 }));
        QVERIFY(mDownloaded->isEmpty());
        // The server handles the abort in its own time, so this one result is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(mServer->count("ABOR"), 1, 30000);
        QCOMPARE(filesBelow(local("/LOCAL")), QStringList({ "A/a.txt", "A/slow.bin" }));
        // The older copy is replaced only by a complete download.
        QCOMPARE(readBytes(local("/LOCAL/A/slow.bin")), QByteArray("older copy"));

        resetRecords();
        mModel->onCdDir(QStringLiteral("/A"));
        // Two signals and both remote files in the listing show that the same connection still
        // works after the abort.
        QCOMPARE(mState->size(), 2);
        QCOMPARE(lastRows(*mState).size(), 2);
        QVERIFY(mWindows->prompts().isEmpty());
    }

    void connectionDropped_data()
    {
        QTest::addColumn<QString>("transfer");
        QTest::newRow("folder download") << "get folder";
        QTest::newRow("single download") << "get file";
        QTest::newRow("folder upload") << "put folder";
        QTest::newRow("single upload") << "put file";
    }

    void connectionDropped()
    {
        QFETCH(QString, transfer);
        QVERIFY(writeBytes(remote("/D/drop.bin"), pattern(800000)));
        QVERIFY(writeBytes(local("/LOCAL/U/drop.bin"), pattern(2000000)));
        FtpServer::Options throttled;
        // The files are four and ten times the limit, so the connection goes away in the middle of
        // a transfer.
        throttled.sendLimit = throttled.receiveLimit = 200000;
        QVERIFY(mServer->start(throttled));
        // The wait is longer here so that the loss of the connection ends the transfer; a wait
        // running out would add prompt 63, as in slowFileStopsFolderDownload.
        mModel->setCommandTimeout(3000);
        connectModel();
        resetRecords();

        if (transfer == "get folder")
            mModel->onGet(QStringLiteral("/D"), local("/LOCAL"), true);
        else if (transfer == "get file")
            mModel->onGet(QStringLiteral("/D/drop.bin"), local("/LOCAL"), false);
        else if (transfer == "put folder")
            mModel->onPut(local("/LOCAL/U"), QString(), true);
        else
            mModel->onPut(local("/LOCAL/U/drop.bin"), QString(), false);

        // The last state signal reports the lost connection and empties the view.
        QCOMPARE(mState->last().at(0).toBool(), false);
        QVERIFY(mState->last().at(1).toList().isEmpty());
        QCOMPARE(mLogin->size(), 1);
        QCOMPARE(mLogin->at(0).at(0).toBool(), false);
        QCOMPARE(mWindows->prompts(), QList<int> { 23 });
        // A single download would land directly in LOCAL and a folder download below D, so both
        // places are checked for partial files.
        QVERIFY(!QFile::exists(local("/LOCAL/drop.bin")));
        QVERIFY(!QFile::exists(local("/LOCAL/D/drop.bin")));

        resetRecords();
        mModel->disConnectToFtp(true);
        // The model already counts as disconnected, so there is nothing left to close.
        QCOMPARE(mWindows->prompts(), QList<int> { 8 });
    }

    void uploadIntoExistingFolderRefused()
    {
        QVERIFY(writeBytes(local("/LOCAL/X/x1.txt"), "x1"));
        QVERIFY(QDir().mkpath(remote("/in/X")));
        QVERIFY(mServer->start());
        connectModel();
        resetRecords();
        // Drops the login commands, so that the count below covers the upload alone.
        mServer->clearCommands();

        mModel->onPut(local("/LOCAL/X"), QStringLiteral("/in"), true);
        QCOMPARE(mWindows->prompts(), QList<int> { 23 });
        // The upload is refused before any file is sent, so the existing folder is neither merged
        // nor overwritten.
        QCOMPARE(mServer->count("STOR"), 0);
        QVERIFY(filesBelow(remote("/in")).isEmpty());
        QVERIFY(mState->isEmpty()); // the view is not refreshed
    }

    void uploadRefreshesView_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QStringList>("uploaded");
        // The name expected in the refreshed listing, without its type; for a folder upload it is
        // the folder itself and not its files.
        QTest::addColumn<QString>("shownRow");
        QTest::newRow("file to the top level")
            << "/LOCAL/X/" + kChineseName + ".csv" << QString() << false
            << QStringList { kChineseName + ".csv" } << kChineseName;
        QTest::newRow("file to a folder") << "/LOCAL/X/x1.txt"
                                          << "/in" << false << QStringList { "in/x1.txt" } << "x1";
        QTest::newRow("folder to a folder")
            << "/LOCAL/X"
            << "/in" << true
            << QStringList { "in/X/" + kChineseName + ".csv", "in/X/sub/x2.txt", "in/X/x1.txt" }
            << "X";
    }

    void uploadRefreshesView()
    {
        QFETCH(QString, from);
        QFETCH(QString, target);
        QFETCH(bool, folder);
        QFETCH(QStringList, uploaded);
        QFETCH(QString, shownRow);
        // filesBelow() returns sorted paths, so the expected list has to be sorted in the same
        // way.
        uploaded.sort();
        QVERIFY(writeBytes(local("/LOCAL/X/x1.txt"), pattern(100000)));
        QVERIFY(writeBytes(local("/LOCAL/X/sub/x2.txt"), pattern(2000)));
        QVERIFY(writeBytes(local("/LOCAL/X/" + kChineseName + ".csv"), pattern(3000)));
        // Hidden files are left out of an upload and of its total, which is why the counters below
        // end at 3.
        QVERIFY(writeBytes(local("/LOCAL/X/.hidden"), "not sent"));
        QVERIFY(QDir().mkpath(remote("/in")));
        QVERIFY(mServer->start());
        connectModel();
        resetRecords();
        mServer->clearCommands();

        mModel->onPut(local(from), target, folder);
        QVERIFY(mWindows->prompts().isEmpty());
        QCOMPARE(mWindows->busy.value(0), QStringLiteral("Uploading, please wait..."));
        // The whole server root is compared, so a file stored in a wrong place fails as well.
        QCOMPARE(filesBelow(mServer->root()), uploaded);
        for (const QString &file : uploaded) {
            const QString name = file.mid(file.lastIndexOf('/') + 1);
            // Finds the local source by file name; only x2.txt lies in the subfolder.
            QCOMPARE(readBytes(remote("/" + file)),
                readBytes(local("/LOCAL/X/" + (name == "x2.txt" ? "sub/x2.txt" : name))));
        }
        // An empty target means the top level. The upload ends with a cd to the target, which
        // brings the usual two state signals.
        QVERIFY(mServer->commands().contains("CWD " + (target.isEmpty() ? "/" : target)));
        QCOMPARE(mState->size(), 2);
        QStringList shown;
        for (const QVariant &entry : lastRows(*mState))
            shown << row(entry).at(0);
        QVERIFY2(shown.contains(shownRow), qPrintable(shown.join(',')));
        if (folder) {
            QVERIFY(!mWindows->busy.filter("(1/3)").isEmpty());
            QVERIFY(!mWindows->busy.filter("(3/3)").isEmpty());
        }
    }

    // A server naming entries outside their folder gets none of them shown,
    // counted, walked or written.
    void scriptedListingStaysInside()
    {
        QVERIFY(writeBytes(remote("/evil/ok.txt"), "fine"));
        // These two really exist outside the folder, so following "../x" or "../up" would bring
        // back content and be noticed.
        QVERIFY(writeBytes(remote("/x"), "outside"));
        QVERIFY(writeBytes(remote("/up/y"), "outside"));
        QByteArray listing;
        // The prefixes follow the Unix listing format, where the first character tells a file from
        // a folder.
        const QByteArray file = "-rw-r--r--   1 owner    group           4 Jan 01  2020 ";
        const QByteArray dir = "drwxr-xr-x   2 owner    group        4096 Jan 01  2020 ";
        // Nine entries, of which only ok.txt is a plain name. The one with a NUL needs its length
        // given, since the literal would otherwise end after "n".
        for (const QByteArray &entry :
            { file + "../x", file + "a/b", dir + ".", dir + "..", file + "a\\b", dir + "../up",
                dir + "/", file + QByteArray("n\0ul", 4), file + "ok.txt" })
            listing += entry + "\r\n";
        QVERIFY(writeBytes(remote("/evil/.listing"), listing));
        QVERIFY(mServer->start());
        connectModel();
        resetRecords();

        mModel->onCdDir(QStringLiteral("/evil"));
        QCOMPARE(lastRows(*mState).size(), 1);
        QCOMPARE(row(lastRows(*mState).at(0)).mid(0, 3), QStringList({ "ok", "0KB", "txt" }));

        // Taken over the whole test root and not just the download folder, so a file written
        // anywhere else below it is found too.
        const QStringList before = filesBelow(mRoot->base());
        QVERIFY(QDir().mkpath(local("/LOCAL/dl")));
        resetRecords();
        mServer->clearCommands();
        mModel->onGet(QStringLiteral("/evil"), local("/LOCAL/dl"), true);
        QVERIFY(mWindows->prompts().isEmpty());
        QCOMPARE(mDownloaded->size(), 1);
        // What remains after removing the earlier files is exactly what the download wrote.
        QStringList after = filesBelow(mRoot->base());
        for (const QString &old : before)
            after.removeAll(old);
        QDir base(mRoot->base());
        QCOMPARE(after, QStringList { base.relativeFilePath(local("/LOCAL/dl/evil/ok.txt")) });
        QCOMPARE(mServer->commands().filter("RETR"), QStringList { "RETR /evil/ok.txt" });
        // Neither "..", "." nor "../up" leads to a further CWD.
        QCOMPARE(mServer->commands().filter("CWD"),
            QStringList({ "CWD /evil", "CWD /evil" })); // counted, then walked
    }

    // Runs last: the message log of the whole run so far.
    void passwordNeverInLog()
    {
        QVERIFY(mServer->start());
        connectModel();
        mModel->onCdDir(QStringLiteral("/"));
        mModel->disConnectToFtp(false);
        // A refused login sends its password too, so it has to be masked in the same way.
        connectModel(false, QStringLiteral("wrong-one"));
        const QByteArray log = readBytes(platform::appDir() + QStringLiteral("/logs/log.txt"));
        // These two checks prove that the FTP commands reach the log at all; without them an empty
        // log would pass the checks for the passwords.
        QVERIFY(log.contains("PASS ****"));
        QVERIFY(log.contains("USER " + mServer->user().toUtf8()));
        QVERIFY(!log.contains(mServer->password().toUtf8()));
        QVERIFY(!log.contains("wrong-one"));
    }
};

// The prompt and busy windows are widgets, so the tests need a full application object.
QTEST_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
