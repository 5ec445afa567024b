#include "rpc/KespPort.h"

#include "ModelBase.h"
#include "base/ChannelJson.h"
#include "platform/Paths.h"
#include "protocol/ControlProtocol.h"
#include "rpc/KespPack.h"
#include "rpc/KespUnpack.h"
#include "rpc/RemoteJson.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

KespPort *pKespPort = nullptr;

// A request text goes into the log with at most this many characters: the
// platform decides how long a request is.
const int kLoggedRequestChars = 200;

// The setting callback handed to the link: runs on the link's threads and
// only passes the request on.
core::RpcResponse DeviceModifySettingCallBack(core::ModifyOptEnum type, const std::string &text)
{
    KespPort::getInstance()->receiveFromKesp(type, QString::fromUtf8(text.c_str(), int(text.size())));
    return emptyRpcResponse();
}

void stopKespTask()
{
    if (pKespPort)
        pKespPort->shutdown();
}

} // namespace

KespPort::KespPort()
    : QObject(nullptr)
    , mLink(new IceKespLib)
    , mPack(new KespPack)
    , mUnpack(new KespUnpack)
    , mZeroTimer(this)
    , mMsgNames({
          QStringLiteral("KespDisConnect"),
          QStringLiteral("KespEmMeasureState"),
          QStringLiteral("KespMeasureStateMsg"),
          QStringLiteral("KespCurData"),
          QStringLiteral("KespPreTrigData"),
          QStringLiteral("KespTrigTime"),
          QStringLiteral("KespArgsSetEnd"),
          QStringLiteral("KespMeasureLoadEnd"),
          QStringLiteral("KespGPS"),
          QStringLiteral("KespConfigParams"),
          QStringLiteral("KespBattery"),
          QStringLiteral("KespPowerSupplyMode"),
          QStringLiteral("KespZeroAdjustEnd"),
          QStringLiteral("KespIsSelected"),
          QStringLiteral("KespHearbeat"),
          QStringLiteral("KespEvent"),
      })
    , mOptNames({
          QStringLiteral("T836ZeroAdjust"),
          QStringLiteral("T836ConfigSetting"),
          QStringLiteral("T836StatusExchange"),
          QStringLiteral("T836IsSelect"),
          QStringLiteral("T836Hearbeat"),
          QStringLiteral("T836ManualTrigger"),
          QStringLiteral("T836TransmissionWithSelect"),
      })
{
    mZeroTimer.setSingleShot(true);
    qRegisterMetaType<core::ModifyOptEnum>("core::ModifyOptEnum");

    connect(mUnpack, &KespUnpack::sigArgsSetEnd, this, &KespPort::onArgsSetEnd);
    connect(&mZeroTimer, &QTimer::timeout, this, &KespPort::onZeroAdjustTimeout);
    connect(this, &KespPort::sigReceiveFromKesp, this, &KespPort::onReceiveFromKesp,
        Qt::QueuedConnection);
}

KespPort *KespPort::getInstance()
{
    // Made once, whichever thread asks first; it lives on the GUI thread.
    static KespPort *const port = [] {
        KespPort *made = new KespPort;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            made->moveToThread(app->thread());
            made->mPack->moveToThread(app->thread());
            made->mUnpack->moveToThread(app->thread());
        }
        pKespPort = made;
        // The connect task waits for seconds at a time: it must end before
        // the thread pool waits for its tasks at exit.
        qAddPostRoutine(stopKespTask);
        return made;
    }();
    return port;
}

bool KespPort::getKespZeroAdjust() const
{
    return mZeroAdjust.load();
}

// ---- switch and connect task -------------------------------------------------

void KespPort::setKespSwitch(bool on)
{
    {
        QMutexLocker lock(&mSwitchMutex);
        mKespSwitch.store(on);
    }
    wakeTask();
    if (on)
        startKesp();
    else
        onDisconnected();
}

bool KespPort::getKespSwitch() const
{
    QMutexLocker lock(&mSwitchMutex);
    return mKespSwitch.load();
}

void KespPort::startKesp()
{
    // Callers switch on only on a change; a task still running keeps going.
    // Once the program ends, nothing starts again.
    if (!mConnectFuture.isFinished() || mQuitting.load())
        return;
    emit sigKESPStateMsg(QStringLiteral("KESP..."));
    qInfo() << "startKesp";
    {
        std::lock_guard<std::mutex> lock(mWaitMutex);
        mTaskRunning = true;
    }
    const quint64 task = ++mTasksStarted;
    mCurrentTask = task;
    mConnectFuture = QtConcurrent::run(QThreadPool::globalInstance(), [this, task] {
        connectTask(task);
        std::lock_guard<std::mutex> lock(mWaitMutex);
        mTaskRunning = false;
        mWake.notify_all();
    });
}

