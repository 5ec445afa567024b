#pragma once

// Constants of the board link and of the FTP server account settings.

#include <QString>
#include <QStringList>

// Serial command ports of card slots 1 to 4.
static const QStringList SERIAL_NAME = {"ttyS9", "ttyS3", "ttyS6", "ttyS7"};
// Serial port of the pulse unit.
static const QString SERIAL_NAME_P = QStringLiteral("ttyS1");
// System group of the FTP accounts.
static const QString groupName = QStringLiteral("sftp-users");
// File name of the FTP server's confinement list.
static const QString ftpConfName = QStringLiteral("vsftpd.chroot_list");
