#include "model/ChannelModel.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "protocol/ControlProtocol.h"
#include "view/PromptWin.h"

#include <QDebug>
#include <QJsonValue>
#include <QMutexLocker>
#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>

#include <cmath>
#include <limits>

namespace {

constexpr quint8 kVoltage = 0;
constexpr quint8 kTc = 1;
constexpr quint8 kRtd = 2;
constexpr quint8 kHumidity = 3;
constexpr quint8 kResistance = 4;
constexpr quint8 kCount = 5;
constexpr quint8 kRevSpd = 6;
constexpr quint8 kLogic = 7;

const QString kGeneral = QStringLiteral("GENERAL_ARGS");

const char *boolText(bool b)
{
    return b ? "true" : "false";
}

// The last holder of a card or wireless module destroys it. The module is a
// QObject of the GUI thread, so a pool task that lets go last hands the
// deletion to the GUI thread's event loop.
void releaseUnit(UnitBase *unit)
{
    if (!unit)
        return;
    if (unit->thread() == QThread::currentThread())
        delete unit;
    else
        unit->deleteLater();
}

void keepUnit(UnitBase *)
{
}

// Cards sit in the slots 1 to 4, wireless units in 5 to 11.
bool isValidConnection(quint16 unitId, quint16 boardType)
{
    if (unitId >= 1 && unitId <= 4)
        return boardType == 0 || boardType == 2;
    if (unitId >= 5 && unitId <= 11)
        return boardType == 1;
    return false;
}

// ---- values from the screens and the PC and server links ----

QVariant plainValue(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QJsonValue>())
        return value.value<QJsonValue>().toVariant();
    return value;
}

bool isNumberType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isTextType(int type)
{
    return type == QMetaType::QString || type == QMetaType::QByteArray;
}

// A finite number given as a number, a bool or a number text.
bool toNumber(const QVariant &value, double *out)
{
    const QVariant v = plainValue(value);
    bool ok = false;
    double d = 0;
    if (isNumberType(v.userType()) || v.userType() == QMetaType::Bool)
        d = v.toDouble(&ok);
    else if (isTextType(v.userType()))
        d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

// A whole number within [low, high].
bool toWhole(const QVariant &value, double low, double high, int *out)
{
    double d = 0;
    if (!toNumber(value, &d) || d != std::trunc(d) || d < low || d > high)
        return false;
    *out = int(d);
    return true;
}

bool toFlag(const QVariant &value, bool *out)
{
    const QVariant v = plainValue(value);
    if (v.userType() == QMetaType::Bool) {
        *out = v.toBool();
        return true;
    }
    if (isTextType(v.userType())) {
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            *out = true;
            return true;
        }
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            *out = false;
            return true;
        }
    }
    double d = 0;
    if (!toNumber(v, &d))
        return false;
    *out = d != 0;
    return true;
}

bool toColour(const QVariant &value, QColor *out)
{
    const QVariant v = plainValue(value);
    QColor colour;
    if (v.userType() == QMetaType::QColor)
        colour = v.value<QColor>();
    else if (isTextType(v.userType()))
        colour.setNamedColor(v.toString().trimmed());
    if (!colour.isValid())
        return false;
    *out = colour;
    return true;
}

bool toText(const QVariant &value, QString *out)
{
    const QVariant v = plainValue(value);
    if (!isTextType(v.userType()))
        return false;
    *out = v.toString();
    return true;
}

// The settings record's range of the channel's current input type, when the
// channel has that record and the type has a range.
bool currentRange(const ChMessage &ch, double *range)
{
    const double *r = nullptr;
    switch (ch.inputType) {
    case kVoltage:
        r = ch.voltage ? &ch.voltage->range : nullptr;
        break;
    case kTc:
        r = ch.tc ? &ch.tc->range : nullptr;
        break;
    case kRtd:
        r = ch.rtd ? &ch.rtd->range : nullptr;
        break;
    case kHumidity:
        r = ch.humidity ? &ch.humidity->range : nullptr;
        break;
    case kResistance:
        r = ch.resistance ? &ch.resistance->range : nullptr;
        break;
    case kCount:
        r = ch.count ? &ch.count->range : nullptr;
        break;
    case kRevSpd:
        r = ch.revSpd ? &ch.revSpd->range : nullptr;
        break;
    default:
        break;
    }
    if (r)
        *range = *r;
    return r != nullptr;
}

bool hasRecordOf(const ChMessage &ch, int inputType)
{
    switch (inputType) {
    case kVoltage:
        return bool(ch.voltage);
    case kTc:
        return bool(ch.tc);
    case kRtd:
        return bool(ch.rtd);
    case kHumidity:
        return bool(ch.humidity);
    case kResistance:
        return bool(ch.resistance);
    case kCount:
        return bool(ch.count);
    case kRevSpd:
        return bool(ch.revSpd);
    case kLogic:
        return bool(ch.logic);
    default:
        return false;
    }
}

void showUpdateRatePrompt()
{
    PromptWin::instance(PROMPT_UPDATE_RATE_TOO_FAST, true, false)->show();
}

} // namespace

// ---- construction ---------------------------------------------------------

