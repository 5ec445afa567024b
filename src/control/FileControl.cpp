#include "FileControl.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

FileControl::FileControl(QObject *parent)
    : QObject(parent)
{
}

void FileControl::init(QQmlApplicationEngine &engine, SystemSetupControl *systemSetupControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("FileControl"), this);
    mSystemSetupControl = systemSetupControl;
}

void FileControl::setRootObject(QObject *root)
{
    mRootObject = root;
    if (!mSystemSetupControl) {
        qInfo() << "setRootObject"
                << "mSystemSetupControl is null";
        return;
    }
    FileModel *model = &mFileModel;
    connect(root, SIGNAL(filecontrol(bool)), this, SLOT(initUI(bool)));
    connect(root, SIGNAL(newfile()), model, SLOT(onNewFile()));
    connect(root, SIGNAL(renamefile(QString, QString, QString)), model,
        SLOT(onRenameFile(QString, QString, QString)));
    connect(
        root, SIGNAL(delectfile(QString, QString)), model, SLOT(onDeleteFile(QString, QString)));
    connect(root, SIGNAL(copyfile(QString, QString)), model, SLOT(onCopyFile(QString, QString)));
    connect(
        root, SIGNAL(shearfile(QString, QString)), model, SLOT(onCuttingFile(QString, QString)));
    connect(root, SIGNAL(pastefile()), model, SLOT(onPasteFile()));
    connect(root, SIGNAL(exituu()), model, SLOT(onQuitUsb()));
    connect(root, SIGNAL(leftbtn()), model, SLOT(onUpPath()));
    connect(root, SIGNAL(rightbtn()), model, SLOT(onDownPath()));
    connect(root, SIGNAL(doubledirectory(QString, QString)), model,
        SLOT(onDoubleClick(QString, QString)));
    connect(root, SIGNAL(uploadfile(QString, QString)), model, SLOT(onPutBtn(QString, QString)));
    connect(root, SIGNAL(downloadfile(QString, QString)), model, SLOT(onGetBtn(QString, QString)));
    connect(root, SIGNAL(confirmbtn()), model, SLOT(onEnter()));
    connect(root, SIGNAL(sigFormat()), model, SLOT(onFormat()));
}

void FileControl::initArgs()
{
}

void FileControl::initUI(bool state)
{
    qInfo() << "initUI" << state;
}