bool KespPort::shutdown(QDeadlineTimer deadline)
{
    mQuitting.store(true);
    wakeTask();
    // An attempt under way may wait seconds for a platform that accepted the
    // connection and says nothing: closing the link ends it at once. Only
    // this thread lets go of the link, so it is used here without the
    // report lock (a report under way must not delay this).
    if (mLink)
        mLink->closeDevice();
    {
        std::unique_lock<std::mutex> lock(mWaitMutex);
        const auto ended = [this] { return !mTaskRunning; };
        if (deadline.isForever()) {
            mWake.wait(lock, ended);
        } else if (!mWake.wait_for(
                       lock, std::chrono::milliseconds(deadline.remainingTime()), ended)) {
            // The task still uses the link: it stays with it.
            qWarning() << "kesp: the connect task did not end in time";
            return false;
        }
    }
    mConnectFuture.waitForFinished();
    QMutexLocker lock(&mReportMutex);
    mLink.reset();
    return true;
}

void KespPort::wakeTask()
{
    // Taking the waits' mutex orders the flag change before the waiter's
    // next check, so no wake-up is lost between its check and its sleep.
    { std::lock_guard<std::mutex> lock(mWaitMutex); }
    mWake.notify_all();
}

bool KespPort::waitFor(int ms, const std::function<bool()> &stop)
{
    std::unique_lock<std::mutex> lock(mWaitMutex);
    return mWake.wait_for(lock, std::chrono::milliseconds(qMax(0, ms)),
        [this, &stop] { return mQuitting.load() || stop(); });
}

QString KespPort::checkEndpoint(const QString &ip, const QString &port)
{
    if (ip.isEmpty())
        return QString();
    // Either text goes into the link's proxy text, where a blank or a colon
    // would add options or endpoints of its own.
    static const QRegularExpression hostName(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    const QHostAddress address(ip);
    const bool isIpv6 = address.protocol() == QAbstractSocket::IPv6Protocol
        && ipv6.match(ip).hasMatch();
    if (!isIpv6 && !hostName.match(ip).hasMatch())
        return QStringLiteral("bad IP \"%1\"").arg(ip);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const int number = port.toInt();
    if (!digits.match(port).hasMatch() || number < 1 || number > 65535)
        return QStringLiteral("bad PORT \"%1\"").arg(port);
    return QString();
}

void KespPort::connectTask(quint64 task)
{
    QSettings ini(platform::path(QStringLiteral("/opt/korvanta/KESP.ini")), QSettings::IniFormat);
    const auto switchedOff = [this] { return !mKespSwitch.load(); };
    if (waitFor(mFirstWaitMs.load(), switchedOff))
        return;

    const QString ip = ini.value(QStringLiteral("IP")).toString();
    setConnState(false);
    qInfo() << "kesp ice init" << serialNumber() << ip << ini.value(QStringLiteral("PORT")).toString();
    for (;;) {
        // The file as it is now: the port (and serial number) are read again
        // for every attempt.
        ini.sync();
        const QString port = ini.value(QStringLiteral("PORT")).toString();
        const QString reason = checkEndpoint(ip, port);
        // An IPv6 address goes in quotes: its colons would split the proxy
        // text into endpoints.
        const QString host = ip.contains(QLatin1Char(':')) ? QLatin1Char('"') + ip + QLatin1Char('"') : ip;
        if (reason.isEmpty()
            && mLink->initDevice(serialNumber(), QStringLiteral("T836"), host, port,
                DeviceModifySettingCallBack))
            break;
        qInfo() << "kesp conn error" << reason;
        if (waitFor(mRetryWaitMs.load(), switchedOff))
            return;
    }
    if (switchedOff() || mQuitting.load())
        return;

    mHadLink.store(true);
    setConnState(true);
    qInfo() << "kesp conn success";
    while (getConnState()) {
        // A cleared flag means onDisconnected is already at work (it cleared
        // it): the task only ends, so no second disconnection is queued to
        // tear down the task that one starts.
        if (waitFor(mHeartbeatMs.load(), [this, switchedOff] { return !mConnected.load() || switchedOff(); }))
            return;
        int missed = 0;
        {
            QMutexLocker lock(&mHearbeatMutex);
            missed = mHearbeat;
        }
        if (missed > 1) {
            qInfo() << "kesp heartbeat lost";
            QMetaObject::invokeMethod(
                this, [this, task] { onHeartbeatLost(task); }, Qt::QueuedConnection);
            return;
        }
        sendToKesp(core::KespHearbeat, QVariant());
        QMutexLocker lock(&mHearbeatMutex);
        ++mHearbeat;
    }
}

void KespPort::onHeartbeatLost(quint64 task)
{
    // The word comes through the event queue: the switch may have gone off
    // (and on again) before it is read. Then the link it speaks of is gone
    // already, and a task started since must be neither torn down nor
    // waited for here: connecting, it would hold the GUI thread until it
    // ends.
    if (task != mCurrentTask)
        return;
    emit sigHeartbeatDisconn();
    onDisconnected();
}

void KespPort::onDisconnected()
{
    qInfo() << "onDisconnected"
            << "KESP Disconnected!!!!!!!";
    // Whatever the task of the current link does, this ends it.
    mCurrentTask = 0;
    setConnState(false);
    setIsSelected(false);
    setHearbeat(0);
    mConnectFuture.waitForFinished();
    // An attempt that was running may have succeeded meanwhile.
    setConnState(false);
    if (getKespSwitch()) {
        // The platform is taken for gone: what waits for it is counted and
        // logged now, and nothing more goes on that connection. (Switched
        // off, the platform keeps its connection and gets what was queued.)
        QMutexLocker lock(&mReportMutex);
        if (mLink)
            mLink->endLink();
    } else {
        mHadLink.store(false);
    }
    emit sigSelectState(false);
    emit sigKESPStateMsg(QString());
    if (getKespSwitch())
        startKesp();
}

// ---- guarded state ---------------------------------------------------------------

void KespPort::setConnState(bool connected)
{
    bool was = false;
    {
        QMutexLocker lock(&mStateMutex);
        was = mConnected.exchange(connected);
    }
    wakeTask();
    if (connected && !was) {
        // Told on the GUI thread, and only while it still holds: a link
        // dropped meanwhile has already cleared the status text.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (getConnState())
                    emit sigKESPStateMsg(QStringLiteral("KESP"));
            },
            Qt::QueuedConnection);
    }
}

