/*
 * Keeps the table of eleven unit rows, four card slots and then seven wireless units, and turns
 * the control protocol's reports into rows, unit objects and signals. initDirect() builds the
 * table; addDirect() and onAddRemote() then announce a unit through sigUnitConnChange, look up the
 * object made for it and fill its row. The rows are shared under mUnitListMutex, and card states
 * are mirrored in mCardState for reading without it. While a run takes data from a slot, a card of
 * another model waits in mDeferred until applyDeferred(). Interval and filter changes update both
 * the unit and its row.
 */
#include "model/UnitConnModel.h"

#include "GlobalConst.h"
#include "base/Prompts.h"
#include "base/ServiceSettings.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/ChannelModel.h"
#include "protocol/ControlProtocol.h"
#include "protocol/WirelessUnitConn.h"

#include <QDebug>
#include <QMutexLocker>

#include <functional>
#include <utility>

UnitConnModel::UnitConnModel(QObject *parent)
    : ModelBase(QString(), parent)
{
    mRegisterTimer.setInterval(mRegisterTimeoutMs);
    ControlProtocol *hub = ControlProtocol::getInstance();
    connect(hub, &ControlProtocol::sigAddDirect, this, &UnitConnModel::addDirect);
    connect(hub, &ControlProtocol::sigAddRemote, this, &UnitConnModel::onAddRemote);
    connect(hub, &ControlProtocol::sigWirelessDisconn, this, &UnitConnModel::onWirelessDisconn);
    connect(hub, &ControlProtocol::sigUnitState, this, &UnitConnModel::onUnitState);
    connect(&mRegisterTimer, &QTimer::timeout, this, &UnitConnModel::onRegisterTimeout);
}

UnitConnModel::~UnitConnModel()
{
    QMutexLocker lock(&mUnitListMutex);
    mUnitList = QJsonArray();
}

void UnitConnModel::setChannelModel(ChannelModel *model)
{
    mChModel = model;
}

void UnitConnModel::setDataProducer(DataProducer *producer)
{
    mDataProducer = producer;
}

void UnitConnModel::setRegisterTimeoutMs(int ms)
{
    mRegisterTimeoutMs = ms;
    mRegisterTimer.setInterval(ms);
}

// Returns a copy made under the lock, so the caller can walk it while other threads change the
// table.
QJsonArray UnitConnModel::getUnitList() const
{
    QMutexLocker lock(&mUnitListMutex);
    return mUnitList;
}

QStringList UnitConnModel::getDeleteList() const
{
    return mDeleteList;
}

// The "-" in "model" is more than display text: changeKnownRows() and deleteUnit() take it as the
// mark of a row without a unit.
QJsonObject UnitConnModel::initListRow(const QString &name)
{
    const QString none = QStringLiteral("-");
    return QJsonObject {
        { QStringLiteral("no"), name },
        { QStringLiteral("model"), none },
        { QStringLiteral("ch"), none },
        { QStringLiteral("name"), none },
        { QStringLiteral("serial"), none },
        { QStringLiteral("update"), QString() },
        { QStringLiteral("filter"), none },
        { QStringLiteral("status"), none },
        { QStringLiteral("updateVal"), none },
        { QStringLiteral("version"), none },
        { QStringLiteral("state"), false },
    };
}

double UnitConnModel::labelSeconds(const QString &label)
{
    // "Auto" and texts the table lacks count 0.
    return timeDiv.key(label, 0);
}

// "Unit1" to "Unit4" give 0 to 3 and "Remote1" to "Remote7" give 4 to 10; other names give -1.
// Callers add 1 to get the unit id, so "Remote3" is index 6 and unit 7.
int UnitConnModel::rowIndex(const QString &name)
{
    for (int n = 1; n <= 4; ++n) {
        if (name == QStringLiteral("Unit%1").arg(n))
            return n - 1;
    }
    for (int n = 1; n <= 7; ++n) {
        if (name == QStringLiteral("Remote%1").arg(n))
            return n + 3;
    }
    return -1;
}

