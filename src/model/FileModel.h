#pragma once

#include "ModelBase.h"

#include <QObject>
#include <QString>

// The file manager: disks, the current folder with its history, and the
// operations on files and folders.
class FileModel : public ModelBase
{
    Q_OBJECT
public:
    explicit FileModel(QObject *parent = nullptr);

public slots:
    // Navigation (root "doubledirectory", "leftbtn", "rightbtn").
    void onDoubleClick(QString fileName, QString suffix);
    void onUpPath();
    void onDownPath();

    // Operations (root "newfile", "renamefile", "delectfile", "copyfile",
    // "shearfile", "pastefile", "exituu", "uploadfile", "downloadfile",
    // "confirmbtn", "sigFormat").
    void onNewFile();
    void onRenameFile(QString oldName, QString newName, QString suffix);
    void onDeleteFile(QString fileName, QString suffix);
    void onCopyFile(QString fileName, QString suffix);
    void onCuttingFile(QString fileName, QString suffix);
    void onPasteFile();
    void onQuitUsb();
    void onPutBtn(QString fileName, QString suffix);
    void onGetBtn(QString fileName, QString suffix);
    void onEnter();
    void onFormat();
};
