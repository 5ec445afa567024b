/*
 * Turns one line of a server's folder listing into an entry. The Unix form is tried first, then
 * the DOS form; the captures of the pattern that matches fill a scratch entry. That is copied to
 * the caller only when it has a name, so after a failure the caller's entry is unchanged.
 */
#include "ftp/FtpListInfo.h"

#include <QRegularExpression>

namespace {

// Month abbreviations as "ls" prints them in the C locale, whatever the
// instrument's own language is.
int monthNumber(const QString &abbreviation)
{
    static const char *const names[]
        = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };
    const QString lower = abbreviation.toLower();
    for (int i = 0; i < 12; ++i) {
        if (lower == QLatin1String(names[i]))
            return i + 1;
    }
    return 0;
}

bool parseUnix(const QString &line, const QDateTime &now, FtpListInfo *info)
{
    // type+permissions, links, owner, [group], size, month, day, time-or-year, name
    static const QRegularExpression unixLine(QStringLiteral(
        "^([-dlbcps])\\S*\\s+\\d+\\s+\\S+\\s+(?:\\S+\\s+)?(\\d+)\\s+([A-Za-z]{3})\\s+(\\d{1,2})"
        "\\s+(\\d{1,2}:\\d{2}|\\d{4})\\s(.*)$"));
    // The group column is optional: in "1 ftp 1234 Jan" the match first takes 1234 as the group,
    // finds no size behind it and backs up to read it as the size. Just one blank is consumed
    // before the name, so a name's own leading blanks survive.
    const QRegularExpressionMatch m = unixLine.match(line);
    if (!m.hasMatch())
        return false;
    const QChar type = m.captured(1).at(0);
    if (type != QLatin1Char('-') && type != QLatin1Char('d') && type != QLatin1Char('l'))
        return false;
    const int month = monthNumber(m.captured(3));
    if (month == 0)
        return false;
    const int day = m.captured(4).toInt();
    const QString timeOrYear = m.captured(5);
    QDateTime modified;
    if (timeOrYear.contains(QLatin1Char(':'))) {
        // "ls" shows the time instead of the year for the last six months;
        // a date ahead of today therefore belongs to last year.
        const QTime time = QTime::fromString(
            timeOrYear.rightJustified(5, QLatin1Char('0')), QStringLiteral("hh:mm"));
        int year = now.date().year();
        QDate date(year, month, day);
        // The day of slack keeps files from a server whose clock or time zone runs ahead in this
        // year. With now at 2024-01-10, "Dec 28 09:15" first gives 2024-12-28, which is past
        // 2024-01-11, and so becomes 2023-12-28.
        if (date.isValid() && date > now.date().addDays(1))
            date = QDate(--year, month, day);
        modified = QDateTime(date, time);
    } else {
        modified = QDateTime(QDate(timeOrYear.toInt(), month, day), QTime(0, 0));
    }

    QString name = m.captured(6);
    if (type == QLatin1Char('l')) {
        // A link reads "name -> target", and only the part before the first arrow is kept: "cur ->
        // logs/a" gives "cur".
        const int arrow = name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0)
            name.truncate(arrow);
    }
    info->setName(name);
    info->setDir(type == QLatin1Char('d'));
    info->setFile(type == QLatin1Char('-'));
    info->setSymLink(type == QLatin1Char('l'));
    info->setSize(m.captured(2).toLongLong());
    info->setLastModified(modified);
    return true;
}

bool parseDos(const QString &line, FtpListInfo *info)
{
    // "01-15-24  02:30PM       <DIR>          logs" or "01-15-2024  14:30  1234 a.txt"
    static const QRegularExpression dosLine(QStringLiteral(
        "^(\\d{2})-(\\d{2})-(\\d{2}|\\d{4})\\s+(\\d{1,2}):(\\d{2})\\s*([AaPp][Mm])?\\s+"
        "(<DIR>|\\d+)\\s+(.*)$"));
    const QRegularExpressionMatch m = dosLine.match(line);
    if (!m.hasMatch())
        return false;
    int year = m.captured(3).toInt();
    // Two-digit years pivot at 70: "24" is 2024, "99" is 1999. Four digits are taken as they are.
    if (m.captured(3).size() == 2)
        year += year < 70 ? 2000 : 1900;
    int hour = m.captured(4).toInt();
    const QString half = m.captured(6).toUpper();
    // "02:30PM" gives 14 and "12:05AM" gives 0, while "12:05PM" stays 12; without a suffix the
    // hour already counts to 24.
    if (half == QLatin1String("PM") && hour < 12)
        hour += 12;
    else if (half == QLatin1String("AM") && hour == 12)
        hour = 0;
    const bool dir = m.captured(7) == QLatin1String("<DIR>");
    info->setName(m.captured(8));
    info->setDir(dir);
    info->setFile(!dir);
    info->setSymLink(false);
    info->setSize(dir ? 0 : m.captured(7).toLongLong());
    info->setLastModified(QDateTime(QDate(year, m.captured(1).toInt(), m.captured(2).toInt()),
        QTime(hour, m.captured(5).toInt())));
    return true;
}

} // namespace

bool FtpListInfo::parse(const QByteArray &line, const QDateTime &now, FtpListInfo *info)
{
    QByteArray bytes = line;
    // FtpLineCutter removes only the "\n", so the "\r" of a CRLF line still arrives here and would
    // otherwise end up in the name.
    while (bytes.endsWith('\r') || bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.isEmpty())
        return false;
    // Every byte kept, a NUL included: judging the name is the caller's job.
    const QString text = QString::fromLatin1(bytes.constData(), bytes.size());
    FtpListInfo parsed;
    if (!parseUnix(text, now, &parsed) && !parseDos(text, &parsed))
        return false;
    // Both patterns accept an empty name, and cutting a link at its arrow can leave one.
    if (parsed.name().isEmpty())
        return false;
    *info = parsed;
    return true;
}