// The caller must hold mUnitListMutex. An index outside the table is ignored. Card rows have to be
// written through here, because this is where mCardState is kept equal to the row's "state"; a
// state that is no boolean counts as not connected.
void UnitConnModel::storeRowLocked(int index, const QJsonObject &row)
{
    if (index < 0 || index >= mUnitList.size())
        return;
    mUnitList.replace(index, row);
    if (index < 4) {
        const QJsonValue state = row.value(QStringLiteral("state"));
        mCardState[index].store(state.isBool() && state.toBool());
    }
}

// Fits a unit's sample interval to the record interval and writes the outcome to the unit and to
// `row`. It takes no table lock, since its callers already hold it, and it works on their copy:
// they must store the row afterwards. Without a channel model or unit object the row stays as it
// was.
void UnitConnModel::setSingleUpdateInterval(QJsonObject &row)
{
    if (!mChModel) {
        qWarning() << "mChModel is NULL";
        return;
    }
    const int unitId = ModelBase::unitNameToId(row.value(QStringLiteral("no")).toString());
    const QSharedPointer<UnitBase> unit = mChModel->modualMessage(quint16(unitId));
    if (!unit)
        return;
    const double rec = labelSeconds(mRecordIntervalText);
    const double cur = unit->mSampleInterval;
    const QString curLabel = unit->sampleIntervalLabel();
    QStringList labels = unit->getSampleIntervalList(false);
    // Intervals shorter than the record interval are not offered.
    for (int i = labels.size() - 1; i >= 0; --i) {
        const QString &label = labels.at(i);
        const double s = labelSeconds(label);
        if (label != QLatin1String("Auto") && s < rec && s < 10)
            labels.removeAt(i);
    }
    row.insert(QStringLiteral("update"), QJsonArray::fromStringList(labels));
    if (curLabel != QLatin1String("Auto")) {
        // A label that was just filtered out falls back to the first one left. A record interval
        // longer than the unit's own then overrides this, up to 10 s: a unit at 0.1 s moves to 2 s
        // for a record interval of 2 s, and to 10 s for one of 60 s.
        QString value = labels.contains(curLabel) ? curLabel : labels.value(0);
        if (rec > cur)
            value = rec < 10 ? mRecordIntervalText : QStringLiteral("10s");
        row.insert(QStringLiteral("updateVal"), value);
        setSampleInterval(unitId, labelSeconds(value), value);
    } else {
        row.insert(QStringLiteral("updateVal"), QStringLiteral("Auto"));
        // "Auto" follows the record interval between the first offered label and 10 s. With a
        // first label of 0.1 s, a record interval of 0.01 s gives 0.1 s, 2 s gives 2 s and 60 s
        // gives 10 s. The label stays "Auto" while the unit gets the number.
        const double first = labelSeconds(labels.value(0));
        setSampleInterval(unitId, rec < first ? first : qMin(rec, 10.0), QStringLiteral("Auto"));
    }
    row.insert(QStringLiteral("filter"), unit->currentFilterData());
}

// Sets the interval in the unit's live fields and in its stored settings. The label is kept beside
// the seconds because "Auto" can stand for different numbers.
void UnitConnModel::setSampleInterval(int unitId, double seconds, QString label)
{
    // A negative id must stop here: the cast below would turn -1 into 65535.
    if (!mChModel || unitId < 0)
        return;
    const QSharedPointer<UnitBase> unit = mChModel->modualMessage(quint16(unitId));
    if (!unit)
        return;
    const QString key = QStringLiteral("GENERAL_ARGS");
    QJsonObject general = unit->json.value(key).toObject();
    // Row refreshes come through here often with unchanged values. When the stored seconds and
    // label both match, nothing is written, neither live nor stored.
    const QJsonValue storedSeconds = general.value(QStringLiteral("mSampleInterval"));
    const QJsonValue storedLabel = general.value(QStringLiteral("mSampleIntervalLabel"));
    if (storedSeconds.isDouble() && storedSeconds.toDouble() == seconds && storedLabel.isString()
        && storedLabel.toString() == label)
        return;
    {
        // The unit's lock covers the two live fields and is released before setLevel1() is called.
        UnitWriteLocker lock(unit.data());
        unit->mSampleInterval = seconds;
        unit->mSampleIntervalLabel = label;
    }
    // `general` is a copy of the stored object, so its other settings are written back unchanged.
    general.insert(QStringLiteral("mSampleInterval"), seconds);
    general.insert(QStringLiteral("mSampleIntervalLabel"), label);
    unit->setLevel1<QJsonObject>(key, general, true);
}