struct ChannelModel::LookupAnchor
{
    explicit LookupAnchor(ChannelModel *owner)
        : registry(owner)
    {
    }
    // Held around each lookup, so that the registry cannot go during one.
    QMutex mutex;
    ChannelModel *registry;
};

ChannelModel::ChannelModel(QObject *parent)
    : ModelBase(QStringLiteral("config/channel.conf"), parent)
    , mPulseModule(nullptr)
    , mWaveModule(nullptr)
    , mPulseRef(&mPulseModule, keepUnit)
    , mWaveRef(&mWaveModule, keepUnit)
    , mLookupAnchor(std::make_shared<LookupAnchor>(this))
{
    {
        // No channel is live or open before the units below are entered.
        QWriteLocker lock(&gChListsLock);
        gChannels.clear();
        gChOpens.clear();
    }
    readFile();
    ControlProtocol::getInstance()->setChModel(this);

    mPulseModule.setFilePath(QStringLiteral("config/pulse.conf"));
    mPulseModule.loadAllArgs();
    {
        QMutexLocker lock(&mRegistryMutex);
        mUnitBoardType.insert(0, 4);
        mAllUnitName.append(QStringLiteral("Pulse"));
    }
    mPulseModule.setRecordInterval(mRecordInterval);
    updataChannel(mPulseModule);

    mWaveModule.setFilePath(QStringLiteral("config/WaveMath.conf"));
    mWaveModule.loadAllArgs();
    mWaveModule.setRecordInterval(mRecordInterval);
    {
        QMutexLocker lock(&mRegistryMutex);
        mUnitBoardType.insert(12, 5);
    }
    updataChannel(mWaveModule);
}

ChannelModel::~ChannelModel()
{
    {
        // A lookup running on another thread ends first; every later one
        // finds no registry.
        QMutexLocker lock(&mLookupAnchor->mutex);
        mLookupAnchor->registry = nullptr;
    }
    // Modules still held by someone stay alive until their last holder lets
    // go; the others are destroyed below, outside the lock.
    QMap<quint16, QSharedPointer<M4180Module>> cards;
    QMap<quint16, QSharedPointer<M5180Module>> wireless;
    QMap<quint16, QSharedPointer<M4181Module>> smallCards;
    QMutexLocker lock(&mRegistryMutex);
    mUnitBoardType.clear();
    cards.swap(mM4180Modules);
    wireless.swap(mM5180Modules);
    smallCards.swap(mM4181Modules);
    mAllUnitName.clear();
    lock.unlock();
}

// ---- lookup ---------------------------------------------------------------

UnitLookup unitLookupOf(ChannelModel *registry)
{
    if (!registry)
        return [](int) { return QSharedPointer<UnitBase>(); };
    return [anchor = registry->mLookupAnchor](int unitId) {
        if (unitId < 0 || unitId > 0xFFFF)
            return QSharedPointer<UnitBase>();
        QMutexLocker lock(&anchor->mutex);
        return anchor->registry ? anchor->registry->modualMessage(quint16(unitId))
                                : QSharedPointer<UnitBase>();
    };
}

QSharedPointer<UnitBase> ChannelModel::modualMessage(quint16 unitId)
{
    QMutexLocker lock(&mRegistryMutex);
    const auto type = mUnitBoardType.constFind(unitId);
    if (type == mUnitBoardType.constEnd())
        return {};
    switch (type.value()) {
    case 0:
        return mM4180Modules.value(unitId);
    case 1:
        return mM5180Modules.value(unitId);
    case 2:
        return mM4181Modules.value(unitId);
    case 4:
        return mPulseRef;
    case 5:
        return mWaveRef;
    default:
        return {};
    }
}

QStringList ChannelModel::allUnitName() const
{
    QMutexLocker lock(&mRegistryMutex);
    return mAllUnitName;
}

QStringList ChannelModel::getAllUnitName() const
{
    return allUnitName();
}

// ---- unit connections -----------------------------------------------------

void ChannelModel::onUnitConnChange(quint16 boardId, quint16 boardType, bool connState)
{
    qInfo() << "onUnitConnChange" << boardId << boardType << boolText(connState);
    if (boardId < 1 || boardId > 11)
        return;
    if (connState)
        unitConnected(boardId, boardType);
    else
        unitDisconnected(boardId, boardType);
}

