#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

// One object bound to one JSON settings file below the application directory.
// The whole file lives in `json`; it is read once on request and rewritten
// whole on request. Derived classes own the keys and read or change `json`
// directly as well as through the operations below.
//
// No locking here: `json` is an implicitly shared value, so a copy handed out
// stays valid while the object changes.
class ArgsSetting : public QObject
{
    Q_OBJECT
public:
    explicit ArgsSetting(QObject *parent = nullptr);

    // Replaces `json` with the file's top-level object. A missing, unreadable
    // or unparsable file leaves `json` as it is; a top-level array empties it.
    void readFile();
    // Writes `json` whole as indented JSON, creating the folder when needed.
    // A file that was read and did not parse is first kept beside itself as
    // "<name>.damaged" (the newest one only), with an error in the log.
    void writeFile();
    // For a file that holds secrets: creates it empty with mode 0600 when it
    // is missing (every later rewrite keeps the rights of the file it
    // replaces, so the content is never readable by others, not even for a
    // moment) and takes every right but the owner's from one that exists.
    // False when the file could be neither created nor restricted.
    bool makePrivate();
    // Empties `json` in memory; the file is not touched.
    void clearFile();
    // Whether the last readFile() took `json` from the file (it was there
    // and parsed).
    bool fileRead() const { return mRead; }

    // `json`[key] as a variant; invalid when there is no such member.
    QVariant getLevel1(const QString &key) const;
    // `json`[key1][key2]; invalid when either is missing (a key1 that holds no
    // object counts as an empty object).
    QVariant getLevel2(const QString &key1, const QString &key2) const;
    // Sets `json`[key] and rewrites the file when `write` is true. Instances:
    // int, bool, QString, QJsonObject (a whole section) and QJsonArray.
    template <typename T>
    void setLevel1(const QString &key, const T &value, bool write);

    // The file relative to dirPath ("config/alarm.conf"); empty: no file.
    QString fileName;
    QJsonObject json;
    // The application directory, taken once at construction.
    QString dirPath;

private:
    void keepUnparsedFile(const QString &path);

    // The file was last read and did not parse; it is still on disk as it was.
    bool mUnparsed = false;
    bool mRead = false;
};
