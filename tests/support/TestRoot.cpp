/*
 * Points two environment variables at fresh folders for the life of the object, then restores
 * them. The members map a target path below the temporary root and pass it to the free functions,
 * which take real paths.
 */
#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

TestRoot::TestRoot()
{
    // qgetenv() returns the same empty value for an unset and an empty variable, so these flags
    // decide between restoring and unsetting.
    mHadRoot = qEnvironmentVariableIsSet("KORVANTA_ROOT");
    mHadAppDir = qEnvironmentVariableIsSet("KORVANTA_APP_DIR");
    mOldRoot = qgetenv("KORVANTA_ROOT");
    mOldAppDir = qgetenv("KORVANTA_APP_DIR");
    QDir().mkpath(rootDir());
    QDir().mkpath(appDir());
    qputenv("KORVANTA_ROOT", QFile::encodeName(rootDir()));
    qputenv("KORVANTA_APP_DIR", QFile::encodeName(appDir()));
}

TestRoot::~TestRoot()
{
    if (mHadRoot)
        qputenv("KORVANTA_ROOT", mOldRoot);
    else
        qunsetenv("KORVANTA_ROOT");
    if (mHadAppDir)
        qputenv("KORVANTA_APP_DIR", mOldAppDir);
    else
        qunsetenv("KORVANTA_APP_DIR");
}

bool TestRoot::makeDir(const QString &absolute) const
{
    return QDir().mkpath(path(absolute));
}

bool TestRoot::writeFile(const QString &absolute, const QByteArray &data) const
{
    return writeBytes(path(absolute), data);
}

QByteArray TestRoot::readFile(const QString &absolute) const
{
    return readBytes(path(absolute));
}

bool writeBytes(const QString &file, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray readBytes(const QString &file)
{
    QFile f(file);
    // An empty result can mean an empty file as well as an unreadable one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool makeFifo(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    // mkfifo() fails when the path already exists, so a second call for it returns false.
    return ::mkfifo(QFile::encodeName(file).constData(), 0666) == 0;
}
