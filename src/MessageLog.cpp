/*
 * Turns Qt messages into single text lines for a log file and the console, and leaves a crash file
 * with a debugger's back-trace when a fatal signal arrives. The halves meet in abort(): a fatal
 * message raises SIGABRT, which the signal half then records. The log half sets up its paths at
 * the first message. The crash half needs installSignalHandlers() to have filled its buffers
 * beforehand, because a signal handler must not allocate memory or call Qt.
 */
#include "MessageLog.h"

#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// ---------------------------------------------------------------- message log

namespace {

constexpr qint64 kRotateAbove = 0xA00000; // 10 MiB
// The counter starts at zero in each run, so the size is first looked at on the 1000th message,
// and the file may pass the limit by what the messages between two checks add.
constexpr quint64 kSizeCheckEvery = 1000;

struct LogFiles
{
    QString logDir;
    QByteArray logFilePath;
    QString backupFilePath;
    // When false, the log file is neither written nor rotated and messages reach the console only.
    bool dirExists = false;
};

// Fixed at the first message: later changes of the environment do not move
// the log mid-run.
const LogFiles &logFiles()
{
    // The initialiser runs once even when several threads log their first message together.
    // myMessageOutput() sets isLogging before calling here, so a message raised inside the
    // initialiser is dropped instead of entering it again.
    static const LogFiles files = [] {
        LogFiles f;
        f.logDir = platform::appDir() + QStringLiteral("/logs");
        f.logFilePath = QFile::encodeName(f.logDir + QStringLiteral("/log.txt"));
        f.backupFilePath = f.logDir + QStringLiteral("/log1.txt");
        f.dirExists = QDir().mkpath(f.logDir);
        return f;
    }();
    return files;
}

std::atomic<quint64> logCount{0};
// Per thread, so that one thread busy logging does not make the messages of the others disappear.
thread_local bool isLogging = false;

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "DEBUG";
    case QtWarningMsg: return "WARN";
    case QtCriticalMsg: return "CRIT";
    case QtFatalMsg: return "FATAL";
    default: return "INFO";
    }
}

void rotateIfLarge(const LogFiles &files)
{
    const QString log = QFile::decodeName(files.logFilePath);
    if (QFileInfo(log).size() <= kRotateAbove)
        return;
    // QFile::rename() does not replace an existing file, so the older backup has to go first. The
    // next message then creates a new log.txt.
    QFile::remove(files.backupFilePath);
    QFile::rename(log, files.backupFilePath);
}

} // namespace

QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    QString where;
    if (context.file && *context.file && context.line != 0) {
        const char *base = std::strrchr(context.file, '/');
        where = QStringLiteral(" %1 %2")
                    .arg(QString::fromUtf8(base ? base + 1 : context.file))
                    .arg(context.line);
    } else {
        where = QStringLiteral(" unknown 0");
    }
    // The level is padded to eight characters, so "WARN" and "DEBUG" leave the time in the same
    // column. The last two texts go in with one arg() call, so a "%5" inside the file name is not
    // taken for a place marker.
    return QStringLiteral("%1  %2 0x%3%4    %5")
        .arg(QLatin1String(levelName(type)), -8)
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")))
        .arg(quintptr(QThread::currentThreadId()), 0, 16)
        .arg(where, msg);
}

void myMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    // A message raised while this thread formats or writes one is dropped:
    // logging it would recurse.
    if (isLogging)
        return;
    isLogging = true;

    const LogFiles &files = logFiles();
    if (++logCount % kSizeCheckEvery == 0 && files.dirExists)
        rotateIfLarge(files);

    const QByteArray line = formatLogLine(type, context, msg).toUtf8() + '\n';

    if (files.dirExists) {
        // One append per line keeps lines whole without a lock.
        const int fd = ::open(files.logFilePath.constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
            ::close(fd);
        }
    }

    FILE *console = (type == QtCriticalMsg || type == QtFatalMsg) ? stderr : stdout;
    std::fwrite(line.constData(), 1, size_t(line.size()), console);
    std::fflush(console);

    isLogging = false;
    // isLogging is already cleared and the line is flushed, since abort() does not return.
    if (type == QtFatalMsg)
        std::abort();
}

// ------------------------------------------------------------------ crash log

namespace {

// Set once and not cleared: the first signal handled ends the process.
std::atomic<int> in_handler{0};

// Prepared by installSignalHandlers(); the handler only reads them.
char gCrashPrefix[4096];   // "<root>/opt/crash-T836-"
char gDebugger[4096];      // the debugger's executable
char gPidText[32];
// Holds the process id at the time of installation, so a process forked later would still name its
// parent here.
char gPidArg[48];          // "--pid=<pid>"
long gUtcOffset = 0;       // local time minus UTC, seconds
char *gDebuggerArgv[7];

const char *signalLabel(int sig)
{
    switch (sig) {
    case SIGSEGV: return "-- SIGSEGV";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "--SIGILL";
    case SIGBUS: return "--SIGBUS";
    case SIGTRAP: return "--SIGTRAP";
    case SIGABRT: return "--SIGABRT";
    case SIGSYS: return "--SIGSYS";
    case SIGXCPU: return "--SIGXCPU";
    case SIGXFSZ: return "--SIGXFSZ";
    default: return "--UNKNOWN";
    }
}

// Appends src to dst (capacity cap) without any library call that could be
// unsafe in a signal handler.
void appendText(char *dst, size_t cap, const char *src)
{
    // dst must already hold a terminated string. Text that does not fit is cut: with cap 8,
    // "abcde" plus "xyz" gives "abcdexy" and the terminator.
    size_t n = 0;
    while (n < cap && dst[n])
        ++n;
    while (*src && n + 1 < cap)
        dst[n++] = *src++;
    dst[n] = '\0';
}

// Writes exactly width digits, padded with zeros: 7 in width 2 gives "07", while 123 gives "23".
// The value must not be negative, and width may be at most 23.
void appendDigits(char *dst, size_t cap, long value, int width)
{
    char digits[24];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char('0' + value % 10);
        value /= 10;
    }
    digits[width] = '\0';
    appendText(dst, cap, digits);
}

