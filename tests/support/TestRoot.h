#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary target root (KORVANTA_ROOT) and application folder
// (KORVANTA_APP_DIR) for one test; the previous environment comes back when
// the fixture is destroyed.
class TestRoot
{
public:
    TestRoot();
    ~TestRoot();
    TestRoot(const TestRoot &) = delete;
    TestRoot &operator=(const TestRoot &) = delete;

    bool isValid() const { return mDir.isValid(); }
    QString base() const { return mDir.path(); }
    QString rootDir() const { return mDir.path() + QStringLiteral("/root"); }
    QString appDir() const { return mDir.path() + QStringLiteral("/app"); }

    // The real location of a target path such as "/dev/spi_int0".
    QString path(const QString &absolute) const { return rootDir() + absolute; }
    // Creates the target folder `absolute` with its parents.
    bool makeDir(const QString &absolute) const;
    // Writes a target file, creating its folder.
    bool writeFile(const QString &absolute, const QByteArray &data) const;
    QByteArray readFile(const QString &absolute) const;

private:
    QTemporaryDir mDir;
    QByteArray mOldRoot;
    QByteArray mOldAppDir;
    bool mHadRoot = false;
    bool mHadAppDir = false;
};

// Writes the real file `file` whole, creating its folder; true on success.
bool writeBytes(const QString &file, const QByteArray &data);
// The whole real file `file`; empty when it cannot be read.
QByteArray readBytes(const QString &file);

// Creates a FIFO at the real path `file` (parents created); true on success.
bool makeFifo(const QString &file);