void ChannelModel::unitConnected(quint16 boardId, quint16 boardType)
{
    if (!isValidConnection(boardId, boardType)) {
        qWarning() << "onUnitConnChange: board type" << boardType << "cannot be unit" << boardId
                   << "; ignored";
        return;
    }
    int liveType = -1;
    {
        QMutexLocker lock(&mRegistryMutex);
        if (mUnitBoardType.contains(boardId))
            liveType = mUnitBoardType.value(boardId);
    }
    if (liveType == boardType) {
        qWarning() << "onUnitConnChange: unit" << boardId << "is already connected; ignored";
        return;
    }
    if (liveType >= 0) {
        // Another kind of unit took the slot before the old one was seen to
        // go: drop the old one first.
        qWarning() << "onUnitConnChange: unit" << boardId << "changed from board type" << liveType
                   << "to" << boardType;
        unitDisconnected(boardId, quint16(liveType));
    }

    const QString name = ModelBase::unitIdToUnitName(boardId);
    const QString file = QStringLiteral("config/%1.conf").arg(name);
    QSharedPointer<UnitBase> unit;
    auto enter = [&](auto module, auto &map) {
        module->setFilePath(file);
        module->setRecordInterval(mRecordInterval);
        QMutexLocker lock(&mRegistryMutex);
        mUnitBoardType.insert(boardId, boardType);
        mAllUnitName.append(name);
        map.insert(boardId, module);
        unit = module;
    };
    switch (boardType) {
    case 0:
        enter(QSharedPointer<M4180Module>(new M4180Module(boardId), releaseUnit), mM4180Modules);
        break;
    case 1:
        enter(QSharedPointer<M5180Module>(new M5180Module(boardId), releaseUnit), mM5180Modules);
        break;
    default:
        enter(QSharedPointer<M4181Module>(new M4181Module(boardId), releaseUnit), mM4181Modules);
        break;
    }
    updataChannel(*unit);

    const QJsonObject stored = json;
    const QJsonValue storedType = stored.value(name);
    if (storedType.isDouble() && storedType.toDouble() == boardType) {
        // The stored settings belong to this kind of module.
        unit->loadAllArgs();
        emit sigUnitSampleLabel(boardId);
        for (const QString &chName : unit->channelName()) {
            if (stored.value(chName) == QJsonValue(true))
                listValChange(name, chName, QStringLiteral("switch"), true, true);
        }
    } else {
        unit->clearFile();
    }

    QStringList units;
    {
        QMutexLocker lock(&mRegistryMutex);
        setLevel1<int>(name, boardType, true);
        ModelBase::unitSort(mAllUnitName);
        units = mAllUnitName;
    }
    emit sigUnitNumChange(units, name);
    emit sigUnitChange(name, true);
}

void ChannelModel::unitDisconnected(quint16 boardId, quint16 boardType)
{
    int liveType = -1;
    {
        QMutexLocker lock(&mRegistryMutex);
        if (mUnitBoardType.contains(boardId))
            liveType = mUnitBoardType.value(boardId);
    }
    if (liveType < 0) {
        qWarning() << "onUnitConnChange: unit" << boardId << "is not connected; ignored";
        return;
    }
    if (liveType != boardType) {
        // The live module decides which map it sits in, so that it cannot
        // stay behind.
        qWarning() << "onUnitConnChange: unit" << boardId << "has board type" << liveType << "not"
                   << boardType;
    }
    const QString name = ModelBase::unitIdToUnitName(boardId);

    QSharedPointer<UnitBase> unit = modualMessage(boardId);
    if (unit)
        delChannel(*unit);
    {
        QMutexLocker lock(&mRegistryMutex);
        mM4180Modules.remove(boardId);
        mM5180Modules.remove(boardId);
        mM4181Modules.remove(boardId);
    }
    // Destroyed here unless a task still holds it; then its last holder
    // does it.
    unit.reset();

    QStringList units;
    {
        QMutexLocker lock(&mRegistryMutex);
        mAllUnitName.removeOne(name);
        units = mAllUnitName;
    }
    emit sigUnitNumChange(units, QString());
    {
        QMutexLocker lock(&mRegistryMutex);
        mUnitBoardType.remove(boardId);
    }
    emit sigUnitChange(name, false);
}

void ChannelModel::updataChannel(const UnitBase &unit)
{
    const QStringList names = unit.channelName();
    QWriteLocker lock(&gChListsLock);
    for (const QString &chName : names)
        gChannels.insert(chName, false);
}

void ChannelModel::delChannel(const UnitBase &unit)
{
    for (const QString &chName : unit.channelName()) {
        bool wasOpen = false;
        {
            QWriteLocker lock(&gChListsLock);
            wasOpen = gChOpens.removeAll(chName) > 0;
        }
        if (wasOpen)
            emit sigSwitchChName(chName, false);
        QWriteLocker lock(&gChListsLock);
        gChannels.remove(chName);
    }
}

// ---- switching and display range ------------------------------------------

