#pragma once

#include "ModelBase.h"

// Reads what the System Info page shows from the operating system, the
// main-board driver's attributes and the package database. It keeps no
// settings file.
class SystemMessageModel : public ModelBase
{
    Q_OBJECT
public:
    explicit SystemMessageModel(QObject *parent = nullptr);

    QString getSerialNumber();
    QString getTotalMemoryGB();
    QString getMacAddress();
    QString getDriveVersion();
    QString getMcuVersion();
    QString getFirmVersion();

    // Hexadecimal 0xMMmm as "MM.mm" in decimal (0x10A gives "1.10"); empty
    // when the text is not a number.
    QString versionToString(const QString &text);
    // Runs a command line (split as Qt's one-string process start splits it,
    // no shell) and returns its standard output as Latin-1 text.
    QString executeCommand(const QString &command);

    // The wired interface whose address is shown.
    void setInterfaceName(const QString &name) { mInterfaceName = name; }
    // How long a command may run before it is stopped.
    void setCommandTimeout(int ms) { mCommandTimeoutMs = ms; }

    // The command line split into words: white space separates, double quotes
    // group, three double quotes in a row stand for one literal quote.
    static QStringList splitCommand(const QString &command);

private:
    QString attributeVersion(const QString &file);

    QString mInterfaceName = QStringLiteral("eth0");
    int mCommandTimeoutMs = 30000;
};
