#include "SaveModel.h"

SaveModel::SaveModel(QObject *parent)
    : ModelBase(QStringLiteral("config/save.conf"), parent)
{
}

void SaveModel::screenShot(QQuickWindow *)
{
}

void SaveModel::onManualSave()
{
}
