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

// ---- a measurement run with saving off ----

void SaveModel::setBufferFileOpr(BufferFileOpr *)
{
}

void SaveModel::setRecordInterval(double)
{
}

bool SaveModel::autoSaveStart()
{
    return true;
}

void SaveModel::setTrigTime(QString)
{
}

void SaveModel::autoSaveHeadMsg()
{
}

void SaveModel::autoSaveData(QString, float)
{
}

void SaveModel::autoSaveDataToFile()
{
}

void SaveModel::autoSaveEnd()
{
}

void SaveModel::setDataNum(qint64)
{
}

void SaveModel::numCalcData(QPair<QStringList, QStringList>, QList<double>)
{
}
