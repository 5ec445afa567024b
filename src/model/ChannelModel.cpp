#include "ChannelModel.h"

ChannelModel::ChannelModel(QObject *parent)
    : ModelBase(QStringLiteral("config/channel.conf"), parent)
{
}

UnitBase *ChannelModel::modualMessage(int)
{
    return nullptr;
}

void ChannelModel::listValChange(QString, QString, QString, QVariant, bool)
{
}
