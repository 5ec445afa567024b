#include "rpc/CommPort.h"
#include "rpc/UDPComm.h"

#include "rpc/DataPack.h"
#include "rpc/DataUnpack.h"

#include <QCoreApplication>

CommPort::CommPort()
    : QObject(nullptr)
    , mPack(new DataPack(this))
    , mUnpack(new DataUnpack(this))
    , mUDPComm(new UDPComm(this))
{
}

CommPort *CommPort::getIntance()
{
    // Made once, whichever thread asks first; it lives on the GUI thread.
    static CommPort *const port = [] {
        CommPort *made = new CommPort;
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return port;
}

void CommPort::setModelAndSerial(QString model, QString serial)
{
    QMutexLocker lock(&mIdentityMutex);
    mModel = model;
    mSerial = serial;
}

QString CommPort::getModel() const
{
    QMutexLocker lock(&mIdentityMutex);
    return mModel;
}

QString CommPort::getSerial() const
{
    QMutexLocker lock(&mIdentityMutex);
    return mSerial;
}

void CommPort::setIsCopyFile(bool copying)
{
    mIsCopyFile = copying;
}

bool CommPort::getIsCopyFile() const
{
    return mIsCopyFile;
}

bool CommPort::sendToServerCtrlMsg(int code, QVariant value)
{
    Q_UNUSED(code)
    Q_UNUSED(value)
    return true;
}
