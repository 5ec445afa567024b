#include "model/SystemSetupNTPModel.h"

#include "platform/CommandRunner.h"

#include <QDebug>

SystemSetupNTPModel::SystemSetupNTPModel(QObject *parent)
    : ModelBase(QString(), parent)
{
}

void SystemSetupNTPModel::changeTime(const QDateTime &dateTime)
{
    qInfo() << "changeTime" << dateTime;
    platform::runCommand(QStringLiteral("sudo"),
        { QStringLiteral("timedatectl"), QStringLiteral("set-time"),
            dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) });
    // System clock to hardware clock: the other direction would put the old
    // hardware time back over the time just set.
    platform::runCommand(
        QStringLiteral("sudo"), { QStringLiteral("hwclock"), QStringLiteral("--systohc") });
}
