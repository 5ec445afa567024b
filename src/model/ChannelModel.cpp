/*
 * Keeps the table of live measuring units and their channels, and turns connection reports and
 * switch requests into changes of it. A report goes through onUnitConnChange to unitConnected or
 * unitDisconnected, which build or drop a module, bring gChannels and gChOpens into line and tell
 * the screens by signal. Callers that need a unit go through modualMessage, which reads the board
 * type first and then the module. mRegistryMutex covers the registry, gChListsLock the channel
 * lists, and the unit lockers a unit's own fields; all three are released before a signal is
 * emitted.
 */
#include "model/ChannelModel.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "protocol/ControlProtocol.h"

#include <QDebug>
#include <QJsonValue>
#include <QMutexLocker>
#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>

#include <cmath>

namespace {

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

// Deleter of mPulseRef and mWaveRef. The pulse and wave modules are members of the registry, so
// the last handle to go must not delete them.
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
    // Identifiers 0 and 12 end here too: the embedded units never arrive by a connection report.
    return false;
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
    // Null once the registry is being destroyed; read and written only with the mutex held.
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
        // Board types 4 and 5 exist only for the two embedded units; they make modualMessage
        // answer identifiers 0 and 12 with mPulseRef and mWaveRef.
        mUnitBoardType.insert(0, 4);
        mAllUnitName.append(QStringLiteral("Pulse"));
    }
    mPulseModule.setRecordInterval(mRecordInterval);
    // The pulse channels start as off. Their stored switch states are applied later, by
    // initPulseAndWaveOper.
    updataChannel(mPulseModule);

    mWaveModule.setFilePath(QStringLiteral("config/WaveMath.conf"));
    mWaveModule.loadAllArgs();
    mWaveModule.setRecordInterval(mRecordInterval);
    {
        QMutexLocker lock(&mRegistryMutex);
        // No name is appended for this unit, so a walk over allUnitName misses it;
        // setRecordInterval therefore reaches it directly.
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
    // Swapping only exchanges the map contents, so no module destructor runs under the lock. The
    // registry's references go when the three local maps leave scope at the end.
    cards.swap(mM4180Modules);
    wireless.swap(mM5180Modules);
    smallCards.swap(mM4181Modules);
    mAllUnitName.clear();
    lock.unlock();
}

// ---- lookup ---------------------------------------------------------------

UnitLookup unitLookupOf(ChannelModel *registry)
{
    // Without a registry the caller still gets a callable lookup, one that finds nothing, and need
    // not test for an empty function.
    if (!registry)
        return [](int) { return QSharedPointer<UnitBase>(); };
    // The lambda holds its own reference to the anchor, not to the registry, so the mutex it locks
    // still exists after the registry has gone.
    return [anchor = registry->mLookupAnchor](int unitId) {
        // Checked before the cast, which would wrap: 65537 would become unit 1, and -1 would
        // become 65535.
        if (unitId < 0 || unitId > 0xFFFF)
            return QSharedPointer<UnitBase>();
        // The lock order is anchor mutex, then mRegistryMutex inside modualMessage. The destructor
        // releases the first before it takes the second, so the two cannot block each other.
        QMutexLocker lock(&anchor->mutex);
        return anchor->registry ? anchor->registry->modualMessage(quint16(unitId))
                                : QSharedPointer<UnitBase>();
    };
}

