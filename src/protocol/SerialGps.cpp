/*
 * Drives the modem's position receiver over a serial port: opens and configures the port, sends
 * the start-up commands, queries the position and passes a usable answer to the server link. The
 * uart_ functions work on a descriptor given to them, while the gps functions and readSerialData
 * share the one open descriptor. Opening, closing and querying exclude each other through an
 * atomic flag that is tried, not waited for: a call that finds it set returns at once without
 * doing its work. Every path that took the flag has to clear it again, or the port stays blocked
 * for all later calls. After a failed query the port is closed and marked lost, and the next
 * position report tries to reopen it.
 */
#include "protocol/SerialGps.h"

#include "platform/Paths.h"

#include <QByteArray>
#include <QDebug>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char *const kDevice = "/dev/ttyACM0";
constexpr int kReadSize = 102400;

// The open port, -1 when closed.
std::atomic<int> s_fd { -1 };
// Set while an open, a close or a query runs.
std::atomic<bool> mutexState { false };
// The port failed under a query (its far end gone) and was closed: the next
// report reopens it, quietly until it opens again.
std::atomic<bool> s_lost { false };

// The receiver's start-up, sent back to back without reading the answers:
// they stay in the input and the first query reads them.
const char *const kStartCommands[] = {
    "AT+CGNSSPWR=0\r\n",
    "AT+CGNSSPWR=1\r\n",
    "AT+CGPSHOT\r\n",
    "AT+CGNSSPORTSWITCH=0,1\r\n",
    "AT+CGNSSTST=1\r\n",
    "AT+DIALMODE=0\r\n",
    "AT+CGNSSINFO=0\r\n",
    "AT+CGPSINFO=0\r\n",
};
const char kQuery[] = "AT+CGPSINFO\r\n";
const char kPowerOff[] = "AT+CGNSSPWR=0\r\n";

// An empty read is the 0.1 s read time-out as well: only poll tells a
// hang-up from a quiet modem.
bool hungUp(int fd)
{
    // The zero time-out makes this a pure status check. poll reports the three error conditions
    // without their being requested.
    pollfd p { fd, POLLIN, 0 };
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

int sendText(int fd, const char *text)
{
    return uart_send(fd, text, int(qstrlen(text)));
}

} // namespace

int uart_open(const char *path)
{
    // O_NDELAY keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port from
    // becoming the process's controlling terminal.
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NDELAY);
    if (fd < 0) {
        qWarning() << "can't open serial port: " << path;
        return -1;
    }
    // Back to blocking mode, so that reads follow the time-out set in uart_set instead of
    // returning at once.
    if (::fcntl(fd, F_SETFL, 0) < 0)
        qWarning() << "fcntl failed!";
    return fd;
}

int uart_init(int fd, int speed, int flowControl, int dataBits, int stopBits, int parity)
{
    if (uart_set(fd, speed, flowControl, dataBits, stopBits, parity) < 0)
        return -1;
    return 0;
}

// All changes are made on a copy of the current settings and written in one call at the end, so an
// unsupported argument returns -1 with the port unchanged. The parity is passed as a character
// code.
int uart_set(int fd, int speed, int flowControl, int dataBits, int stopBits, int parity)
{
    termios options {};
    if (::tcgetattr(fd, &options) != 0) {
        qWarning() << "setupSerial 1";
        return -1;
    }

    static const struct
    {
        int speed;
        speed_t code;
    } speeds[] = {
        { 115200, B115200 }, { 19200, B19200 }, { 9600, B9600 }, { 4800, B4800 },
        { 2400, B2400 }, { 1200, B1200 }, { 300, B300 },
    };
    // A speed that is not in the table leaves the port's current speed in place.
    for (const auto &s : speeds) {
        if (s.speed == speed) {
            ::cfsetispeed(&options, s.code);
            ::cfsetospeed(&options, s.code);
        }
    }

    if (flowControl == 0) {
        options.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
        options.c_cflag &= ~tcflag_t(CRTSCTS);
        options.c_cflag |= CLOCAL | CREAD;
    }

    // The data size is a field of several bits; without clearing it first, the old size would mix
    // with the new one.
    options.c_cflag &= ~tcflag_t(CSIZE);
    switch (dataBits) {
    case 5:
        options.c_cflag |= CS5;
        break;
    case 6:
        options.c_cflag |= CS6;
        break;
    case 7:
        options.c_cflag |= CS7;
        break;
    case 8:
        options.c_cflag |= CS8;
        break;
    default:
        qWarning() << "Unsupported data size";
        return -1;
    }

    switch (parity) {
    case 'N':
    case 'n':
        options.c_cflag &= ~tcflag_t(PARENB);
        options.c_iflag &= ~tcflag_t(INPCK);
        break;
    case 'E':
    case 'e':
        options.c_cflag |= PARENB;
        options.c_cflag &= ~tcflag_t(PARODD);
        options.c_iflag |= INPCK;
        break;
    case 'O':
    case 'o':
        options.c_cflag |= PARENB | PARODD;
        options.c_iflag |= INPCK;
        break;
    case 'S':
    case 's':
        options.c_cflag &= ~tcflag_t(PARENB);
        options.c_cflag &= ~tcflag_t(CSTOPB);
        break;
    default:
        qWarning() << "Unsupported parity";
        return -1;
    }

    switch (stopBits) {
    case 1:
        options.c_cflag &= ~tcflag_t(CSTOPB);
        break;
    case 2:
        options.c_cflag |= CSTOPB;
        break;
    default:
        qWarning() << "Unsupported stop bits";
        return -1;
    }

    // Raw: the answers arrive as the modem sends them.
    options.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHOE | ISIG);
    options.c_oflag &= ~tcflag_t(OPOST);
    options.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR);
    // With a minimum of 0 and a time of 1 (tenths of a second), a read returns as soon as some
    // bytes are there, or 0 after 0.1 s of silence.
    options.c_cc[VMIN] = 0;
    options.c_cc[VTIME] = 1;

    if (::tcsetattr(fd, TCSANOW, &options) != 0) {
        qWarning() << "com set error!";
        return -1;
    }
    return 0;
}

