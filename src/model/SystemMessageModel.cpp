/*
 * Each getter of the model reads its value afresh on every call, from a /proc file, the network
 * interface, a driver attribute or a package query, and nothing is cached. Whatever goes wrong on
 * the way, the page gets "-" instead of an empty text. The two board versions share one path:
 * attributeVersion reads the attribute, versionToString turns its hexadecimal text into a version.
 * The package version goes through executeCommand, which splits the line itself because no shell
 * is involved.
 */
#include "model/SystemMessageModel.h"

#include "platform/CommandRunner.h"
#include "platform/Paths.h"

#include <QDebug>
#include <QFile>
#include <QNetworkInterface>
#include <QTextStream>

#include <cmath>

namespace {

QByteArray upToNul(const QByteArray &bytes)
{
    // Without a NUL the bytes are returned whole; otherwise the NUL and all after it are dropped.
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

const char DriverDir[] = "/sys/devices/platform/t836_simulate_spi/";

} // namespace

SystemMessageModel::SystemMessageModel(QObject *parent)
    : ModelBase(QString(), parent)
{
}

QString SystemMessageModel::getSerialNumber()
{
    QFile file(platform::path(QStringLiteral("/proc/cpuinfo")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Cannot open /proc/cpuinfo";
        return QStringLiteral("-");
    }
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        if (!line.contains(QLatin1String("Serial")))
            continue;
        // Only a real blank counts, not a tab. The value is taken from the blank on, so "Serial",
        // two tabs and ": 00ab" give " 00AB" with the blank still in front.
        const int blank = line.indexOf(QLatin1Char(' '));
        if (blank < 0)
            continue;
        const QString serial = line.mid(blank);
        qDebug() << "serial:" << serial;
        return serial.toUpper();
    }
    return QStringLiteral("-");
}

QString SystemMessageModel::getTotalMemoryGB()
{
    QFile file(platform::path(QStringLiteral("/proc/meminfo")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Cannot open /proc/meminfo";
        return QStringLiteral("-");
    }
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        if (!line.contains(QLatin1String("MemTotal:")))
            continue;
        const int blank = line.indexOf(QLatin1Char(' '));
        if (blank < 0)
            continue;
        QString rest = line.mid(blank);
        // The stream skips the blanks before the number and stops at the unit behind it. A line
        // without a number sets the status, and the search goes on.
        QTextStream number(&rest, QIODevice::ReadOnly);
        qint64 kb = 0;
        number >> kb;
        if (number.status() != QTextStream::Ok)
            continue;
        // Rounds to the nearest whole GB, as the kernel reports less than the fitted memory:
        // 3900000 kB is 3.72, plus 0.5 is 4.22, shown as "4GB".
        const qint64 gb = static_cast<qint64>(std::floor(kb / 1048576.0 + 0.5));
        return QString::number(gb) + QStringLiteral("GB");
    }
    return QStringLiteral("-");
}

QString SystemMessageModel::getMacAddress()
{
    const QNetworkInterface iface = QNetworkInterface::interfaceFromName(mInterfaceName);
    // A missing interface and one without a hardware address both end as an empty text, so one
    // check covers them.
    const QString mac = iface.isValid() ? iface.hardwareAddress().toUpper() : QString();
    if (mac.isEmpty()) {
        qWarning() << "Invalid interface";
        return QStringLiteral("-");
    }
    return mac;
}

QString SystemMessageModel::attributeVersion(const QString &name)
{
    QFile file(platform::path(QLatin1String(DriverDir) + name));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("-");
    // Cutting at the NUL comes first, so that bytes behind it never reach the number parser.
    const QString version = versionToString(QString::fromLatin1(upToNul(file.readAll())));
    return version.isEmpty() ? QStringLiteral("-") : QStringLiteral("V") + version;
}

QString SystemMessageModel::getDriveVersion()
{
    return attributeVersion(QStringLiteral("drv_version"));
}

QString SystemMessageModel::getMcuVersion()
{
    return attributeVersion(QStringLiteral("mcu_ver"));
}

QString SystemMessageModel::getFirmVersion()
{
    QString version
        = executeCommand(QStringLiteral("dpkg-query -W -f '${Version}\n' korvanta")).trimmed();
    // Only the output decides; the exit status of the command is not looked at.
    if (version.isEmpty())
        return QStringLiteral("-");
    // Without a shell the quotes reach the package tool as they stand and
    // come back around the version.
    version.remove(QLatin1Char('\''));
    return QStringLiteral("V") + version;
}

QString SystemMessageModel::versionToString(const QString &text)
{
    bool ok = false;
    // Trimming removes the line end of an attribute; base 16 accepts the digits with or without
    // "0x".
    const uint value = text.trimmed().toUInt(&ok, 16);
    if (!ok)
        return QString();
    // Bits above the lower 16 are masked away. The minor part is padded to two digits, so 0x203
    // gives "2.03" and not "2.3".
    return QStringLiteral("%1.%2")
        .arg((value >> 8) & 0xFF)
        .arg(value & 0xFF, 2, 10, QLatin1Char('0'));
}

QStringList SystemMessageModel::splitCommand(const QString &command)
{
    QStringList words;
    QString word;
    int quoteCount = 0;
    bool inQuote = false;
    for (const QChar c : command) {
        if (c == QLatin1Char('"')) {
            if (++quoteCount == 3) {
                quoteCount = 0;
                word += c;
            }
            continue;
        }
        // A run of quotes is judged only when the next other character arrives. One quote opens or
        // closes a group; two change nothing, so "" yields no empty word.
        if (quoteCount) {
            if (quoteCount == 1)
                inQuote = !inQuote;
            quoteCount = 0;
        }
        if (!inQuote && c.isSpace()) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no space after it to store it. With a quote left open, the rest of the
    // line is this one word.
    if (!word.isEmpty())
        words << word;
    return words;
}

QString SystemMessageModel::executeCommand(const QString &command)
{
    qInfo() << command;
    QStringList words = splitCommand(command);
    if (words.isEmpty())
        return QString();
    const QString program = words.takeFirst();
    platform::CommandOptions options;
    options.timeoutMs = mCommandTimeoutMs;
    const platform::CommandResult result = platform::runCommand(program, words, options);
    return QString::fromLatin1(upToNul(result.out));
}
