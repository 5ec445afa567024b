#include "rpc/KespPort.h"

#include "rpc/KespPack.h"
#include "rpc/KespUnpack.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutexLocker>

namespace {

// Index = KespMsgEnum value.
const QStringList kReportNames = {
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
};

} // namespace

KespPort::KespPort()
    : QObject(nullptr)
    , mPack(new KespPack(this))
    , mUnpack(new KespUnpack(this))
{
}

KespPort *KespPort::getInstance()
{
    // Made once, whichever thread asks first; it lives on the GUI thread.
    static KespPort *const port = [] {
        KespPort *made = new KespPort;
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return port;
}

bool KespPort::getKespZeroAdjust() const
{
    return mZeroAdjust.load();
}

void KespPort::setKespSwitch(bool on)
{
    QMutexLocker lock(&mLinkMutex);
    mKespSwitch = on;
}

bool KespPort::getKespSwitch() const
{
    QMutexLocker lock(&mLinkMutex);
    return mKespSwitch;
}

void KespPort::setIsAllowedSelected(bool allowed)
{
    QMutexLocker lock(&mLinkMutex);
    mIsAllowedSelected = allowed;
}

bool KespPort::getIsAllowedSelected() const
{
    QMutexLocker lock(&mLinkMutex);
    return mIsAllowedSelected;
}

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

QString KespPort::msgName(core::KespMsgEnum msg)
{
    return kReportNames.value(int(msg));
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
    case core::KespEvent:
        obj.insert(name, value.userType() == qMetaTypeId<QJsonObject>()
                ? value.value<QJsonObject>()
                : QJsonObject::fromVariantMap(value.toMap()));
        break;
    default:
        obj.insert(name, value.toString());
        break;
    }
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

void KespPort::sendToKesp(core::KespMsgEnum msg, const QVariant &value)
{
    QMutexLocker lock(&mReportMutex);
    if (msg == core::KespZeroAdjustEnd)
        mZeroAdjust.store(false);
    const QByteArray text = reportText(msg, value);
    switch (msg) {
    case core::KespCurData:
    case core::KespPreTrigData:
    case core::KespConfigParams:
    case core::KespEvent:
        break;
    default:
        qInfo().noquote() << "sendToKesp" << msgName(msg) << QString::fromUtf8(text);
        break;
    }
    // The link to the platform does not exist yet in this port: a report
    // goes no further than the log line above.
}