// Rebuilds the whole table: the hub's card rows first, then seven wireless rows. The order matters
// because rowIndex() and the unit ids rely on cards at 0 to 3 and wireless units at 4 to 10.
QJsonArray UnitConnModel::initDirect()
{
    ControlProtocol *hub = ControlProtocol::getInstance();
    {
        QMutexLocker lock(&mUnitListMutex);
        mUnitList = hub->initDirect();
    }
    for (int n = 1; n <= 7; ++n) {
        // The hub counts wireless units from 0, so "Remote1" is its record 0.
        const QJsonObject stored = hub->getWirelessUnitMsg(n - 1);
        qInfo() << "getWirelessUnitMsg" << n - 1 << stored;
        QJsonObject row;
        if (stored.isEmpty()) {
            row = initListRow(QStringLiteral("Remote%1").arg(n));
        } else {
            row = stored;
            row.insert(QStringLiteral("filter"), QStringLiteral("-"));
            row.insert(QStringLiteral("updateVal"), QStringLiteral("-"));
            row.insert(QStringLiteral("status"), QStringLiteral("Remote"));
            row.insert(QStringLiteral("update"), QString());
            mDeleteList.append(row.value(QStringLiteral("no")).toString());
        }
        mDeleteList.sort();
        // Emitted before the lock is taken, so that a directly connected slot can read the table.
        emit sigDeleteList();
        QMutexLocker lock(&mUnitListMutex);
        mUnitList.append(row);
    }
    {
        // A card row is filled only by its card's own report.
        QMutexLocker lock(&mUnitListMutex);
        // Blanking comes before getUnitMsg(): the other way round, it could wipe a row that a
        // quick report had already filled.
        for (int i = 0; i < 4 && i < mUnitList.size(); ++i)
            storeRowLocked(i, initListRow(QStringLiteral("Unit%1").arg(i + 1)));
    }
    // Each card answers later, through addDirect.
    hub->getUnitMsg();
    return getUnitList();
}

// Takes one card's report: it is either held back for the end of the run, or announced and written
// to the slot's row. applyDeferred() sends the held reports through here again, so both ways share
// the same checks.
void UnitConnModel::addDirect(QJsonObject unit)
{
    const int boardType
        = ModelBase::getBoardTypeIndex(unit.value(QStringLiteral("model")).toString());
    // "Unit2" gives index 1 and unit id 2. "Remote1" gives index 4, which the range test below
    // refuses.
    const int index = rowIndex(unit.value(QStringLiteral("no")).toString());
    const int unitId = index + 1;
    // The model text is the card's own; one that names no module, or a row
    // that is no card slot, has no unit object to create.
    if (boardType < 0 || index < 0 || index > 3) {
        qWarning() << "addDirect: no card unit in" << unit;
        return;
    }
    if (deferReplacement(unitId, boardType, unit))
        return;
    // The slot's newest report stands: one held back from earlier, of a
    // card that has gone since, must never replace it at the run's end.
    dropDeferred(unitId);
    // The slot that creates the unit has to run inside this emit. With a queued connection the
    // look-up below would come too early and find no object, or the former one.
    emit sigUnitConnChange(ushort(unitId), ushort(boardType), true);

    // The registry created the unit object inside the report above; a card
    // it refused has none, and its report is ignored.
    const QSharedPointer<UnitBase> module
        = mChModel ? mChModel->modualMessage(quint16(unitId)) : QSharedPointer<UnitBase>();
    if (module)
        storeReportedRow(unit, unitId, *module, QStringLiteral("Direct"));
}