// Type and module are read under one lock, and the returned pointer is a counted reference taken
// before the lock goes, so a disconnection right afterwards cannot destroy the unit under the
// caller.
QSharedPointer<UnitBase> ChannelModel::modualMessage(quint16 unitId)
{
    QMutexLocker lock(&mRegistryMutex);
    const auto type = mUnitBoardType.constFind(unitId);
    if (type == mUnitBoardType.constEnd())
        return {};
    switch (type.value()) {
    case 0:
        // value() gives a null pointer when the map has no entry. That happens during
        // unitDisconnected, where the module leaves its map before its board type is removed.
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
    // Callers get a copy and can loop over it without the lock. setRecordInterval depends on this:
    // it calls modualMessage in its loop, and the mutex is not recursive.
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
    // -1 means that the slot is empty; board types are unsigned, so it cannot clash with one.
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
        // Runs with the registry lock free, since it takes that lock itself. Example: slot 2 is
        // live as type 0 and type 2 is reported; the M4180Module is dropped here, then an
        // M4181Module is entered below.
        unitDisconnected(boardId, quint16(liveType));
    }

    const QString name = ModelBase::unitIdToUnitName(boardId);
    const QString file = QStringLiteral("config/%1.conf").arg(name);
    QSharedPointer<UnitBase> unit;
    // Generic because the three maps hold different module types. File path and record interval
    // are set before the module can be found, and type, name and module are entered under one
    // lock, so no lookup sees a half-entered unit.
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
    // Only type 2 can arrive here; isValidConnection has refused everything other than 0, 1 and 2.
    default:
        enter(QSharedPointer<M4181Module>(new M4181Module(boardId), releaseUnit), mM4181Modules);
        break;
    }
    // Enters every channel as off, so it must come before the restoring below; afterwards it would
    // overwrite the restored states in gChannels.
    updataChannel(*unit);

    // A copy, so the restoring loop reads the states as they were, whatever setChSwitch stores
    // meanwhile. The slot's stored type is likewise read before setLevel1 replaces it further
    // down.
    const QJsonObject stored = json;
    const QJsonValue storedType = stored.value(name);
    // The stored settings belong to this kind of module when the slot's entry
    // says so. Without an entry (channel.conf cut short or gone) the unit's
    // own file still holds the user's settings: it is loaded unless it names
    // channels this module lacks, rather than replaced by factory settings at
    // the next write. Only the switch states, which were channel.conf's own,
    // are lost then.
    const bool ownFile = storedType.isDouble() ? storedType.toDouble() == boardType
                                               : unit->fileFitsChannels();
    // Example: with type 0 stored for the slot, a type 0 board loads its file, while a type 2
    // board takes the clearFile branch and gets no switch restored.
    if (ownFile) {
        if (!storedType.isDouble())
            qWarning() << "onUnitConnChange: no board type stored for" << name
                       << "; its settings file is loaded as it stands";
        // Loaded before any channel is switched on, because setChSwitch sends out the channel's
        // colour and display range.
        unit->loadAllArgs();
        emit sigUnitSampleLabel(boardId);
        // The registry's own restoring is nobody's change of a setting: it
        // switches directly, also while a run refuses the screens' switches.
        for (const QString &chName : unit->channelName()) {
            // Only a stored boolean true matches; a missing key or a value of another type leaves
            // the channel off, as it was entered.
            if (stored.value(chName) == QJsonValue(true))
                setChSwitch(chName, true);
        }
    } else {
        unit->clearFile();
    }

    QStringList units;
    {
        QMutexLocker lock(&mRegistryMutex);
        setLevel1<int>(name, boardType, true);
        // The name was appended at the end, so the list is put in order before the screens get
        // their copy.
        ModelBase::unitSort(mAllUnitName);
        units = mAllUnitName;
    }
    // Emitted after the lock is released: a directly connected slot may call allUnitName or
    // modualMessage, which would wait for ever on a mutex its own thread holds.
    emit sigUnitNumChange(units, name);
    emit sigUnitChange(name, true);
}

// Order matters here: the module is fetched while its type is still listed, its channels are
// closed while it still exists, and only then does it leave the maps. The type entry goes last.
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
        // Removing an absent key does nothing, so clearing all three maps drops the module
        // whichever type was reported.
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
    // The empty name tells this apart from a connection, where the new unit's name is sent.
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

