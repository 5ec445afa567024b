#pragma once

#include "model/FileModel.h"

#include <QObject>

class QQmlApplicationEngine;
class SystemSetupControl;

// The file manager's control (context property "FileControl").
class FileControl : public QObject
{
    Q_OBJECT
public:
    explicit FileControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, SystemSetupControl *systemSetupControl);
    void setRootObject(QObject *root);
    void initArgs();

public slots:
    // The file page opened (true) or closed (root "filecontrol(bool)").
    void initUI(bool state);

private:
    FileModel mFileModel;
    SystemSetupControl *mSystemSetupControl = nullptr;
    QObject *mRootObject = nullptr;
};