void ChannelModel::setChSwitch(QString chName, bool state)
{
    qInfo() << "setChSwitch" << chName << boolText(state);
    const int unitId = ModelBase::chNameToUnitId(chName);
    const QSharedPointer<UnitBase> unit
        = unitId >= 0 ? modualMessage(quint16(unitId)) : QSharedPointer<UnitBase>();
    if (!unit) {
        qWarning() << "error: unitBase is null!!!";
        return;
    }
    ChMessage *ch = unit->channelMessage(chName);
    if (!ch) {
        qWarning() << "error: chMessage is null!!!";
        return;
    }

    {
        QWriteLocker lock(&gChListsLock);
        gChannels.insert(chName, state);
    }
    setLevel1<bool>(chName, state, true);

    const int n = ModelBase::chNameToId(chName);
    const quint32 bit = (n >= 1 && n <= 32) ? (quint32(1) << (n - 1)) : 0;
    if (state) {
        bool added = false;
        {
            UnitWriteLocker unitLock(unit.data());
            unit->mChSwitchMask |= bit;
        }
        {
            QWriteLocker lock(&gChListsLock);
            if (!gChOpens.contains(chName)) {
                gChOpens.append(chName);
                ModelBase::chSort(gChOpens);
                added = true;
            }
        }
        if (!added)
            return;
        QColor colour;
        {
            UnitWriteLocker unitLock(unit.data());
            ++unit->mOpenChCount;
            if (ch->stateId == 1)
                ch->stateId = 2;
            colour = ch->color;
        }
        emit sigSwitchChName(chName, true);
        yRange(unitId, chName);
        emit sigChColor(chName, colour);
    } else {
        bool removed = false;
        {
            UnitWriteLocker unitLock(unit.data());
            unit->mChSwitchMask &= ~bit;
        }
        {
            QWriteLocker lock(&gChListsLock);
            removed = gChOpens.removeAll(chName) > 0;
        }
        if (!removed)
            return;
        {
            UnitWriteLocker unitLock(unit.data());
            --unit->mOpenChCount;
            ch->stateId = 1;
        }
        emit sigSwitchChName(chName, false);
    }
    qInfo() << "setChSwitch"
            << "end";
}

void ChannelModel::yRange(int unitId, QString chName)
{
    QMutexLocker rangeLock(&mYRangeMutex);
    {
        QReadLocker lock(&gChListsLock);
        const auto it = gChannels.constFind(chName);
        if (it != gChannels.constEnd() && !it.value())
            return;
    }
    if (unitId < 0)
        return;
    const QSharedPointer<UnitBase> unit = modualMessage(quint16(unitId));
    if (!unit)
        return;

    double lower = 0;
    double upper = 0;
    {
        UnitReadLocker lock(unit.data());
        const ChMessage *ch = unit->channelMessage(chName);
        if (!ch)
            return;
        if (unitId == 12) {
            if (!ch->waveArgs)
                return;
            lower = ch->waveArgs->lower;
            upper = ch->waveArgs->upper;
        } else {
            const DisplayArg *d = unit->getDisplayOfInput(chName, -1);
            double range = 0;
            if (d && d->displayType != 0) {
                lower = d->lower;
                upper = d->upper;
            } else if (d && ch->inputType != kCount && currentRange(*ch, &range)) {
                double zoom = d->zoom;
                if (!(zoom > 0) || !std::isfinite(zoom)) {
                    // A zoom read from a damaged file would give an endless scale.
                    qWarning() << "yRange:" << chName << "has zoom" << zoom << "; 1 used";
                    zoom = 1;
                }
                const double half = range * 0.5 / zoom;
                const double offset = (0.5 - d->zeroPos) * 2 * half;
                lower = offset - half;
                upper = offset + half;
            }
        }
    }
    emit sigYRange(chName, lower, upper);
}

DisplayArg *ChannelModel::getDisplayOfInput(quint16 unitId, QString chName)
{
    const QSharedPointer<UnitBase> unit = modualMessage(unitId);
    return unit ? unit->getDisplayOfInput(chName, -1) : nullptr;
}

void ChannelModel::setRecordInterval(double seconds)
{
    mRecordInterval = seconds;
    for (const QString &name : allUnitName()) {
        if (const QSharedPointer<UnitBase> unit = modualMessage(ModelBase::unitNameToId(name)))
            unit->setRecordInterval(seconds);
    }
    mWaveModule.setRecordInterval(seconds);
    mPulseModule.setRecordInterval(seconds);
}

// ---- start-up and reset ---------------------------------------------------

void ChannelModel::initPulseAndWaveOper()
{
    const QJsonObject stored = json;
    if (const QSharedPointer<UnitBase> pulse = modualMessage(0)) {
        for (const QString &chName : pulse->channelName()) {
            if (stored.value(chName) == QJsonValue(true))
                listValChange(
                    QStringLiteral("Pulse"), chName, QStringLiteral("switch"), true, true);
        }
    }
    if (const QSharedPointer<UnitBase> wave = modualMessage(12)) {
        for (const QString &chName : wave->channelName()) {
            if (stored.value(chName) == QJsonValue(true))
                emit sigInitWaveOperChSwitch(chName, QStringLiteral("Switch"), true);
        }
    }
    emit sigUnitChange(QStringLiteral("Pulse"), true);
    for (int slot = 0; slot < 7; ++slot) {
        const QJsonObject record = ControlProtocol::getInstance()->getWirelessUnitMsg(slot);
        if (!record.isEmpty())
            emit sigAddRemote(record, true);
    }
}

void ChannelModel::initProperty()
{
    QList<quint16> ids;
    {
        QMutexLocker lock(&mRegistryMutex);
        ids = mUnitBoardType.keys();
    }
    for (quint16 id : qAsConst(ids)) {
        if (const QSharedPointer<UnitBase> unit = modualMessage(id))
            unit->initChArgs();
    }
    const QStringList open = gChOpens;
    for (const QString &chName : open) {
        listValChange(
            ModelBase::chNameToUnitName(chName), chName, QStringLiteral("switch"), false, true);
    }
}

// ---- channel field changes ------------------------------------------------

