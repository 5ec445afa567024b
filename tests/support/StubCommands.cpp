/*
 * Puts a temporary folder in front of PATH and fills it with shell scripts that log their
 * arguments before doing anything else. add() stores the canned output in a file and has
 * addScript() write a script that prints it; calls() later parses the log. The log and the output
 * lie beside the script, under its name with an added suffix.
 */
#include "StubCommands.h"

#include <QFile>

StubCommands::StubCommands()
{
    mOldPath = qgetenv("PATH");
    // The old PATH stays behind the folder, so the scripts still find tools such as cat.
    qputenv("PATH", QFile::encodeName(mDir.path()) + ':' + mOldPath);
}

StubCommands::~StubCommands()
{
    qputenv("PATH", mOldPath);
}

bool StubCommands::addScript(const QString &name, const QByteArray &body)
{
    const QString file = mDir.path() + QLatin1Char('/') + name;
    const QByteArray calls = QFile::encodeName(file + QStringLiteral(".calls"));
    // Each call is recorded as its argument count and the arguments, every
    // field ended by a NUL, so any argument text survives. One printf makes
    // one appending write: calls made side by side never interleave.
    const QByteArray script = "#!/bin/sh\n"
                              "printf '%s\\0' \"$#\" \"$@\" >> '"
                              + calls + "'\n" + body + "\n";
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(script) != script.size())
        return false;
    // Closing writes out what QFile still buffers, so the script is complete before it can run.
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

bool StubCommands::add(const QString &name, const QByteArray &output, int exitCode)
{
    const QString outFile = mDir.path() + QLatin1Char('/') + name + QStringLiteral(".out");
    QFile out(outFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(output) != output.size())
        return false;
    out.close();
    // Printing from a file spares the output any shell quoting, whatever bytes it holds.
    return addScript(name, "cat '" + QFile::encodeName(outFile) + "'\nexit "
                               + QByteArray::number(exitCode));
}

QList<QStringList> StubCommands::calls(const QString &name) const
{
    QFile f(mDir.path() + QLatin1Char('/') + name + QStringLiteral(".calls"));
    QList<QStringList> result;
    // A stub that was not called yet has no log, which reads as no calls.
    if (!f.open(QIODevice::ReadOnly))
        return result;
    // A call with "-a x" logs 2, -a and x, each ended by a NUL. The split gives four fields, the
    // last one empty, and the loop condition stops before that one.
    const QList<QByteArray> fields = f.readAll().split('\0');
    for (int i = 0; i + 1 < fields.size();) {
        const int count = fields.at(i++).toInt();
        QStringList args;
        for (int k = 0; k < count && i < fields.size(); ++k)
            args << QString::fromLocal8Bit(fields.at(i++));
        result << args;
    }
    return result;
}

void StubCommands::clearCalls(const QString &name)
{
    QFile::remove(mDir.path() + QLatin1Char('/') + name + QStringLiteral(".calls"));
}