// Returns true when the report was put aside and the caller must do nothing more with it. False
// means the report can be applied now: nothing takes data from the slot, it has no unit object
// yet, or the card has the same board type as before.
bool UnitConnModel::deferReplacement(int unitId, int boardType, const QJsonObject &report)
{
    if (!mChModel || !mDataProducer)
        return false;
    // In a series' pause the acquisition rests, and the unit's channels
    // tell that the series takes from it.
    const bool taken = mDataProducer->acquiresFrom(unitId)
        || (mSeriesRuns
            && ModelBase::openChToUnitAndCh().contains(
                ModelBase::unitIdToUnitName(quint16(unitId))));
    if (!taken)
        return false;
    const QSharedPointer<UnitBase> live = mChModel->modualMessage(quint16(unitId));
    if (!live)
        return false;
    int liveType;
    {
        UnitReadLocker lock(live.data());
        liveType = live->mBoardType;
    }
    if (liveType == boardType)
        return false;
    // The run's records, files and screens were laid out for the old card's
    // channels: they stay, with no data, rather than take another card's
    // values under their names.
    const bool told = mDeferred.contains(unitId);
    // A later report replaces the one already held, so the last card in the slot counts at the end
    // of the run. The person is told only for the first one held.
    mDeferred.insert(unitId, report);
    mDataProducer->setUnitRefused(unitId, true);
    if (told)
        return true;
    const QString name = ModelBase::unitIdToUnitName(quint16(unitId));
    const QString text = QStringLiteral("%1: another model of card (%2) is in the slot; its "
                                        "channels are not recorded until the next run.")
                             .arg(name, report.value(QStringLiteral("model")).toString());
    qWarning().noquote() << text;
    Prompts::current().noticeWhenReady(text, PROMPT_MODULE_ERROR);
    return true;
}

// Lifts the refusal even when no report is held, because onUnitState() also refuses a slot once
// its card has gone. addDirect() depends on this to let the data of a returning card in again.
void UnitConnModel::dropDeferred(int unitId)
{
    if (mDataProducer)
        mDataProducer->setUnitRefused(unitId, false);
    if (mDeferred.remove(unitId) > 0) {
        qInfo().noquote() << QStringLiteral("%1: the card of another model is gone; its "
                                            "report is dropped")
                                 .arg(ModelBase::unitIdToUnitName(quint16(unitId)));
    }
}

void UnitConnModel::setSeriesRuns(bool runs)
{
    mSeriesRuns = runs;
}

// Call this once the acquisition has stopped: a slot still being acquired from would have its
// report held back again.
void UnitConnModel::applyDeferred()
{
    // Cleared before the replay, otherwise deferReplacement() could still see a series in pause
    // and keep the reports.
    mSeriesRuns = false;
    // The map is emptied first and a local copy is walked, since addDirect() can itself change
    // mDeferred.
    const QMap<int, QJsonObject> reports = std::exchange(mDeferred, {});
    for (auto it = reports.constBegin(); it != reports.constEnd(); ++it) {
        if (mDataProducer)
            mDataProducer->setUnitRefused(it.key(), false);
        addDirect(it.value());
    }
}

// Fills a row from a report and from the unit object that belongs to it, for cards and wireless
// units alike. Table writes happen under mUnitListMutex; the signal follows after its release, so
// that slots can read the table.
void UnitConnModel::storeReportedRow(
    const QJsonObject &unit, int unitId, UnitBase &module, const QString &status)
{
    {
        UnitWriteLocker lock(&module);
        // A newly made unit gets the mains frequency chosen earlier, as setPowerFilter() reaches
        // only units that already have a row.
        module.mFilterFrequency = mMainsFrequency;
    }
    const QStringList labels = module.getSampleIntervalList(false);
    QJsonObject row = unit;
    row.insert(QStringLiteral("update"), QJsonArray::fromStringList(labels));
    const QString current = module.sampleIntervalLabel();
    if (labels.contains(current)) {
        row.insert(QStringLiteral("updateVal"), current);
    } else {
        // The unit's label is not among those it offers, so row and unit both move to the first
        // one.
        const QString first = labels.value(0);
        row.insert(QStringLiteral("updateVal"), first);
        // This lock ends with the block. It has to, because setSingleUpdateInterval() below can
        // take the same unit's lock for writing.
        UnitWriteLocker lock(&module);
        module.mSampleIntervalLabel = first;
        module.mSampleInterval = labelSeconds(first);
    }
    row.insert(QStringLiteral("filter"), module.currentFilterData());
    row.insert(QStringLiteral("status"), status);
    {
        QMutexLocker lock(&mUnitListMutex);
        // Has the last word on the three values set above: it narrows the list to the record
        // interval and may replace "updateVal".
        setSingleUpdateInterval(row);
        storeRowLocked(unitId - 1, row);
    }
    emit sigOnlyUnit(row);
}