QPair<QMap<QString, double>, QStringList> ChannelModel::rangeMapAndList(quint16 inputType, quint16)
{
    switch (inputType) {
    case kVoltage:
        return { RANGE_VOLTAGE1, RANGE_VOLTAGE1_LABEL };
    case kTc:
    case kRtd:
        return { RANGE_TC_AND_RTD, RANGE_TC_AND_RTD_LABEL };
    case kHumidity:
        return { RANGE_HUMIDITY, RANGE_HUMIDITY.keys() };
    case kResistance:
        return { RANGE_RES, RANGE_RES_LABEL };
    case kCount:
        return { RANGE_COUNT, RANGE_COUNT.keys() };
    case kRevSpd:
        return { RANGE_REV_SPD, RANGE_REV_SPD_LABEL };
    default:
        return {};
    }
}

void ChannelModel::listValChange(
    QString unitName, QString chName, QString fieldName, QVariant val, bool isSave)
{
    const quint16 unitId = ModelBase::unitNameToId(unitName);
    // Held for the whole change: the unit stays valid even if it goes meanwhile.
    const QSharedPointer<UnitBase> unit = modualMessage(unitId);
    ChMessage *ch = unit ? unit->channelMessage(chName) : nullptr;
    if (!ch) {
        qWarning() << "listValChange:" << (unit ? "no channel" : "no unit") << unitName << chName
                   << fieldName << "; ignored";
        return;
    }
    const bool isOn = gChannels.value(chName, false);

    bool refused = false;
    auto refuse = [&](const char *why) {
        qWarning() << "listValChange: refused" << unitName << chName << fieldName << val << why;
        refused = true;
    };
    // The display record of the current input type must exist for the
    // display fields.
    DisplayArg *display = unit->getDisplayOfInput(chName, -1);
    int i = 0;
    bool flag = false;
    double d = 0;
    QString text;

    switch (LIST_FIELD.value(fieldName, -1)) {
    case 1: // switch
        if (!toFlag(val, &flag)) {
            refuse("(not a switch state)");
            return;
        }
        setChSwitch(chName, flag);
        return;
    case 2: { // color
        QColor colour;
        if (!toColour(val, &colour)) {
            refuse("(not a colour)");
            break;
        }
        if (isSave && colour == ch->color)
            return;
        {
            UnitWriteLocker lock(unit.data());
            ch->color = colour;
        }
        if (isOn)
            emit sigChColor(chName, colour);
        break;
    }
    case 3: // input
    case 14: // function: the pulse screens' name of the input type
        if (!toText(val, &text) || !unit->inputArgs().contains(text)) {
            refuse("(input type not offered)");
            break;
        }
        if (text == QLatin1String("Tc") && unit->mBurnOut && unit->mSampleInterval <= 0.01) {
            showUpdateRatePrompt();
            break;
        }
        {
            UnitWriteLocker lock(unit.data());
            ch->inputType = quint8(INPUT_TYPE.value(text, 0));
        }
        inputChange(unitId, chName);
        break;
    case 4: { // type
        const QStringList *types = ch->inputType == kTc ? &TYPE_TC_LABEL
            : ch->inputType == kRtd                     ? &TYPE_RTD_LABEL
                                                        : nullptr;
        if (types && (!toText(val, &text) || !types->contains(text))) {
            refuse("(sensor type not offered)");
            break;
        }
        if (!types)
            text = plainValue(val).toString();
        setTypeToModual(unitId, chName, text);
        break;
    }
    case 5: { // range: an index into the screens' list of the current type
        const auto table = rangeMapAndList(ch->inputType, unitId);
        double current = 0;
        if (!currentRange(*ch, &current) || !toWhole(val, 0, table.second.size() - 1, &i)) {
            refuse("(no such range)");
            break;
        }
        setRangeToModual(unitId, chName, table.first.value(table.second.at(i), 0));
        break;
    }
    case 6: // burnOut
        if (!toFlag(val, &flag)) {
            refuse("(not a switch state)");
            break;
        }
        setBurnOutToModual(unitId, chName, flag);
        emit sigListBurnOut(unitId);
        break;
    case 7: // rjc
        if (!ch->tc || !toWhole(val, 0, 255, &i)) {
            refuse("(no thermocouple record or not a choice)");
            break;
        }
        setRJCToModual(unitId, chName, quint8(i));
        break;
    case 8: // wiringMethod
        if (!ch->rtd || !toWhole(val, 0, 255, &i)) {
            refuse("(no RTD record or not a choice)");
            break;
        }
        setWiringMethodToModual(unitId, chName, quint8(i));
        break;
    case 9: // displayType
        if (!display || !toWhole(val, 0, 255, &i)) {
            refuse("(no display record or not a choice)");
            break;
        }
        setDisplayTypeToModual(unitId, chName, quint8(i));
        break;
    case 10: // zoom: an index into ZOOM_MULTIPLE_LABEL
        if (!display || !toWhole(val, 0, ZOOM_MULTIPLE_LABEL.size() - 1, &i)) {
            refuse("(no display record or no such zoom)");
            break;
        }
        setZoomToModual(unitId, chName, ZOOM_MULTIPLE.value(ZOOM_MULTIPLE_LABEL.at(i), 0));
        break;
    case 11: // zeroPosition, in percent
        if (!display || !toNumber(val, &d)) {
            refuse("(no display record or not a number)");
            break;
        }
        setZeroPosToModual(unitId, chName, d / 100);
        break;
    case 12: // upper
    case 13: // lower
        if (!display || !toNumber(val, &d)) {
            refuse("(no display record or not a number)");
            break;
        }
        if (fieldName == QLatin1String("upper"))
            setUpperLimitTypeToModual(unitId, chName, d);
        else
            setLowerLimitTypeToModual(unitId, chName, d);
        break;
    case 15: // input1
        if (ch->inputType == kCount || ch->inputType == kLogic) {
            if (!hasRecordOf(*ch, ch->inputType) || !toWhole(val, 0, 255, &i)) {
                refuse("(no record or not a choice)");
                break;
            }
            if (ch->inputType == kCount)
                setCountMethodToModual(unitId, chName, quint8(i));
            else
                setThresholdToModual(unitId, chName, quint8(i));
        } else if (ch->inputType == kRevSpd) {
            if (!ch->revSpd || !toWhole(val, 0, 65535, &i)) {
                refuse("(no record or not a pulse count)");
                break;
            }
            setPulseCountToModual(unitId, chName, quint16(i));
        }
        break;
    case 16: // input2
        if (ch->inputType == kCount || ch->inputType == kRevSpd) {
            if (!hasRecordOf(*ch, ch->inputType) || !toWhole(val, 0, 255, &i)) {
                refuse("(no record or not a choice)");
                break;
            }
            setSlopeToModual(unitId, chName, quint8(i));
        }
        break;
    case 17: // input3
        if (ch->inputType == kCount || ch->inputType == kRevSpd || ch->inputType == kLogic) {
            if (!hasRecordOf(*ch, ch->inputType) || !toWhole(val, 0, 255, &i)) {
                refuse("(no record or not a choice)");
                break;
            }
            setThresholdToModual(unitId, chName, quint8(i));
        }
        break;
    case 18: // filter
        if (ch->inputType == kCount || ch->inputType == kRevSpd || ch->inputType == kLogic) {
            if (!hasRecordOf(*ch, ch->inputType) || !toFlag(val, &flag)) {
                refuse("(no record or not a switch state)");
                break;
            }
            setFilterToModual(unitId, chName, flag);
        }
        break;
    case 19: // timing
        if (ch->inputType == kCount) {
            if (!ch->count || !toFlag(val, &flag)) {
                refuse("(no record or not a switch state)");
                break;
            }
            setTimingToModual(unitId, chName, flag ? 1 : 0);
        } else if (ch->inputType == kRevSpd) {
            if (!ch->revSpd || !toWhole(val, 0, 255, &i)) {
                refuse("(no record or not a choice)");
                break;
            }
            setSmoothingToModual(unitId, chName, quint8(i));
        }
        break;
    case 20: // reset
        if (!ch->count || !toFlag(val, &flag)) {
            refuse("(no count record or not a switch state)");
            break;
        }
        setResetToModual(unitId, chName, flag);
        break;
    default: // "chName", "unit" and unknown keys change nothing
        break;
    }

    // A refused change also re-sends the rows, so that the screens fall back
    // to the stored value.
    emitRows(unitId, chName);
    if (refused || !isSave)
        return;
    saveChannel(*unit, chName);
    qDebug() << "listValChange end ";
}

