/*
 * Links the file pages in QML to the file model and, through the system setup control, to the FTP
 * client. Page actions arrive as signals of the root window and mostly go straight to the model;
 * FTP requests leave the model as signals, and the client's results come back the same way. The
 * disk and filter setters keep a copy of the selection here, pass a changed value to the model and
 * then notify QML. init() must run with a valid system setup control before setRootObject(), which
 * uses the pointer stored there.
 */
#include "FileControl.h"

#include "control/SystemSetupControl.h"
#include "model/FileFtpModel.h"
#include "rpc/ProcessPorts.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

FileControl::FileControl(QObject *parent)
    : QObject(parent)
{
    mFileModel.setPortLinks(processPorts());
}

void FileControl::init(QQmlApplicationEngine &engine, SystemSetupControl *systemSetupControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("FileControl"), this);
    mSystemSetupControl = systemSetupControl;
}

// Call this once per root object: the connections are not unique, so a second call would make each
// action run twice. Without a system setup control it returns early, leaving only the three model
// links above the check; the page actions, local ones included, then stay unconnected.
void FileControl::setRootObject(QObject *root)
{
    mRootObject = root;
    FileModel *model = &mFileModel;
    connect(model, &FileModel::sigCurrentShowPath, this, &FileControl::sigCurrentShowPath);
    connect(model, &FileModel::sigNewFolderMessage, this, &FileControl::sigNewFolderMessage);
    connect(model, &FileModel::sigAllDiskName, this, &FileControl::setAllDiskName);

    if (!mSystemSetupControl) {
        qInfo() << "setRootObject"
                << "mSystemSetupControl is null";
        return;
    }

    FileFtpModel *ftp = mSystemSetupControl->getFileFtpModel();
    connect(ftp, &FileFtpModel::sigUpdateFtpState, model, &FileModel::onFtpData);
    connect(ftp, &FileFtpModel::sigDownLoadFinish, model, &FileModel::onDownLoadFinish);
    connect(ftp, &FileFtpModel::sigCdError, model, &FileModel::onCdError);
    // The login state goes to the system setup control, not to the file model like the other FTP
    // results.
    connect(ftp, &FileFtpModel::sigLoginState, mSystemSetupControl,
        &SystemSetupControl::setFtpCliConnState);
    connect(model, &FileModel::sigFtpPath, ftp, &FileFtpModel::onCdDir);
    connect(model, &FileModel::sigFtpPut, ftp, &FileFtpModel::onPut);
    connect(model, &FileModel::sigFtpGet, ftp, &FileFtpModel::onGet);
    connect(model, &FileModel::sigSDMsg, mSystemSetupControl, &SystemSetupControl::sigSDMsg);

    // The pages reach the model through the root window's signals.
    connect(root, SIGNAL(filecontrol(bool)), this, SLOT(initUI(bool)));
    // These string-based connections are matched at run time. Renaming a root signal or a slot, or
    // changing its parameters, still compiles and only gives a warning when the connection is
    // made.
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
    mFileModel.init();
}

void FileControl::setMeasureState(bool measuring)
{
    mFileModel.setMeasureState(measuring);
}

// An unchanged name returns early, so selecting the same disk again does not reach the model. The
// model is told before the signal, so handlers of sigDiskName run after it has the new name.
void FileControl::setDiskName(const QString &value)
{
    if (value == mDiskName)
        return;
    mDiskName = value;
    qInfo() << "setDiskName" << value;
    mFileModel.setCurrentDiskName(value);
    emit sigDiskName();
}

void FileControl::setFilterType(const QString &value)
{
    if (value == mFilterType)
        return;
    mFilterType = value;
    mFileModel.setFilterFile(value);
    emit sigFilterType();
}

// Keeps the selected disk while it is still listed, otherwise takes the first entry; an empty list
// clears the selection. With "B" selected, a change from A, B to A selects "A", while a change to
// B, C keeps "B". The list is stored first, so sigDiskName, which fires before sigAllDiskName,
// already finds the new one.
void FileControl::setAllDiskName(const QStringList &value)
{
    if (value == mAllDiskName)
        return;
    mAllDiskName = value;
    if (value.isEmpty())
        setDiskName(QString());
    else if (mDiskName.isEmpty() || !value.contains(mDiskName))
        setDiskName(value.first());
    qInfo() << "AllDiskName" << value;
    emit sigAllDiskName();
}

void FileControl::initUI(bool state)
{
    qInfo() << "initUI" << state;
    if (!state)
        return;
    mFileModel.initUI();
    // The selector and the filter show what the model now lists, without
    // listing it a second time through the setters.
    mDiskName = mFileModel.currentDiskName();
    // Both signals are sent even when nothing changed, so a reopened page reads the values again.
    // The filter itself is not touched here.
    emit sigDiskName();
    emit sigFilterType();
}
