#include "FileModel.h"

FileModel::FileModel(QObject *parent)
    : ModelBase(QString(), parent)
{
}

void FileModel::onDoubleClick(QString, QString)
{
}
void FileModel::onUpPath()
{
}
void FileModel::onDownPath()
{
}
void FileModel::onNewFile()
{
}
void FileModel::onRenameFile(QString, QString, QString)
{
}
void FileModel::onDeleteFile(QString, QString)
{
}
void FileModel::onCopyFile(QString, QString)
{
}
void FileModel::onCuttingFile(QString, QString)
{
}
void FileModel::onPasteFile()
{
}
void FileModel::onQuitUsb()
{
}
void FileModel::onPutBtn(QString, QString)
{
}
void FileModel::onGetBtn(QString, QString)
{
}
void FileModel::onEnter()
{
}
void FileModel::onFormat()
{
}