void ChannelModel::emitRows(quint16 unitId, const QString &chName)
{
    if (const QSharedPointer<UnitBase> unit = modualMessage(unitId))
        emit sigOnlyInputData(unit->rowInputArgs(chName));
    if (const QSharedPointer<UnitBase> unit = modualMessage(unitId))
        emit sigOnlyDisplayData(unit->rowDisplayArgs(chName));
}

void ChannelModel::saveChannel(UnitBase &unit, const QString &chName)
{
    const QJsonObject channel = unit.saveArgs(chName);
    QJsonObject trigger;
    unit.allTrigArgs(chName, trigger);
    const QJsonObject alarms = unit.alarmSetupData(chName);
    {
        UnitWriteLocker lock(&unit);
        unit.setLevel1<QJsonObject>(chName + QStringLiteral("_CH_ARGS"), channel, false);
        unit.setLevel1<QJsonObject>(chName + QStringLiteral("_TRIG_ARGS"), trigger, false);
        unit.setLevel1<QJsonObject>(chName + QStringLiteral("_ALAEM_ARGS"), alarms, false);
    }
    unit.setLevel1<QJsonObject>(kGeneral, unit.saveGeneralArgs(), true);
}

void ChannelModel::inputChange(int unitId, QString chName)
{
    if (unitId < 0)
        return;
    const QSharedPointer<UnitBase> unit = modualMessage(quint16(unitId));
    ChMessage *ch = unit ? unit->channelMessage(chName) : nullptr;
    if (!ch)
        return;
    double range = 0;
    DisplayArg *display = unit->getDisplayOfInput(chName, -1);
    if (currentRange(*ch, &range) && display && ch->trigger) {
        const QString label = rangeMapAndList(ch->inputType, quint16(unitId)).first.key(range);
        UnitWriteLocker lock(unit.data());
        TriggerArg &t = *ch->trigger;
        switch (ch->inputType) {
        case kVoltage:
            t.upperLimit = range * 1.5;
            t.lowerLimit = -(range * 1.5);
            display->decimalsPlace = RANGE_VOLTAGE_DEC.value(label, 0);
            display->units
                = label.endsWith(QLatin1String("mV")) ? QStringLiteral("mV") : QStringLiteral("V");
            break;
        case kTc:
        case kRtd:
            t.upperLimit = range * 1.5;
            t.lowerLimit = -(range * 1.5);
            display->decimalsPlace = RANGE_TC_AND_RTD_DEC.value(label, 0);
            display->units = QStringLiteral("°C");
            break;
        case kHumidity:
            t.upperLimit = range * 3;
            t.lowerLimit = 0;
            display->decimalsPlace = RANGE_HUMIDITY_DEC.value(label, 0);
            display->units = QStringLiteral("%rh");
            break;
        case kResistance:
            t.upperLimit = range * 1.5;
            t.lowerLimit = -(range * 1.5);
            display->decimalsPlace = RANGE_RES_DEC.value(label, 0);
            display->units = QStringLiteral("Ω");
            break;
        case kCount:
            t.upperLimit = range;
            t.lowerLimit = 0;
            display->decimalsPlace = RANGE_COUNT_DEC.value(label, 0);
            display->units = QStringLiteral("c");
            break;
        case kRevSpd:
            t.upperLimit = range;
            t.lowerLimit = 0;
            display->decimalsPlace = RANGE_REV_SPD_DEC.value(label, 0);
            display->units = label;
            break;
        default:
            break;
        }
    }
    unit->setRangeGear(chName);
    yRange(unitId, chName);
}