// Returns len once everything is written, continuing after partial writes and interrupted calls.
// On any other failure it discards the output still queued and returns -1.
int uart_send(int fd, const char *data, int len)
{
    int written = 0;
    while (written < len) {
        const ssize_t n = ::write(fd, data + written, size_t(len - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += int(n);
    }
    if (written < len) {
        ::tcflush(fd, TCOFLUSH);
        return -1;
    }
    return len;
}

int uart_close(int fd)
{
    return ::close(fd);
}

namespace {

void openGps(bool quiet)
{
    if (s_fd.load() >= 0)
        return;
    if (mutexState.exchange(true))
        return;
    // Another task may have opened it between the two checks.
    if (s_fd.load() >= 0) {
        mutexState.store(false);
        return;
    }
    qDebug() << "----serialgps------gpsSerialInit start";

    const QByteArray path = platform::pathBytes(QLatin1String(kDevice));
    // uart_open logs each failure, which would repeat with every report while the device is away,
    // so the quiet path opens directly and restores blocking mode itself below.
    const int fd = quiet ? ::open(path.constData(), O_RDWR | O_NOCTTY | O_NDELAY)
                         : uart_open(path.constData());
    if (fd < 0) {
        mutexState.store(false);
        if (!quiet)
            qWarning() << "----serialgps------gps open fail!";
        return;
    }
    if (quiet)
        ::fcntl(fd, F_SETFL, 0);
    // Cleared only after a successful open: a failed attempt leaves the mark set, and the next
    // report tries again.
    if (s_lost.exchange(false))
        qInfo() << "----serialgps------gps port open again";
    // The descriptor becomes visible while the flag is still held, so a query or close that sees
    // it now backs off until the start-up commands are out.
    s_fd.store(fd);
    if (uart_init(fd, 115200, 0, 8, 1, 'N') < 0) {
        // The descriptor stays: the queries use the port as it is.
        mutexState.store(false);
        qWarning() << "----serialgps------gps init fail!";
        return;
    }
    for (const char *command : kStartCommands)
        sendText(fd, command);
    qInfo() << "----serialgps------gpsSerialInit end";
    mutexState.store(false);
}

} // namespace

void gpsSerialInit()
{
    openGps(false);
}

void gpsSerialClose()
{
    s_lost.store(false); // switched off: nothing to reopen
    if (s_fd.load() < 0)
        return;
    if (mutexState.exchange(true))
        return;
    // Read again under the flag: another task may have closed the port since the first check, and
    // the old number could by then belong to a different file.
    const int fd = s_fd.load();
    if (fd < 0) {
        mutexState.store(false);
        return;
    }
    qDebug() << "----serialgps------gpsSerialClose start";
    // The power-off command has to go out before the descriptor is closed.
    sendText(fd, kPowerOff);
    uart_close(fd);
    s_fd.store(-1);
    qInfo() << "----serialgps------gpsSerialClose end";
    mutexState.store(false);
}

// Sends the query and returns what a single read delivers. The result is empty when the port is
// closed or busy, when nothing arrives in time and when the read fails.
QString readSerialData()
{
    if (s_fd.load() < 0)
        return QString();
    if (mutexState.exchange(true))
        return QString();
    const int fd = s_fd.load();
    if (fd < 0) {
        mutexState.store(false);
        return QString();
    }
    qDebug() << "----serialgps------readSerialData start";
    sendText(fd, kQuery);
    QByteArray buffer(kReadSize, Qt::Uninitialized);
    ssize_t n = -1;
    do {
        n = ::read(fd, buffer.data(), size_t(buffer.size()));
    } while (n < 0 && errno == EINTR);
    // errno is saved at once, because the calls that follow may overwrite it.
    const int readError = n < 0 ? errno : 0;
    // EAGAIN and a plain time-out only mean that there is no answer yet, and the port stays open
    // for them.
    if ((n < 0 && readError != EAGAIN) || (n == 0 && hungUp(fd))) {
        // A hung-up port reads nothing (or an error) for ever: close it and
        // say so once.
        qWarning() << "----serialgps------gps port failed:"
                   << (readError ? qt_error_string(readError) : QStringLiteral("hang-up"))
                   << "closed; reopening it";
        uart_close(fd);
        s_fd.store(-1);
        s_lost.store(true);
    }
    mutexState.store(false);
    if (n <= 0)
        return QString();
    return QString::fromUtf8(buffer.constData(), int(n));
}

void gpsReportPosition(const PortLinks &links)
{
    // Reopens only a port lost under a query; one that was never opened or was switched off stays
    // closed.
    if (s_lost.load() && s_fd.load() < 0)
        openGps(true);
    QString text = readSerialData();
    qDebug() << "+++++++++++++++++GPS data: " << text;
    // The start-up commands name CGNSSINFO as well, so a read that still holds their echo is not
    // reported as a position.
    if (!text.contains(QLatin1String("CGPSINFO")) || text.contains(QLatin1String("CGNSSINFO")))
        return;
    // Leaves the bare answer on one line: "+CGPSINFO: 1,2\r\n\r\nOK\r\n" becomes "+CGPSINFO: 1,2".
    text.remove(QStringLiteral("\r\n"));
    text.remove(QStringLiteral("OK"));
    qDebug() << "+++++++++++++++++GPS emit data: " << text;
    if (links.sendToServer)
        links.sendToServer(core::KespGPS, text);
}
