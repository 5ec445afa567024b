#include "rpc/CommPort.h"

#include "rpc/DataPack.h"
#include "rpc/DataUnpack.h"
#include "rpc/KespPort.h"
#include "rpc/UDPComm.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>

void ClientCallback(std::string text)
{
    CommPort *port = CommPort::getIntance();
    port->setIsCopyFile(true);
    port->getUnpack()->unpackData(QString::fromStdString(text));
}

void ClientCallbackCtrlMsg(std::string text)
{
    CommPort::getIntance()->ctrlMeg(QString::fromStdString(text));
}

CommPort::CommPort()
    : QObject(nullptr)
    , mPack(new DataPack(this))
    , mUnpack(new DataUnpack(this))
    , mUDPComm(new UDPComm(this))
{
    mPcTestState = false;
    // The server port is made here, on the GUI thread, before the watchdog
    // can reach it from a pool thread.
    KespPort::getInstance();
    connect(mUDPComm, &UDPComm::sigConnIce, this, &CommPort::onStartIce);
    connect(this, &CommPort::sigCtrlMsg, this, &CommPort::onCtrlMsg);
    connect(mUDPComm, &UDPComm::sigPCConnState, this, &CommPort::sigPcConnState);
    connect(mUDPComm, &UDPComm::sigStopMeasure, this, [this] {
        mPcTestState = false;
        emit sigPcTestState();
    });
    connect(mUnpack, &DataUnpack::sigArgsSetEnd, this, [this] {
        sendToServerCtrlMsg(10, QString());
        setIsCopyFile(false);
    });
    // A lost connection is handled on the GUI thread like a missed
    // heartbeat, unless that link has been let go (or replaced) meanwhile.
    mLink.setLinkLostCallback([this](unsigned link) {
        QMetaObject::invokeMethod(
            this,
            [this, link] {
                if (mLink.linkNumber() == link)
                    mUDPComm->linkLost();
            },
            Qt::QueuedConnection);
    });
}

namespace {

// The watchdog holds a pool thread while the link lasts: it must end before
// the pool waits for its tasks at exit.
void stopPcWatchdog()
{
    CommPort::getIntance()->getUDPComm()->stopWatchdog();
}

} // namespace

CommPort *CommPort::getIntance()
{
    // Made once, whichever thread asks first; it lives on the GUI thread.
    static CommPort *const port = [] {
        CommPort *made = new CommPort;
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        qAddPostRoutine(stopPcWatchdog);
        return made;
    }();
    return port;
}

void CommPort::setModelAndSerial(QString model, QString serial)
{
    mUDPComm->setModelAndSerial(model, serial);
}

QString CommPort::getModel() const
{
    return mUDPComm->getModel();
}

QString CommPort::getSerial() const
{
    return mUDPComm->getSerial();
}

void CommPort::setIsCopyFile(bool copying)
{
    mUDPComm->setIsCopyFile(copying);
    KespPort::getInstance()->setIsAllowedSelected(!copying);
}

bool CommPort::getIsCopyFile() const
{
    return mUDPComm->getIsCopyFile();
}

void CommPort::setTestState(bool running)
{
    mUDPComm->setTestState(running);
}

bool CommPort::getTestState() const
{
    return mUDPComm->getTestState();
}

void CommPort::onStartIce(QString ip, int &state)
{
    // The discovery answers as soon as the program runs; a PC that connects
    // before the controls have loaded is refused and asks again later, since
    // its first call would read settings that are not there yet.
    if (!mPack->hasControls()) {
        qWarning() << "onStartIce: settings not loaded yet, refused" << ip;
        state = 0;
        return;
    }
    state = mLink.initClient(ip, ClientCallback, ClientCallbackCtrlMsg) ? 1 : 0;
    qInfo() << "onStartIce" << state;
    if (state == 1)
        sendStrToServer();
}

void CommPort::sendStrToServer()
{
    const QByteArray json = QJsonDocument(mPack->getAllArgs()).toJson(QJsonDocument::Compact);
    mLink.sendStrToServer(json.toStdString());
}

bool CommPort::sendToServerCtrlMsg(int code, QVariant value)
{
    if (!mUDPComm->connState())
        return true;
    QString text;
    switch (code) {
    case 3:
    case 4:
    case 8:
    case 9:
    case 10:
    case 11:
        text = QStringLiteral("%1;%2").arg(code).arg(value.toString());
        break;
    case 6:
    case 7:
        text = QStringLiteral("%1;%2").arg(code).arg(QString::fromUtf8(
            QJsonDocument(value.toJsonObject()).toJson(QJsonDocument::Compact)));
        break;
    default:
        return true;
    }
    // A PC that stops reading loses samples first, never a state message.
    const bool sample = code == 6 || code == 7;
    return mLink.sendStrToServerCtrlMsg(text.toUtf8().toStdString(), sample);
}

void CommPort::iceDisconnect()
{
    mLink.disConnClient();
}

void CommPort::ctrlMeg(QString msg)
{
    emit sigCtrlMsg(msg);
}

void CommPort::onCtrlMsg(QString msg)
{
    const QStringList parts = msg.split(QLatin1Char('-'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() < 2)
        return;
    qInfo() << "onCtrlMsg" << msg << parts;
    // A first part that is no number counts as 0: the link is closed.
    const int code = parts.at(0).toInt();
    if (code == 1) {
        setPcTestState(parts.at(1) == QLatin1String("true"));
    } else if (code == 2) {
        sendStrToServer();
    } else if (code == 0) {
        qInfo() << "断开连接";
        mUDPComm->setConnState(0);
    }
}
