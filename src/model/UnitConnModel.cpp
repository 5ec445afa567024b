#include "model/UnitConnModel.h"

#include "GlobalConst.h"
#include "base/UnitBase.h"
#include "model/ChannelModel.h"
#include "protocol/ControlProtocol.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QDebug>
#include <QMutexLocker>

UnitConnModel::UnitConnModel(QObject *parent)
    : ModelBase(QString(), parent)
{
    mRegisterTimer.setInterval(60000);
    connect(ControlProtocol::getInstance(), &ControlProtocol::sigAddDirect, this,
        &UnitConnModel::addDirect);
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

QJsonArray UnitConnModel::getUnitList() const
{
    QMutexLocker lock(&mUnitListMutex);
    return mUnitList;
}

QStringList UnitConnModel::getDeleteList() const
{
    return mDeleteList;
}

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
        QString value = labels.contains(curLabel) ? curLabel : labels.value(0);
        if (rec > cur)
            value = rec < 10 ? mRecordIntervalText : QStringLiteral("10s");
        row.insert(QStringLiteral("updateVal"), value);
        setSampleInterval(unitId, labelSeconds(value), value);
    } else {
        row.insert(QStringLiteral("updateVal"), QStringLiteral("Auto"));
        const double first = labelSeconds(labels.value(0));
        setSampleInterval(unitId, rec < first ? first : qMin(rec, 10.0), QStringLiteral("Auto"));
    }
    row.insert(QStringLiteral("filter"), unit->currentFilterData());
}

void UnitConnModel::setSampleInterval(int unitId, double seconds, QString label)
{
    if (!mChModel || unitId < 0)
        return;
    const QSharedPointer<UnitBase> unit = mChModel->modualMessage(quint16(unitId));
    if (!unit)
        return;
    const QString key = QStringLiteral("GENERAL_ARGS");
    QJsonObject general = unit->json.value(key).toObject();
    const QJsonValue storedSeconds = general.value(QStringLiteral("mSampleInterval"));
    const QJsonValue storedLabel = general.value(QStringLiteral("mSampleIntervalLabel"));
    if (storedSeconds.isDouble() && storedSeconds.toDouble() == seconds && storedLabel.isString()
        && storedLabel.toString() == label)
        return;
    {
        UnitWriteLocker lock(unit.data());
        unit->mSampleInterval = seconds;
        unit->mSampleIntervalLabel = label;
    }
    general.insert(QStringLiteral("mSampleInterval"), seconds);
    general.insert(QStringLiteral("mSampleIntervalLabel"), label);
    unit->setLevel1<QJsonObject>(key, general, true);
}

QJsonArray UnitConnModel::initDirect()
{
    ControlProtocol *hub = ControlProtocol::getInstance();
    {
        QMutexLocker lock(&mUnitListMutex);
        mUnitList = hub->initDirect();
    }
    for (int n = 1; n <= 7; ++n) {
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
        emit sigDeleteList();
        QMutexLocker lock(&mUnitListMutex);
        mUnitList.append(row);
    }
    {
        // A card row is filled only by its card's own report.
        QMutexLocker lock(&mUnitListMutex);
        for (int i = 0; i < 4 && i < mUnitList.size(); ++i)
            mUnitList.replace(i, initListRow(QStringLiteral("Unit%1").arg(i + 1)));
    }
    // Each card answers later, through addDirect.
    hub->getUnitMsg();
    return getUnitList();
}

void UnitConnModel::addDirect(QJsonObject unit)
{
    const int boardType
        = ModelBase::getBoardTypeIndex(unit.value(QStringLiteral("model")).toString());
    const int unitId = ModelBase::unitNameToId(unit.value(QStringLiteral("no")).toString());
    // The model text is the card's own; one that names no module, or a row
    // that is no card slot, has no unit object to create.
    if (boardType < 0 || unitId < 1 || unitId > 4) {
        qWarning() << "addDirect: no card unit in" << unit;
        return;
    }
    emit sigUnitConnChange(ushort(unitId), ushort(boardType), true);

    // The registry created the unit object inside the report above; a card
    // it refused has none, and its report is ignored.
    const QSharedPointer<UnitBase> module
        = mChModel ? mChModel->modualMessage(quint16(unitId)) : QSharedPointer<UnitBase>();
    if (module)
        storeReportedRow(unit, unitId, *module, QStringLiteral("Direct"));
}

void UnitConnModel::storeReportedRow(
    const QJsonObject &unit, int unitId, UnitBase &module, const QString &status)
{
    {
        UnitWriteLocker lock(&module);
        module.mFilterFrequency = mMainsFrequency;
    }
    const QStringList labels = module.getSampleIntervalList(false);
    QJsonObject row = unit;
    row.insert(QStringLiteral("update"), QJsonArray::fromStringList(labels));
    const QString current = module.sampleIntervalLabel();
    if (labels.contains(current)) {
        row.insert(QStringLiteral("updateVal"), current);
    } else {
        const QString first = labels.value(0);
        row.insert(QStringLiteral("updateVal"), first);
        UnitWriteLocker lock(&module);
        module.mSampleIntervalLabel = first;
        module.mSampleInterval = labelSeconds(first);
    }
    row.insert(QStringLiteral("filter"), module.currentFilterData());
    row.insert(QStringLiteral("status"), status);
    {
        QMutexLocker lock(&mUnitListMutex);
        setSingleUpdateInterval(row);
        if (unitId - 1 < mUnitList.size())
            mUnitList.replace(unitId - 1, row);
    }
    emit sigOnlyUnit(row);
}

void UnitConnModel::failToRegister()
{
    qInfo() << "注册失败";
    MessageWin::getInstance(MSG_REGISTERING)->closeWin();
    PromptWin::instance(PROMPT_REGISTER_FAIL, true, false)->show();
    ControlProtocol::getInstance()->setWireConnState(false);
}

void UnitConnModel::onUpdateValChange(QString, QString)
{
}

void UnitConnModel::onAddRemote(QJsonObject unit, bool isNew)
{
    if (isNew)
        mRegisterTimer.stop();
    const int boardType
        = ModelBase::getBoardTypeIndex(unit.value(QStringLiteral("model")).toString());
    const QString name = unit.value(QStringLiteral("no")).toString();
    const int unitId = ModelBase::unitNameToId(name);
    // Only a wireless unit's own name is accepted from the wireless link.
    if ((unit.isEmpty() && mRegistering) || boardType < 0 || unitId < 5 || unitId > 11) {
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
        if (!mDeleteList.contains(name)) {
            mDeleteList.append(name);
            mDeleteList.sort();
        }
        emit sigDeleteList();
        if (mRegistering) {
            emit sigRegisterSuccess();
            MessageWin::getInstance(MSG_REGISTERING)->closeWin();
            PromptWin::instance(PROMPT_REGISTER_OK, true, false)->show();
            mRegistering = false;
        }
    }
    emit sigWirelessStateChange();
    ControlProtocol::getInstance()->setWireConnState(false);
}
