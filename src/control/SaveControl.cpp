#include "SaveControl.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

SaveControl::SaveControl(QObject *parent)
    : QObject(parent)
{
}

void SaveControl::init(QQmlApplicationEngine &engine, MeasureControl *measureControl,
    FileControl *fileControl, ChannelControl *channelControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("SaveControl"), this);
    mMeasureControl = measureControl;
    mChannelControl = channelControl;
    if (!mChannelControl) {
        qInfo() << "init"
                << "mChannelControl is null";
        return;
    }
    mFileControl = fileControl;
}

void SaveControl::setRootObject(QObject *root)
{
    mRootObject = root;
    connect(&mSaveModel, &SaveModel::sigScreenShot, this, &SaveControl::sigScreenShot);
    if (!mMeasureControl) {
        qInfo() << "setRootObject"
                << "mMeasureControl is null";
        return;
    }
    connect(root, SIGNAL(savemanual()), &mSaveModel, SLOT(onManualSave()));
    connect(root, SIGNAL(savecontrol(bool)), this, SLOT(initUI(bool)));
}

void SaveControl::initArgs()
{
}

void SaveControl::screenShot(QQuickWindow *win)
{
    mSaveModel.screenShot(win);
}

void SaveControl::initUI(bool state)
{
    qInfo() << "initUI" << state;
}