// Does not go through setChSwitch, so the stored switch states stay as they are and unitConnected
// can restore them when the same kind of unit returns. While the signal runs, the channel is out
// of gChOpens but still in gChannels.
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
        // The requested state is recorded even if the channel already has it; only the steps that
        // follow the gChOpens check are skipped for a repeated request.
        gChannels.insert(chName, state);
    }
    setLevel1<bool>(chName, state, true);

    const int n = ModelBase::chNameToId(chName);
    // Channel 3 gives 1 << 2 = 4. A number outside 1 to 32 gives 0, which leaves the mask
    // unchanged in both branches and avoids an undefined shift.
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
        // Switching on an open channel ends here, so mOpenChCount rises once per entry in gChOpens
        // and no signal is repeated. The off branch does the same with removed.
        if (!added)
            return;
        QColor colour;
        {
            UnitWriteLocker unitLock(unit.data());
            ++unit->mOpenChCount;
            // Only state 1, the one that switching off sets, moves to 2; any other state is kept.
            if (ch->stateId == 1)
                ch->stateId = 2;
            colour = ch->color;
        }
        emit sigSwitchChName(chName, true);
        // Needs gChannels to hold true already, since yRange returns for a channel listed as off,
        // and needs the unit's write lock released, since yRange takes the read lock.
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
        // Only a channel listed as off is skipped; one that is not listed goes on to the unit
        // lookup.
        if (it != gChannels.constEnd() && !it.value())
            return;
    }
    if (unitId < 0)
        return;
    const QSharedPointer<UnitBase> unit = modualMessage(quint16(unitId));
    if (!unit)
        return;

    // These zeros are what gets sent when there is no display record, or when the display type is
    // 0 and the input is a count or has no current range.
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
            // A non-zero display type uses the stored limits as they are; type 0 works them out
            // from range, zoom and zero position.
            if (d && d->displayType != 0) {
                lower = d->lower;
                upper = d->upper;
            } else if (d && ch->inputType != InputType::Count
                && UnitBase::currentRange(*ch, &range)) {
                double zoom = d->zoom;
                // Written as a negated comparison so that NaN, which fails every comparison, is
                // caught as well as zero and negative values.
                if (!(zoom > 0) || !std::isfinite(zoom)) {
                    // A zoom read from a damaged file would give an endless scale.
                    qWarning() << "yRange:" << chName << "has zoom" << zoom << "; 1 used";
                    zoom = 1;
                }
                // The range is the full span. Range 10 with zoom 2 gives half = 2.5; zeroPos 0.5
                // shows -2.5 to 2.5, and zeroPos 0.25 gives offset 1.25 and shows -1.25 to 3.75,
                // with zero a quarter of the way up.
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
    // Kept as well as handed out, because unitConnected gives it to modules that connect later.
    mRecordInterval = seconds;
    for (const QString &name : allUnitName()) {
        if (const QSharedPointer<UnitBase> unit = modualMessage(ModelBase::unitNameToId(name)))
            unit->setRecordInterval(seconds);
    }
    // The wave unit is not in allUnitName, so the loop has not reached it. The pulse unit is
    // listed and simply receives the same value twice.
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
                setChSwitch(chName, true);
        }
    }
    if (const QSharedPointer<UnitBase> wave = modualMessage(12)) {
        for (const QString &chName : wave->channelName()) {
            // Unlike the pulse channels, which are switched above, the wave-math channels are only
            // announced; this method does not change their state itself.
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
        // Keys are copied because modualMessage takes the same lock. They include 0 and 12, so
        // both embedded units are reset too, and a unit that has gone meanwhile comes back null
        // and is skipped.
        ids = mUnitBoardType.keys();
    }
    for (quint16 id : qAsConst(ids)) {
        if (const QSharedPointer<UnitBase> unit = modualMessage(id))
            unit->initChArgs();
    }
    // A copy, because each setChSwitch call below removes its channel from gChOpens while the loop
    // is running.
    const QStringList open = gChOpens;
    for (const QString &chName : open)
        setChSwitch(chName, false);
}