// "yyyyMMdd-HHmmss" of local time from time() and the offset taken at start-up
// (localtime_r is not async-signal-safe). Days to civil date after H. Hinnant.
void appendLocalStamp(char *dst, size_t cap)
{
    const long long t = static_cast<long long>(time(nullptr)) + gUtcOffset;
    long long days = t / 86400;
    long long secs = t % 86400;
    // Division truncates towards zero, so a time before 1970 needs its remainder moved into the
    // previous day: t = -1 becomes day -1, second 86399.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, which puts the leap day at the end of the year; January and
    // February therefore add one to the year below. Day 0 gives doy 306, mp 10 and so 1970-01-01.
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    appendDigits(dst, cap, long(year), 4);
    appendDigits(dst, cap, long(month), 2);
    appendDigits(dst, cap, long(day), 2);
    appendText(dst, cap, "-");
    appendDigits(dst, cap, long(secs / 3600), 2);
    appendDigits(dst, cap, long(secs / 60 % 60), 2);
    appendDigits(dst, cap, long(secs % 60), 2);
}

void writeAll(int fd, const char *text)
{
    size_t len = std::strlen(text);
    while (len > 0) {
        const ssize_t n = ::write(fd, text, len);
        if (n <= 0)
            return;
        text += n;
        len -= size_t(n);
    }
}

void copyInto(char *dst, size_t cap, const QByteArray &src)
{
    dst[0] = '\0';
    appendText(dst, cap, src.constData());
}

// The signal being handled is normally blocked until its handler returns, so without unblocking it
// raise() would only leave it pending. The default action then ends the process with the original
// signal as its status.
void reraise(int sig)
{
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

} // namespace

void sigErrorHandler(int sig)
{
    if (in_handler.exchange(1)) {
        // A second fatal signal while the first is handled: end at once.
        reraise(sig);
        return;
    }

    // The stamp (15), ".log" (4) and the terminator need 20 of the 32 extra bytes.
    char fileName[sizeof gCrashPrefix + 32];
    fileName[0] = '\0';
    appendText(fileName, sizeof fileName, gCrashPrefix);
    appendLocalStamp(fileName, sizeof fileName);
    appendText(fileName, sizeof fileName, ".log");

    // Appending lets two crashes within one second share a file. O_CLOEXEC closes this descriptor
    // in the debugger, whose output goes through the copy dup2() makes.
    const int fd = ::open(fileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        writeAll(fd, "Error: signal ");
        writeAll(fd, signalLabel(sig));
        writeAll(fd, "\n");

        // Let the debugger attach even where ptrace is restricted to parents.
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const pid_t child = ::fork();
        // If execve() fails, _exit() ends the child without running the exit handlers it inherited
        // from the parent.
        if (child == 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::execve(gDebugger, gDebuggerArgv, environ);
            ::_exit(127);
        }
        if (child > 0) {
            int status = 0;
            // The parent has to stay alive while the debugger inspects it; an interrupted wait is
            // simply resumed.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
        ::close(fd);
    }
    reraise(sig);
}

void installSignalHandlers()
{
    copyInto(gCrashPrefix, sizeof gCrashPrefix, platform::pathBytes(QStringLiteral("/opt/crash-T836-")));
    QString debugger = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (debugger.isEmpty())
        debugger = QStringLiteral("/usr/bin/gdb");
    copyInto(gDebugger, sizeof gDebugger, QFile::encodeName(debugger));
    std::snprintf(gPidText, sizeof gPidText, "%ld", long(::getpid()));
    std::snprintf(gPidArg, sizeof gPidArg, "--pid=%s", gPidText);
    gUtcOffset = QDateTime::currentDateTime().offsetFromUtc();

    // Static, because gDebuggerArgv keeps pointers to these arrays after this function returns.
    static char argQuiet[] = "-q";
    static char argBatch[] = "--batch";
    static char argBt[] = "--ex=thread apply all bt";
    static char argQuit[] = "--ex=quit";
    gDebuggerArgv[0] = gDebugger;
    gDebuggerArgv[1] = argQuiet;
    gDebuggerArgv[2] = argBatch;
    gDebuggerArgv[3] = argBt;
    gDebuggerArgv[4] = argQuit;
    gDebuggerArgv[5] = gPidArg;
    gDebuggerArgv[6] = nullptr;

    // Comes last, so that no signal can reach the handler before its buffers are filled.
    for (int sig : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGTRAP, SIGABRT, SIGSYS, SIGXCPU, SIGXFSZ})
        ::signal(sig, sigErrorHandler);
}