void ChannelModel::setRangeToModual(quint16 unitId, QString chName, double range)
{
    const QSharedPointer<UnitBase> unit = modualMessage(unitId);
    ChMessage *ch = unit ? unit->channelMessage(chName) : nullptr;
    if (!ch)
        return;
    const QString label = rangeMapAndList(ch->inputType, unitId).first.key(range);
    qInfo() << "setRangeToModual" << unitId << chName << range << label;
    DisplayArg *display = unit->getDisplayOfInput(chName, -1);
    {
        UnitWriteLocker lock(unit.data());
        if (ch->trigger) {
            ch->trigger->upperLimit = range * 1.5;
            ch->trigger->lowerLimit = -(range * 1.5);
        }
        auto setLimits = [&ch](double upper, double lower) {
            if (ch->trigger) {
                ch->trigger->upperLimit = upper;
                ch->trigger->lowerLimit = lower;
            }
        };
        auto setDisplay = [display](int decimals, const QString &units) {
            if (display) {
                display->decimalsPlace = decimals;
                display->units = units;
            }
        };
        switch (ch->inputType) {
        case kVoltage:
            if (!ch->voltage)
                break;
            ch->voltage->range = range;
            setDisplay(RANGE_VOLTAGE_DEC.value(label, 0),
                label.contains(QLatin1String("mV")) ? QStringLiteral("mV") : QStringLiteral("V"));
            if (range == 0) {
                // "1-5V": a 4-20 mA loop over its resistor, shown on its own scale.
                setLimits(5, 1);
                if (display) {
                    display->displayType = 1;
                    display->upper = 5;
                    display->lower = 1;
                }
            }
            break;
        case kTc:
            if (!ch->tc)
                break;
            ch->tc->range = range;
            setDisplay(RANGE_TC_AND_RTD_DEC.value(label, 0), QStringLiteral("°C"));
            break;
        case kRtd:
            if (!ch->rtd)
                break;
            ch->rtd->range = range;
            setDisplay(RANGE_TC_AND_RTD_DEC.value(label, 0), QStringLiteral("°C"));
            break;
        case kHumidity:
            if (!ch->humidity)
                break;
            ch->humidity->range = range;
            setDisplay(RANGE_HUMIDITY_DEC.value(label, 0), QStringLiteral("%rh"));
            setLimits(100, 0);
            break;
        case kResistance:
            if (!ch->resistance)
                break;
            ch->resistance->range = range;
            setDisplay(RANGE_RES_DEC.value(label, 0), QStringLiteral("Ω"));
            break;
        case kCount:
            if (!ch->count)
                break;
            ch->count->range = range;
            setDisplay(RANGE_COUNT_DEC.value(label, 0), QStringLiteral("c"));
            setLimits(range, 0);
            break;
        case kRevSpd:
            if (!ch->revSpd)
                break;
            ch->revSpd->range = range;
            setDisplay(RANGE_REV_SPD_DEC.value(label, 0),
                range == 5000 ? QStringLiteral("r/s") : QStringLiteral("r/min"));
            setLimits(range, 0);
            break;
        default:
            break;
        }
    }
    unit->setRangeGear(chName);
    yRange(unitId, chName);
}

