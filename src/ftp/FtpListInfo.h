#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// One entry of a remote folder listing: what a LIST line tells about a file
// or folder. The name is the listing's bytes taken as Latin-1, exactly as
// they came from the server; decoding them is the caller's business.
class FtpListInfo
{
public:
    FtpListInfo() = default;

    QString name() const { return mName; }
    bool isDir() const { return mIsDir; }
    bool isFile() const { return mIsFile; }
    bool isSymLink() const { return mIsSymLink; }
    qint64 size() const { return mSize; }
    QDateTime lastModified() const { return mLastModified; }

    void setName(const QString &name) { mName = name; }
    void setDir(bool dir) { mIsDir = dir; }
    void setFile(bool file) { mIsFile = file; }
    void setSymLink(bool link) { mIsSymLink = link; }
    void setSize(qint64 size) { mSize = size; }
    void setLastModified(const QDateTime &time) { mLastModified = time; }

    // Parses one LIST line (without its line end) in the Unix "ls -l" form or
    // the DOS form. `now` dates the Unix form's lines that carry a time
    // instead of a year. Returns false for lines that name no entry
    // ("total 12", banners, device files).
    static bool parse(const QByteArray &line, const QDateTime &now, FtpListInfo *info);

private:
    QString mName;
    bool mIsDir = false;
    bool mIsFile = false;
    bool mIsSymLink = false;
    qint64 mSize = 0;
    QDateTime mLastModified;
};

Q_DECLARE_METATYPE(FtpListInfo)