bool KespPort::getConnState() const
{
    QMutexLocker lock(&mStateMutex);
    return mConnected.load();
}

void KespPort::setIsSelected(bool selected)
{
    QMutexLocker lock(&mSelectMutex);
    mSelected.store(selected);
}

bool KespPort::getIsSelected() const
{
    QMutexLocker lock(&mSelectMutex);
    return mSelected.load();
}

void KespPort::setIsSendData(bool onlyWhileSelected)
{
    QMutexLocker lock(&mSendMutex);
    mSendData = onlyWhileSelected;
}

bool KespPort::getIsSendData() const
{
    QMutexLocker lock(&mSendMutex);
    return mSendData;
}

void KespPort::setHearbeat(int count)
{
    QMutexLocker lock(&mHearbeatMutex);
    mHearbeat = count;
}

int KespPort::getHearbeat() const
{
    QMutexLocker lock(&mHearbeatMutex);
    return mHearbeat;
}

void KespPort::setIsAllowedSelected(bool allowed)
{
    mAllowed.store(allowed);
}

// ---- SD card -----------------------------------------------------------------------

void KespPort::setSDPercentage(double percentage)
{
    if (percentage == -1 || percentage == mSdPercentage)
        return;
    mSdPercentage = percentage;
    const bool full = percentage >= 90;
    if (full == mSdFull)
        return;
    mSdFull = full;
    sendToKesp(core::KespEvent, QJsonObject { { QStringLiteral("memory"), full } });
}

void KespPort::setSDState(bool present)
{
    if (present == mSdPresent)
        return;
    mSdPresent = present;
    if (!present) {
        mSdPercentage = -1;
        mSdFull = false;
    }
    sendToKesp(core::KespEvent, QJsonObject { { QStringLiteral("sdRemove"), !present } });
}

// ---- reports -------------------------------------------------------------------------

QString KespPort::msgName(core::KespMsgEnum msg)
{
    return getInstance()->mMsgNames.value(int(msg));
}