void ChannelModel::setBurnOutToModual(quint16 unitId, QString, bool on)
{
    const QSharedPointer<UnitBase> unit = modualMessage(unitId);
    if (!unit)
        return;
    if (mRecordInterval <= 0.01) {
        if (unit->mSampleIntervalLabel == QLatin1String("Auto")) {
            // The unit picks its own rate: burn-out detection needs 20 ms.
            UnitWriteLocker lock(unit.data());
            if (!on)
                unit->mSampleInterval = 0.01;
            else if (unit->mSampleInterval <= 0.01)
                unit->mSampleInterval = 0.02;
        } else if (on && unit->mSampleInterval <= 0.01) {
            showUpdateRatePrompt();
            return;
        }
    }
    {
        UnitWriteLocker lock(unit.data());
        unit->mBurnOut = on;
    }
    emit sigBurnOutChange(unitId, on);
}

// ---- field setters --------------------------------------------------------
// Each writes one field of the channel's records under the unit's lock; a
// record the channel lacks is left alone.

#define CHANNEL_OR_RETURN()                                                                        \
    const QSharedPointer<UnitBase> unit = modualMessage(unitId);                                   \
    ChMessage *ch = unit ? unit->channelMessage(chName) : nullptr;                                 \
    if (!ch)                                                                                       \
        return;

void ChannelModel::setTypeToModual(quint16 unitId, QString chName, QString type)
{
    CHANNEL_OR_RETURN()
    {
        UnitWriteLocker lock(unit.data());
        if (ch->inputType == kTc && ch->tc)
            ch->tc->type = type;
        else if (ch->inputType == kRtd && ch->rtd)
            ch->rtd->type = type;
    }
    unit->setRangeGear(chName);
}

void ChannelModel::setRJCToModual(quint16 unitId, QString chName, quint8 rjc)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->tc)
        ch->tc->rjc = rjc;
}

void ChannelModel::setWiringMethodToModual(quint16 unitId, QString chName, quint8 method)
{
    CHANNEL_OR_RETURN()
    {
        UnitWriteLocker lock(unit.data());
        if (ch->rtd)
            ch->rtd->wiringMethod = method;
    }
    unit->setRangeGear(chName);
}

void ChannelModel::setCountMethodToModual(quint16 unitId, QString chName, quint8 method)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->count)
        ch->count->countMethod = method;
}

void ChannelModel::setPulseCountToModual(quint16 unitId, QString chName, quint16 count)
{
    if (count == 0) {
        // A revolution has at least one pulse: 0 would divide the speed by zero.
        qWarning() << "setPulseCountToModual" << chName << "0 pulses per revolution refused";
        return;
    }
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->revSpd)
        ch->revSpd->pulseCount = count;
}

void ChannelModel::setSlopeToModual(quint16 unitId, QString chName, quint8 slope)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->inputType == kCount && ch->count)
        ch->count->slope = slope;
    else if (ch->inputType == kRevSpd && ch->revSpd)
        ch->revSpd->slope = slope;
}

void ChannelModel::setThresholdToModual(quint16 unitId, QString chName, quint8 threshold)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->inputType == kCount && ch->count)
        ch->count->threshold = threshold;
    else if (ch->inputType == kRevSpd && ch->revSpd)
        ch->revSpd->threshold = threshold;
    else if (ch->inputType == kLogic && ch->logic)
        ch->logic->threshold = threshold;
}

void ChannelModel::setFilterToModual(quint16 unitId, QString chName, bool filter)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->inputType == kCount && ch->count)
        ch->count->filter = filter;
    else if (ch->inputType == kRevSpd && ch->revSpd)
        ch->revSpd->filter = filter;
    else if (ch->inputType == kLogic && ch->logic)
        ch->logic->filter = filter;
}

void ChannelModel::setTimingToModual(quint16 unitId, QString chName, quint8 timing)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->count)
        ch->count->timing = timing;
}

void ChannelModel::setResetToModual(quint16 unitId, QString chName, bool reset)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->count)
        ch->count->reset = reset;
}

void ChannelModel::setSmoothingToModual(quint16 unitId, QString chName, quint8 smoothing)
{
    qInfo() << "setSmoothingToModual" << unitId << chName << smoothing;
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->revSpd)
        ch->revSpd->smoothing = smoothing;
}

#define DISPLAY_SETTER(function, type, field)                                                      \
    void ChannelModel::function(quint16 unitId, QString chName, type value)                        \
    {                                                                                              \
        const QSharedPointer<UnitBase> unit = modualMessage(unitId);                               \
        DisplayArg *display = unit ? unit->getDisplayOfInput(chName, -1) : nullptr;                \
        if (!display)                                                                              \
            return;                                                                                \
        {                                                                                          \
            UnitWriteLocker lock(unit.data());                                                     \
            display->field = value;                                                                \
        }                                                                                          \
        yRange(unitId, chName);                                                                    \
    }

DISPLAY_SETTER(setDisplayTypeToModual, quint8, displayType)
DISPLAY_SETTER(setZoomToModual, double, zoom)
DISPLAY_SETTER(setZeroPosToModual, double, zeroPos)
DISPLAY_SETTER(setUpperLimitTypeToModual, double, upper)
DISPLAY_SETTER(setLowerLimitTypeToModual, double, lower)

#undef DISPLAY_SETTER
#undef CHANNEL_OR_RETURN