void UnitConnModel::failToRegister()
{
    qInfo() << "注册失败";
    Prompts::current().closeBusy(MSG_REGISTERING);
    Prompts::current().notice(PROMPT_REGISTER_FAIL);
    ControlProtocol::getInstance()->setWireConnState(false);
}

// Takes a report from the wireless link. With `isNew` the unit is also announced, added to the
// delete list and, if addRemote() is waiting for it, confirmed to the person. Without it, only the
// row and the connection state are refreshed.
void UnitConnModel::onAddRemote(QJsonObject unit, bool isNew)
{
    // Stopped first, so that the time-out cannot report a failure for a unit that has just
    // arrived.
    if (isNew)
        mRegisterTimer.stop();
    const QString model = unit.value(QStringLiteral("model")).toString();
    const int boardType = ModelBase::getBoardTypeIndex(model);
    const QString name = unit.value(QStringLiteral("no")).toString();
    // The test for less than 4 below covers card names, 0 to 3, and unknown names, -1, at once.
    const int index = rowIndex(name);
    const int unitId = index + 1;
    // Only a unit that can be a wireless unit, under a wireless unit's own
    // name, is taken from the wireless link; anything else (a record stored
    // by an earlier version for a unit of no known or of a card's model) is
    // a failed registration.
    if ((unit.isEmpty() && mRegistering) || !WirelessUnitConn::isWirelessModel(model)
        || index < 4) {
        if (!unit.isEmpty())
            qWarning() << "onAddRemote: no wireless unit in" << unit;
        failToRegister();
        mRegistering = false;
        return;
    }
    if (isNew)
        emit sigUnitConnChange(ushort(unitId), ushort(boardType), true);

    // The registry created the unit object inside the report above; a unit
    // it refused has none, and then there is no row to fill.
    const QSharedPointer<UnitBase> module
        = mChModel ? mChModel->modualMessage(quint16(unitId)) : QSharedPointer<UnitBase>();
    if (module)
        storeReportedRow(unit, unitId, *module, QStringLiteral("Remote"));

    if (isNew) {
        // Keeps a name from being listed twice when a unit registers again under it.
        if (!mDeleteList.contains(name)) {
            mDeleteList.append(name);
            mDeleteList.sort();
        }
        emit sigDeleteList();
        // Success is shown only for a registration that addRemote() began.
        if (mRegistering) {
            emit sigRegisterSuccess();
            Prompts::current().closeBusy(MSG_REGISTERING);
            Prompts::current().notice(PROMPT_REGISTER_OK);
            mRegistering = false;
        }
    }
    emit sigWirelessStateChange();
    ControlProtocol::getInstance()->setWireConnState(false);
}

QJsonArray UnitConnModel::listRemote()
{
    return ControlProtocol::getInstance()->listRemote();
}

// Starts the pairing of one wireless unit, unless a row already has the same model and serial. The
// return value of the pairing step settles only failure; success comes through onAddRemote(),
// which may run while that step is still busy.
void UnitConnModel::addRemote(QString model, QString serial)
{
    qInfo() << "addRemote"
            << "注册开始" << model << serial;
    bool known = false;
    {
        QMutexLocker lock(&mUnitListMutex);
        for (const QJsonValue &value : qAsConst(mUnitList)) {
            const QJsonObject row = value.toObject();
            if (row.value(QStringLiteral("model")).toString() == model
                && row.value(QStringLiteral("serial")).toString() == serial) {
                known = true;
                break;
            }
        }
    }
    // The prompt waits for the person outside the table's lock: its event
    // loop delivers state changes that take the lock, and pool tasks read
    // the table meanwhile.
    if (known) {
        Prompts::current().ask(PROMPT_BOARD_CONNECTED, false);
        return;
    }

    ControlProtocol *hub = ControlProtocol::getInstance();
    hub->setWireConnState(true);
    Prompts::current().showBusy(MSG_REGISTERING);
    mRegisterTimer.start(mRegisterTimeoutMs);
    // Both flags must be set before the pairing step, because its event loop can deliver
    // onAddRemote() or the time-out before it returns.
    mPairingDone = false;
    mRegistering = true;
    // Model "A" with serial "12" is sent as "WYLA#12".
    const bool ok = hub->connWirelessUnit(QStringLiteral("WYL%1#%2").arg(model, serial));
    mPairingDone = true;
    // After a successful step the timer keeps running: the unit still has to report itself before
    // the time is up.
    if (!ok) {
        mRegisterTimer.stop();
        failToRegister();
    }
}