QByteArray KespPort::reportText(core::KespMsgEnum msg, const QVariant &value)
{
    const QString name = msgName(msg);
    QJsonObject obj;
    switch (msg) {
    case core::KespDisConnect:
    case core::KespArgsSetEnd:
    case core::KespMeasureLoadEnd:
    case core::KespHearbeat:
        return QByteArray();
    case core::KespEmMeasureState:
    case core::KespPowerSupplyMode:
    case core::KespZeroAdjustEnd:
    case core::KespIsSelected:
        obj.insert(name, value.toBool());
        break;
    case core::KespCurData:
    case core::KespPreTrigData:
    case core::KespConfigParams:
    case core::KespEvent: {
        // Written around the value's own text, not copied into an outer
        // object first: a sample is reported once per record, and this is
        // the same compact text.
        const QJsonObject member = value.userType() == qMetaTypeId<QJsonObject>()
            ? value.value<QJsonObject>()
            : QJsonObject::fromVariantMap(value.toMap());
        return "{\"" + name.toLatin1() + "\":"
            + QJsonDocument(member).toJson(QJsonDocument::Compact) + '}';
    }
    default:
        obj.insert(name, value.toString());
        break;
    }
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

bool KespPort::wouldSend() const
{
    return getKespSwitch() && getConnState() && (getIsSelected() || !getIsSendData());
}

void KespPort::sendToKesp(core::KespMsgEnum msg, const QVariant &value)
{
    // The snapshot of a granted selection is read from the controls on the
    // GUI thread before the report lock: the per-sample reports of the pool
    // threads never wait for it.
    const bool selectedNow = msg == core::KespIsSelected && value.toBool();
    const QJsonObject snap = selectedNow && wouldSend() ? snapshot() : QJsonObject();

    QMutexLocker lock(&mReportMutex);
    // Kept whether or not this report goes out: a later selection reports
    // them, and a pending zero adjustment must end even while the link is
    // down, or the channel control's next zero adjustment would be taken for
    // the platform's.
    if (msg == core::KespMeasureStateMsg)
        mTrigStateMsg = value.toString();
    else if (msg == core::KespTrigTime)
        mTrigTime = value.toString();
    else if (msg == core::KespZeroAdjustEnd)
        mZeroAdjust.store(false);

    if (msg != core::KespHearbeat && !wouldSend()) {
        // A platform that was reached and is being reached again misses
        // what the instrument goes on reporting meanwhile: the log tells
        // how much, with the next registration.
        if (mHadLink.load() && getKespSwitch() && !getConnState()
            && (getIsSelected() || !getIsSendData()) && mLink)
            mLink->reportMissed(msg);
        return;
    }

    QByteArray text;
    if (selectedNow) {
        const QJsonObject event { { QStringLiteral("memory"), mSdFull },
            { QStringLiteral("sdRemove"), !mSdPresent } };
        const QJsonObject obj { { msgName(msg), true },
            { QStringLiteral("KespEmMeasureState"), mTestState.load() },
            { QStringLiteral("KespConfigParams"), snap },
            { QStringLiteral("KespMeasureStateMsg"), mTrigStateMsg },
            { QStringLiteral("KespEvent"), event },
            { QStringLiteral("KespTrigTime"), mTrigTime } };
        text = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    } else {
        text = reportText(msg, value);
    }

    switch (msg) {
    case core::KespCurData:
    case core::KespPreTrigData:
    case core::KespConfigParams:
    case core::KespEvent:
        break;
    default:
        qInfo() << "sendToKesp" << msgName(msg);
        break;
    }
    if (mLink)
        mLink->serverReport(msg, std::string(text.constData(), size_t(text.size())));
}

void KespPort::onArgsSetEnd()
{
    // The snapshot reads every control: built only when it goes out.
    if (wouldSend())
        sendToKesp(core::KespConfigParams, snapshot());
    sendToKesp(core::KespArgsSetEnd, QVariant());
}

void KespPort::onZeroAdjustTimeout()
{
    if (mZeroAdjust.load())
        sendToKesp(core::KespZeroAdjustEnd, false);
}

QJsonObject KespPort::snapshot() const
{
    return mPack->getAllArgs();
}

QString KespPort::serialNumber() const
{
    return mPack->SerialNumber();
}

// ---- requests ------------------------------------------------------------------------

void KespPort::receiveFromKesp(core::ModifyOptEnum type, const QString &msg)
{
    if (mKespSwitch.load())
        emit sigReceiveFromKesp(type, msg);
}

bool KespPort::readsMember(core::ModifyOptEnum type, RemoteJson::Kind *kind)
{
    switch (type) {
    case core::T836ZeroAdjust:
        *kind = RemoteJson::Kind::Text;
        return true;
    case core::T836ConfigSetting:
        *kind = RemoteJson::Kind::Object;
        return true;
    case core::T836StatusExchange:
    case core::T836IsSelect:
    case core::T836TransmissionWithSelect:
        *kind = RemoteJson::Kind::Switch;
        return true;
    default: // the heartbeat and the manual trigger read no value
        return false;
    }
}

void KespPort::onReceiveFromKesp(core::ModifyOptEnum type, QString msg)
{
    const int kind = int(type);
    const bool known = kind >= 0 && kind < mOptNames.size();
    const QString name = known ? mOptNames.at(kind) : QString::number(kind);
    LogBudget::HeldLines note;
    if (mLog.take(&note)) {
        if (type == core::T836ConfigSetting)
            qInfo().noquote() << "onReceiveFromKesp"
                              << "ModifyOptEnum: " + name << note;
        else
            qInfo().noquote() << "onReceiveFromKesp"
                              << "ModifyOptEnum: " + name << "msg: " + msg.left(kLoggedRequestChars)
                              << note;
    }

    // A request that repeats a key never reaches Qt's parser (which would
    // keep the replaced value). A request whose text is refused, or whose
    // member is not of the kind it reads, is carried out on nothing: read as
    // an empty value it would stop a run, release a selection or set the
    // pre-trigger time to 0.
    QJsonDocument doc;
    QString refused;
    if (RemoteJson::parse(msg.toUtf8(), &doc, &refused) && !doc.isObject())
        refused = QStringLiteral("top level is not an object");
    const QJsonObject obj = doc.object();
    const QJsonValue value = obj.value(name);
    RemoteJson::Kind expected;
    const bool reads = readsMember(type, &expected);
    if (reads && refused.isEmpty() && value.isUndefined())
        refused = QStringLiteral("no member \"%1\"").arg(name);
    else if (reads && refused.isEmpty() && !RemoteJson::fits(value, expected))
        refused = QStringLiteral("%1 = %2 is %3")
                      .arg(name, ChannelJson::valueText(value),
                          QLatin1String(RemoteJson::mismatch(expected)));
    if (reads && !refused.isEmpty()) {
        if (mLog.take(&note))
            qWarning().noquote() << "onReceiveFromKesp request refused, nothing done:" << name
                                 << refused << note;
        // A settings document is answered as every one is: with the
        // snapshot, which shows the settings unchanged, and the end. A zero
        // adjustment is answered at once: the platform waits for its end.
        if (type == core::T836ConfigSetting)
            mUnpack->refuseData();
        else if (type == core::T836ZeroAdjust)
            sendToKesp(core::KespZeroAdjustEnd, false);
        return;
    }
    switch (type) {
    case core::T836ZeroAdjust: {
        const QString unitName = value.toString();
        // It would shift the values in the middle of the record, or of what
        // monitor mode shows: the page refuses it in both. A name of no
        // connected unit has nobody to answer; "Unit9" would even reach a
        // wireless unit.
        const bool running = mTestState.load();
        const char *refusal = running ? "a run is active"
            : mUnpack->unitsLocked()  ? "monitor mode is active"
            : !mPack->unitConnected(unitName) ? "no such unit is connected"
                                               : nullptr;
        if (refusal) {
            qWarning().noquote() << "zero adjustment of" << ChannelJson::valueText(value)
                                 << "refused:" << refusal;
            sendToKesp(core::KespZeroAdjustEnd, false);
            break;
        }
        mZeroAdjust.store(true);
        ControlProtocol::getInstance()->zeroAdjust(ModelBase::unitNameToId(unitName));
        mZeroTimer.start(mZeroAdjustMs);
        break;
    }
    case core::T836ConfigSetting:
        // The applier announces its end with sigArgsSetEnd, answered by
        // onArgsSetEnd.
        mUnpack->unpackData(QString::fromUtf8(
            QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)));
        break;
    case core::T836StatusExchange: {
        // Compared with the state the unit control last set at a real start
        // or stop, and not stored here: a start the unit control refused
        // must not make the next start request look like no change.
        const bool start = RemoteJson::switchOf(value);
        if (start != mTestState.load())
            emit sigTestState(start);
        break;
    }
    case core::T836IsSelect:
        if (RemoteJson::switchOf(value)) {
            setIsSelected(mAllowed.load());
            const bool selected = getIsSelected();
            if (selected)
                emit sigSelectState(true);
            sendToKesp(core::KespIsSelected, selected);
        } else {
            setIsSelected(false);
            emit sigSelectState(false);
        }
        break;
    case core::T836Hearbeat:
        setHearbeat(0);
        break;
    case core::T836ManualTrigger:
        emit sigManualTrigger();
        break;
    case core::T836TransmissionWithSelect:
        setIsSendData(RemoteJson::switchOf(value));
        break;
    default:
        if (mLog.take(&note))
            qWarning() << "onReceiveFromKesp"
                       << "kesp type error" << note;
        break;
    }
}
