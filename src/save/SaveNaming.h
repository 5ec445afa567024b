#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// Folders and names of saved files, and the names of split files.
//
// Name types: 0 date-time ("yyyyMMdd_hhmmss" when the save is named),
// 1 numbering ("000001", "000002" … the first free), 2 custom (the custom
// name, then "<name>001", "<name>002" … while taken). A name never equals a
// file that is already in the target folder; folders do not count.
class SaveNaming
{
public:
    // The wall clock that date-time names are taken from.
    using Clock = std::function<QDateTime()>;

    enum NameType { NameDateTime = 0, NameNumbering = 1, NameCustom = 2 };

    // An empty clock is the system's local time.
    explicit SaveNaming(Clock clock = Clock());
    void setClock(Clock clock);
    QDateTime now() const;

    // Auto data files and automatic numeric results, below the auto path;
    // manual files go into the manual path itself.
    static QString autoWaveFolder(const QString &autoPath);
    static QString autoNumericFolder(const QString &autoPath);

    // Extension of a data file: ".csv" for format 1, else ".qvd".
    static QString dataSuffix(int format);
    // Extension of a manual save: ".png" for save type 1 (image), ".csv" for
    // 2 (numeric results), else by the manual data format.
    static QString manualSuffix(int manualSaveType, int manualFormat);
    // Numeric-result files are always text.
    static QString numericSuffix() { return QStringLiteral(".csv"); }

    // The base of a new name by its type; null for a type outside 0 to 2.
    QString baseName(int nameType, const QString &customName) const;
    // The name (with extension, without folder) of a new save in `folder`;
    // empty for a name type outside 0 to 2.
    QString newSaveName(const QString &folder, int nameType, const QString &customName,
                        const QString &suffix) const;

    // The clash rule: an empty base numbers from 000001, any other base is
    // tried alone and then with 001, 002 … appended.
    static QString getNoExistFileName(const QString &folder, const QString &base,
                                      const QString &suffix);
    // True when `folder` holds a file (not a folder) of that name.
    static bool isFileNameExist(const QString &folder, const QString &name);
    // The name of split `splitNumber` of the save whose first file is
    // `firstName`: "20240301_101500.qvd" → "20240301_101500_001.qvd".
    static QString fileNameOfDivide(const QString &firstName, int splitNumber);

private:
    Clock mClock;
};