// Ends a registration whose pairing step has finished but whose unit has not reported itself in
// time.
void UnitConnModel::onRegisterTimeout()
{
    qWarning() << "timeout 注册失败" << mPairingDone;
    // While the pairing step still runs (it keeps the event loop turning),
    // its own result decides.
    if (!mPairingDone)
        return;
    ControlProtocol *hub = ControlProtocol::getInstance();
    hub->setListConnState(false);
    Prompts::current().closeBusy(MSG_REGISTERING);
    Prompts::current().notice(PROMPT_REGISTER_FAIL);
    mRegisterTimer.stop();
    hub->setWireConnState(false);
}

// Returns the blank row that now stands in the table, or an empty object when nothing was deleted.
// A card row is merely blanked; a wireless unit is also reported as gone and removed from the
// hub's records.
QJsonObject UnitConnModel::deleteUnit(QString name)
{
    qInfo() << "deleteUnit" << name;
    const int index = rowIndex(name);
    if (index < 0) {
        qWarning() << "deleteUnit: no unit row" << name;
        return QJsonObject();
    }
    const QJsonObject blank = initListRow(name);
    if (index >= 4) {
        const int unitId = index + 1;
        QString model;
        {
            // The model has to be read before the row is blanked, as the report below needs its
            // board type. The lock is released before the signal and the hub call.
            QMutexLocker lock(&mUnitListMutex);
            model = mUnitList.at(index).toObject().value(QStringLiteral("model")).toString();
        }
        if (model == QLatin1String("-")) {
            qWarning() << "unitIndex -1";
            return QJsonObject();
        }
        // A stored unit that can no longer register (a model of no wireless
        // unit) has no unit object, but its record and slot still go.
        if (WirelessUnitConn::isWirelessModel(model))
            emit sigUnitConnChange(
                ushort(unitId), ushort(ModelBase::getBoardTypeIndex(model)), false);
        ControlProtocol::getInstance()->delRemoteUnit(unitId);
    }
    {
        // For a card slot this also clears its entry in mCardState, because a blank row has
        // "state" false.
        QMutexLocker lock(&mUnitListMutex);
        storeRowLocked(index, blank);
    }
    mDeleteList.removeAll(name);
    return blank;
}

// Handles the four card slots only; wireless units lose their connection through
// onWirelessDisconn().
void UnitConnModel::onUnitState(int unitId, bool state)
{
    if (unitId < 1 || unitId > 4)
        return;
    {
        QMutexLocker lock(&mUnitListMutex);
        if (unitId - 1 < mUnitList.size()) {
            QJsonObject row = mUnitList.at(unitId - 1).toObject();
            row.insert(QStringLiteral("state"), state);
            storeRowLocked(unitId - 1, row);
        }
    }
    if (state)
        return;
    // An empty slot: a card that comes next reports itself anew, and until
    // it has, nothing it sends is taken for the card that went.
    dropDeferred(unitId);
    if (mDataProducer) {
        // This must follow dropDeferred(), which lifts the refusal. The slot then stays refused
        // until addDirect() accepts a card and lifts it again.
        mDataProducer->setUnitRefused(unitId, true);
        mDataProducer->setHaveData(unitId, false);
    }
}

// Only "state" changes: the row keeps its model and serial, so the unit still counts as known
// while it is away.
void UnitConnModel::onWirelessDisconn(int unitId)
{
    if (unitId < 5 || unitId > 11)
        return;
    QJsonObject row;
    {
        QMutexLocker lock(&mUnitListMutex);
        if (unitId - 1 >= mUnitList.size())
            return;
        row = mUnitList.at(unitId - 1).toObject();
        row.insert(QStringLiteral("state"), false);
        storeRowLocked(unitId - 1, row);
    }
    if (mDataProducer)
        mDataProducer->setHaveData(unitId, false);
    emit sigOnlyUnit(row);
    emit sigWirelessStateChange();
}

