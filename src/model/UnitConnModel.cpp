#include "UnitConnModel.h"

UnitConnModel::UnitConnModel(QObject *parent)
    : ModelBase(QString(), parent)
{
}

void UnitConnModel::onUpdateValChange(QString, QString)
{
}
