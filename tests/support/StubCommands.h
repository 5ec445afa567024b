#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A folder of stub programs put first on PATH. Each stub records every
// argument list it is called with and prints canned output, so a test sees
// exactly what the code under test ran — and nothing real (mount, nmcli,
// useradd, …) ever runs.
class StubCommands
{
public:
    StubCommands();
    ~StubCommands();
    StubCommands(const StubCommands &) = delete;
    StubCommands &operator=(const StubCommands &) = delete;

    QString dir() const { return mDir.path(); }
    // Adds (or replaces) the stub `name`: prints `output` on standard output
    // and exits with `exitCode`.
    bool add(const QString &name, const QByteArray &output = QByteArray(), int exitCode = 0);
    // Adds a stub whose body is the given shell text (after the recording).
    bool addScript(const QString &name, const QByteArray &body);
    // Every argument list `name` was called with, oldest first.
    QList<QStringList> calls(const QString &name) const;
    void clearCalls(const QString &name);

private:
    QTemporaryDir mDir;
    QByteArray mOldPath;
};