bool UnitConnModel::getUnitConnState(int unitId) const
{
    if (unitId < 1 || unitId > 11) {
        qWarning() << "indenx < 0 || mUnitList.isEmpty()" << unitId;
        return false;
    }
    // Cards are read from the mirror, so this needs no table lock.
    if (unitId <= 4)
        return mCardState[unitId - 1].load();
    // The wireless link keeps its own record under its own lock.
    const QJsonValue state = ControlProtocol::getInstance()
                                 ->getWirelessUnitMsg(unitId - 5)
                                 .value(QStringLiteral("state"));
    return state.isBool() && state.toBool();
}

bool UnitConnModel::getUnitConnState() const
{
    for (int unitId = 1; unitId <= 11; ++unitId) {
        if (getUnitConnState(unitId))
            return true;
    }
    return false;
}

// More than a query: it also hands the rows of the connected wireless units to the service
// settings, an empty list included.
bool UnitConnModel::getWirelessState()
{
    // The states are collected before the table is locked, so the wireless link's lock is not
    // taken inside the table's.
    QList<int> connected;
    for (int unitId = 5; unitId <= 11; ++unitId) {
        if (getUnitConnState(unitId))
            connected << unitId;
    }
    QJsonArray rows;
    {
        QMutexLocker lock(&mUnitListMutex);
        for (int unitId : qAsConst(connected)) {
            if (unitId - 1 < mUnitList.size())
                rows.append(mUnitList.at(unitId - 1));
        }
    }
    ServiceSettings::getInstance()->setWirelessRows(rows);
    return !rows.isEmpty();
}

// Runs `change` on each row that has a model and a unit object, then stores the row. The table
// stays locked throughout, so `change` must not take mUnitListMutex; locking the unit inside it is
// fine, and this order, table before unit, should be kept.
void UnitConnModel::changeKnownRows(const std::function<void(QJsonObject &, UnitBase &)> &change)
{
    if (!mChModel)
        return;
    QMutexLocker lock(&mUnitListMutex);
    for (int index = 0; index < mUnitList.size(); ++index) {
        QJsonObject row = mUnitList.at(index).toObject();
        if (row.value(QStringLiteral("model")).toString() == QLatin1String("-"))
            continue;
        const QSharedPointer<UnitBase> unit = mChModel->modualMessage(quint16(index + 1));
        if (!unit)
            continue;
        change(row, *unit);
        storeRowLocked(index, row);
    }
}

void UnitConnModel::setPowerFilter(int value)
{
    qInfo() << "setPowerFilter" << value;
    // 0 selects 50, anything else 60. The value is kept for units that report later.
    mMainsFrequency = value != 0 ? 60 : 50;
    changeKnownRows([this](QJsonObject &row, UnitBase &unit) {
        {
            UnitWriteLocker unitLock(&unit);
            unit.mFilterFrequency = mMainsFrequency;
        }
        row.insert(QStringLiteral("filter"), unit.currentFilterData());
    });
    emit sigUnitList();
}

QJsonArray UnitConnModel::recordIntervalChange(QString label)
{
    qInfo() << "recordIntervalChange" << label;
    mRecordIntervalText = label;
    // A longer record interval raises a unit's fixed interval, but a shorter one afterwards does
    // not bring it down again; a unit on "Auto" follows in both directions.
    changeKnownRows([this](QJsonObject &row, UnitBase &) { setSingleUpdateInterval(row); });
    return getUnitList();
}

QJsonArray UnitConnModel::initParameter()
{
    // Only the rows: each unit keeps its stored interval.
    changeKnownRows([](QJsonObject &row, UnitBase &unit) {
        row.insert(QStringLiteral("updateVal"), unit.getSampleIntervalList(false).value(0));
    });
    return getUnitList();
}

