#pragma once

#include "model/FileModel.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QQmlApplicationEngine;
class SystemSetupControl;

// The file manager's control (context property "FileControl"): the disk
// shown, the file-type filter and the disks offered, and the wiring between
// the root window's file signals, the file manager model and the FTP client
// of the system setup.
class FileControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString diskName READ getDiskName WRITE setDiskName NOTIFY sigDiskName)
    Q_PROPERTY(QString filterType READ getFilterType WRITE setFilterType NOTIFY sigFilterType)
    Q_PROPERTY(
        QStringList allDiskName READ getAllDiskName WRITE setAllDiskName NOTIFY sigAllDiskName)
public:
    explicit FileControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, SystemSetupControl *systemSetupControl);
    void setRootObject(QObject *root);
    void initArgs();

    // A run refuses file operations while it lasts.
    void setMeasureState(bool measuring);

    // The one file manager model: the save settings and the upgrade resolve
    // disk names to folders through it.
    FileModel *getFileModel() { return &mFileModel; }

    QString getDiskName() const { return mDiskName; }
    void setDiskName(const QString &value);
    QString getFilterType() const { return mFilterType; }
    void setFilterType(const QString &value);
    QStringList getAllDiskName() const { return mAllDiskName; }
    void setAllDiskName(const QStringList &value);

public slots:
    // The file page opened (true) or closed (root "filecontrol(bool)").
    void initUI(bool state);

signals:
    void sigCurrentShowPath(QString path);
    void sigNewFolderMessage();
    void sigDiskName();
    void sigFilterType();
    void sigAllDiskName();

private:
    FileModel mFileModel;
    SystemSetupControl *mSystemSetupControl = nullptr;
    QObject *mRootObject = nullptr;
    QString mDiskName;
    QString mFilterType = QStringLiteral("ALL");
    QStringList mAllDiskName;
};
