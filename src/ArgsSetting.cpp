#include "ArgsSetting.h"

#include "platform/Paths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

ArgsSetting::ArgsSetting(QObject *parent)
    : QObject(parent), dirPath(platform::appDir())
{
}

void ArgsSetting::readFile()
{
    mRead = false;
    if (fileName.isEmpty())
        return;
    QFile file(dirPath + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (doc.isNull()) {
        // The defaults stand in, as for a missing file; but the file may hold
        // the user's settings behind one damaged byte, so it is kept aside
        // before it is first overwritten (see writeFile). An empty file holds
        // nothing to recover.
        mUnparsed = !data.isEmpty();
        qWarning().noquote() << "settings file" << file.fileName()
                             << "does not parse:" << error.errorString() << "at"
                             << error.offset;
        return;
    }
    mUnparsed = false;
    mRead = true;
    json = doc.object();
}

void ArgsSetting::keepUnparsedFile(const QString &path)
{
    mUnparsed = false;
    if (!QFileInfo::exists(path))
        return;
    const QString kept = path + QStringLiteral(".damaged");
    // Only the newest damaged copy is kept: it is the one the user lost last.
    QFile::remove(kept);
    if (QFile::copy(path, kept))
        qCritical().noquote() << "settings file" << path
                              << "did not parse and is replaced by defaults; its content is kept as"
                              << kept;
    else
        qCritical().noquote() << "settings file" << path
                              << "did not parse and is replaced by defaults; keeping a copy as"
                              << kept << "failed";
}

void ArgsSetting::writeFile()
{
    if (fileName.isEmpty())
        return;
    const QString path = dirPath + QLatin1Char('/') + fileName;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (mUnparsed)
        keepUnparsedFile(path);
    // The new content goes to a temporary file that replaces the old one only
    // when it is complete: switching the instrument off mid-write must not
    // leave a truncated file that would reset the object to its defaults.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray data = QJsonDocument(json).toJson();
    // A full disk or a size limit can end a write short without any error
    // flag; such a file must not replace the old one.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

bool ArgsSetting::makePrivate()
{
    if (fileName.isEmpty())
        return false;
    const QString path = dirPath + QLatin1Char('/') + fileName;
    constexpr QFileDevice::Permissions ownerOnly
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        return file.permissions() == ownerOnly || file.setPermissions(ownerOnly);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void ArgsSetting::clearFile()
{
    json = QJsonObject();
}

QVariant ArgsSetting::getLevel1(const QString &key) const
{
    const auto it = json.constFind(key);
    return it == json.constEnd() ? QVariant() : it.value().toVariant();
}

QVariant ArgsSetting::getLevel2(const QString &key1, const QString &key2) const
{
    const QJsonObject section = json.value(key1).toObject();
    const auto it = section.constFind(key2);
    return it == section.constEnd() ? QVariant() : it.value().toVariant();
}

template <typename T>
void ArgsSetting::setLevel1(const QString &key, const T &value, bool write)
{
    json.insert(key, QJsonValue(value));
    if (write)
        writeFile();
}

template void ArgsSetting::setLevel1<int>(const QString &, const int &, bool);
template void ArgsSetting::setLevel1<bool>(const QString &, const bool &, bool);
template void ArgsSetting::setLevel1<QString>(const QString &, const QString &, bool);
template void ArgsSetting::setLevel1<QJsonObject>(const QString &, const QJsonObject &, bool);
template void ArgsSetting::setLevel1<QJsonArray>(const QString &, const QJsonArray &, bool);
