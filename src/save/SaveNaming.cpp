/*
 * Builds the folders, suffixes and file names of saves. For a new name, newSaveName takes a base
 * from baseName by name type and passes it to getNoExistFileName, which adds digits until the file
 * system shows no such file. Nothing is created or reserved, so a name is free only at the moment
 * of the check. The clock is the object's only state.
 */
#include "SaveNaming.h"

#include <QFileInfo>

SaveNaming::SaveNaming(Clock clock)
    : mClock(std::move(clock))
{
}

void SaveNaming::setClock(Clock clock) { mClock = std::move(clock); }

QDateTime SaveNaming::now() const
{
    return mClock ? mClock() : QDateTime::currentDateTime();
}

QString SaveNaming::autoWaveFolder(const QString &autoPath)
{
    return autoPath + QStringLiteral("/auto/wave/");
}

QString SaveNaming::autoNumericFolder(const QString &autoPath)
{
    return autoPath + QStringLiteral("/auto/numeric calculation/");
}

QString SaveNaming::dataSuffix(int format)
{
    return format == 1 ? QStringLiteral(".csv") : QStringLiteral(".qvd");
}

QString SaveNaming::manualSuffix(int manualSaveType, int manualFormat)
{
    switch (manualSaveType) {
    case 1: return QStringLiteral(".png");
    case 2: return numericSuffix();
    default: return dataSuffix(manualFormat);
    }
}

QString SaveNaming::baseName(int nameType, const QString &customName) const
{
    // Numbering gives an empty but non-null base, while an unknown type gives a null one.
    // newSaveName relies on that difference, so a null custom name is also turned into an empty
    // one and gets numbered.
    switch (nameType) {
    case NameDateTime: return now().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    case NameNumbering: return QStringLiteral("");
    case NameCustom: return customName.isNull() ? QStringLiteral("") : customName;
    default: return QString();
    }
}

QString SaveNaming::newSaveName(const QString &folder, int nameType, const QString &customName,
                                const QString &suffix) const
{
    const QString base = baseName(nameType, customName);
    // Tests for null, not empty: an empty base must go on to be numbered.
    if (base.isNull())
        return QString();
    return getNoExistFileName(folder, base, suffix);
}

QString SaveNaming::getNoExistFileName(const QString &folder, const QString &base,
                                       const QString &suffix)
{
    // The search restarts at 1 on each call, so gaps are filled: with 000001.csv and 000003.csv
    // present, the result is 000002.csv. Six digits is a minimum width, not a limit.
    if (base.isEmpty()) {
        for (int n = 1;; ++n) {
            const QString name = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')) + suffix;
            if (!isFileNameExist(folder, name))
                return name;
        }
    }
    // With run.qvd and run001.qvd taken, the result is run002.qvd.
    QString name = base + suffix;
    for (int n = 1; isFileNameExist(folder, name); ++n)
        name = base + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + suffix;
    return name;
}

bool SaveNaming::isFileNameExist(const QString &folder, const QString &name)
{
    // Asking the file system rather than comparing a listing: on a FAT disk
    // "RUN.qvd" is the same file as "run.qvd", and opening one truncates
    // the other.
    return QFileInfo(folder + QLatin1Char('/') + name).isFile();
}

QString SaveNaming::fileNameOfDivide(const QString &firstName, int splitNumber)
{
    // Only the last dot starts the suffix, so "a.b.csv" with split 2 becomes "a.b_002.csv". A name
    // without a dot just gets the number at its end.
    const int dot = firstName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? firstName : firstName.left(dot);
    const QString suffix = dot < 0 ? QString() : firstName.mid(dot);
    return stem + QLatin1Char('_') + QStringLiteral("%1").arg(splitNumber, 3, 10, QLatin1Char('0'))
        + suffix;
}