// Applies an interval chosen for one unit. A refused choice changes nothing, and the stored row is
// sent once more so that the display returns to the value in force.
void UnitConnModel::onUpdateValChange(QString unitName, QString val)
{
    const int index = rowIndex(unitName);
    if (index < 0) {
        qWarning() << "onUpdateValChange: no unit row" << unitName;
        return;
    }
    if (!mChModel)
        return;
    const int unitId = index + 1;
    const QSharedPointer<UnitBase> unit = mChModel->modualMessage(quint16(unitId));
    if (!unit)
        return;
    // The row is copied under the lock and sent after it, since receivers may read the table.
    const auto resendRow = [this, index] {
        QJsonObject row;
        {
            QMutexLocker lock(&mUnitListMutex);
            row = mUnitList.at(index).toObject();
        }
        emit sigOnlyUnit(row);
    };
    // labelSeconds() gives 0 for "Auto" just as for unknown text, so "Auto" has to be told apart
    // before the test for a valid interval.
    const bool autoInterval = val == QLatin1String("Auto");
    // Only a peer can send a text that is no interval: the unit keeps its
    // own, and the page shows it again.
    if (!autoInterval && labelSeconds(val) <= 0) {
        qWarning() << "onUpdateValChange: no interval" << unitName << val;
        resendRow();
        return;
    }
    if (unit->isHaveTcType() && unit->mBurnOut && val == QLatin1String("10ms")) {
        Prompts::current().notice(PROMPT_BURNOUT_REFUSED);
        resendRow();
        return;
    }
    if (autoInterval) {
        const double rec = labelSeconds(mRecordIntervalText);
        // The first offered label is the lower bound. With burn-out detection on and a first label
        // of 10 ms, a record interval of 10 ms gives 20 ms; a record interval of 60 s is cut to 10
        // s.
        double min = labelSeconds(unit->getSampleIntervalList(false).value(0));
        // Burn-out detection needs every other sample: 10 ms is too short.
        if (qFuzzyCompare(min, 0.01) && unit->mBurnOut)
            min = 0.02;
        setSampleInterval(unitId, rec < min ? min : qMin(rec, 10.0), val);
    } else {
        setSampleInterval(unitId, labelSeconds(val), val);
    }
    qInfo() << "-------kkkk------" << unitName << val;
    QJsonObject row;
    {
        QMutexLocker lock(&mUnitListMutex);
        // Read afresh under the lock, so that changes made to the row by others since the call
        // began are kept.
        row = mUnitList.at(index).toObject();
        row.insert(QStringLiteral("updateVal"), val);
        row.insert(QStringLiteral("filter"), unit->currentFilterData());
        storeRowLocked(index, row);
    }
    emit sigOnlyUnit(row);
}

// Refits one row to its unit. The id is checked under the lock because the table may be empty or
// shorter while initDirect() rebuilds it.
void UnitConnModel::updateRow(int unitId)
{
    QMutexLocker lock(&mUnitListMutex);
    if (unitId < 1 || unitId > mUnitList.size())
        return;
    QJsonObject row = mUnitList.at(unitId - 1).toObject();
    setSingleUpdateInterval(row);
    storeRowLocked(unitId - 1, row);
}

void UnitConnModel::onUpdateInit(int unitId)
{
    if (unitId < 1 || unitId > 11)
        return;
    updateRow(unitId);
    // Sent after updateRow() has released the table, so a receiver can fetch the new list at once.
    emit sigUnitList();
}

void UnitConnModel::onChSwitchChange(QString chName, bool state)
{
    const int unitId = ModelBase::chNameToUnitId(chName);
    // The pulse unit and the wave-math unit have no row.
    if (unitId < 1 || unitId > 11)
        return;
    // Serves only the log line below, which shows the row before and after the update.
    QJsonObject before;
    {
        QMutexLocker lock(&mUnitListMutex);
        before = mUnitList.at(unitId - 1).toObject();
    }
    updateRow(unitId);
    qInfo() << "-------kkkk------" << chName << state << before << getUnitList().at(unitId - 1);
    emit sigUnitList();
}

void UnitConnModel::onBurnOutChange(ushort unitId, bool state)
{
    qInfo() << "onBurnOutChange" << unitId << state;
    if (unitId < 1 || unitId > 11)
        return;
    // The row is worked out from the unit itself; `state` goes only to the log.
    updateRow(unitId);
    emit sigUnitList();
}
