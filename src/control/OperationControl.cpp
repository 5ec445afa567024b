/*
 * Takes edits from the root object's signals and from property writes, checks them, and passes
 * them to the numerical table in mOperationModel or to the channel records of the wave-math unit.
 * Most setters keep a copy for the page and emit its notify signal. init must run before
 * setRootObject, which makes no connections without a channel control. Changes to what a wave
 * channel computes are refused while the channel registry reports an active run or monitor mode;
 * colour, limits and units stay free. Table edits go to the model's file under numCalcTable, from
 * where loadArgs restores them at start-up.
 */
#include "OperationControl.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "control/ChannelControl.h"
#include "control/PersistedSetting.h"
#include "control/RunLock.h"
#include "control/SettingsInput.h"

#include <QColor>
#include <QDebug>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQmlContext>

namespace {

const QString kAllCh = QStringLiteral("ALL CH");
// The id under which waveUnit looks up the wave-math unit.
constexpr quint16 kWaveUnitId = 12;
// applyWaveEdit accepts formula types 0 to 4: type 0 uses the text in fourOperFormula, the others
// the one in formula.
constexpr int kLastFormulaType = 4;

// A page's value arrives as a script value when it is an array or object.
QVariant plain(const QVariant &value)
{
    // toVariant turns a script array into a list that toList can read later; a value of another
    // type passes through as it came.
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

// Accepts whole numbers from low to high, both included; on failure `out` keeps its old value. An
// empty range refuses everything, so a caller may pass size() - 1 of an empty list, which gives
// the bounds 0 and -1.
bool intIn(const QVariant &value, int low, int high, int &out)
{
    bool ok = false;
    // Read as a double because toInt would round a fraction. With bounds 0 and 4, 3 passes, 3.5
    // fails because its truncated value 3 differs, and 5 fails the upper bound.
    const double d = value.toDouble(&ok);
    if (!ok || d != double(qint64(d)) || d < low || d > high)
        return false;
    out = int(d);
    return true;
}

} // namespace

// The label lists are copies for the page. applyNumEdit takes its bounds from the global lists, so
// setAllType and setAllMethod change what is shown but not which indices are accepted.
OperationControl::OperationControl(QObject *parent)
    : QObject(parent)
    , mAllType(NUM_CALC_TYPE_LABEL)
    , mAllMethod(NUM_CALC_METHOD_LABEL)
{
}

void OperationControl::init(QQmlApplicationEngine &engine, ChannelControl *channelControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("OperationControl"), this);
    mChannelControl = channelControl;
    // This gives the page a channel list before a channel is chosen; setChNameOfFourOper later
    // replaces the whole object with a current one.
    mConfigFourOperArgs.insert(
        QStringLiteral("allChName"), QJsonArray::fromStringList(mOperationModel.getAllChName()));
}

// Call this once: a second call would connect everything again, and each edit would then be
// handled twice.
void OperationControl::setRootObject(QObject *root)
{
    mRootObject = root;
    if (!SettingsInput::hasChannelControl(mChannelControl, "setRootObject"))
        return;
    ChannelModel &registry = mChannelControl->mChannelModel;
    mOperationModel.setChannelModel(&registry);
    connect(&mOperationModel, &OperationModel::sigAllUnitName, this, [this](QStringList names) {
        // The table first: the page reads it again when the list changes.
        mNumericalCalc = rowsJson();
        setAllUnitName(names);
    });
    // Emitting sigTestState on this object starts or stops the model. No copy of the state is kept
    // here; the run lock asks the channel registry instead.
    connect(this, &OperationControl::sigTestState, this, [this](bool state) {
        if (state)
            mOperationModel.testStart();
        else
            mOperationModel.testStop();
    });
    // The registry's own changes go through the same slot as the page's edits, so they meet the
    // same run lock and value checks.
    connect(&registry, &ChannelModel::sigInitWaveOperChSwitch, this,
        &OperationControl::onWaveformChange);
    connect(&mOperationModel, &OperationModel::sigNumArgsInit, this,
        [this] { setNumericalCalc(rowsJson()); });
    // The root's signals are known only at run time, hence the connections by text. A signature
    // that does not match compiles and shows up only as a warning when this runs.
    connect(root, SIGNAL(numericalchange(QVariant, QVariant, QVariant)), this,
        SLOT(onNumClacChange(QVariant, QVariant, QVariant)));
    connect(root, SIGNAL(waveformchange(QString, QString, QVariant)), this,
        SLOT(onWaveformChange(QString, QString, QVariant)));
    connect(root, SIGNAL(operationcontrol(bool)), this, SLOT(initUI(bool)));
}

void OperationControl::initArgs()
{
    loadArgs();
}

QJsonArray OperationControl::rowsJson()
{
    return mOperationModel.numArgsToJsonArray(mOperationModel.mNumArgs);
}

// The model is filled first and the page's table read back from it, so both hold the same rows.
void OperationControl::resetRows()
{
    for (int r = 0; r < OperationModel::kRows; ++r)
        mOperationModel.setNumArgs(r, NumericalArgs());
    setNumericalCalc(rowsJson());
}

void OperationControl::loadArgs()
{
    // A missing key counts as off. If the switch already has the loaded value, storeSetting does
    // nothing, so no file is written and no signal is sent.
    const QVariant on = mOperationModel.getLevel1(QStringLiteral("numCalcSwitch"));
    setNumCalcSwitch(on.isValid() ? on.toBool() : false);
    const QJsonValue table = mOperationModel.json.value(QStringLiteral("numCalcTable"));
    if (!table.isArray()) {
        resetRows();
        return;
    }
    // A unit or channel choice does not survive a restart: the units may
    // have changed meanwhile. Type, threshold and method do.
    const QJsonArray stored = table.toArray();
    // The result has kRows rows whatever the file holds. Reading past the end of the stored array
    // gives an empty object, so a table of 3 rows is filled up with empty ones, and surplus rows
    // are dropped.
    QJsonArray rows;
    for (int r = 0; r < OperationModel::kRows; ++r) {
        QJsonObject row = stored.at(r).toObject();
        // A row in use points back to entry 0 of the unit list, and a row of type 0 carries no
        // unit at all. For example, type 2 with targetUnit 3 and threshold 5 becomes type 2,
        // targetUnit 0, threshold 5.
        if (row.value(QStringLiteral("type")).toInt() != 0)
            row.insert(QStringLiteral("targetUnit"), 0);
        else
            row.remove(QStringLiteral("targetUnit"));
        row.remove(QStringLiteral("targetChName"));
        rows.append(row);
    }
    setNumericalCalc(rows);
    // Each model row goes back to its defaults before the JSON is read in, so nothing of a table
    // loaded earlier stays behind in fields the JSON lacks.
    for (int r = 0; r < OperationModel::kRows; ++r)
        mOperationModel.setNumArgs(r, NumericalArgs());
    mOperationModel.jsonArrayToNumArgs(rows, mOperationModel.mNumArgs);
}

void OperationControl::initProperty()
{
    // Unlike the rows, the switch is written to the file here if it was on.
    setNumCalcSwitch(false);
    resetRows();
}

void OperationControl::setRecordInterval(double seconds)
{
    mOperationModel.setRecordInterval(seconds);
}

// The caller should hold the returned pointer for as long as it uses the unit or a channel record
// from it, since the shared pointer keeps the unit alive meanwhile.
QSharedPointer<UnitBase> OperationControl::waveUnit(const char *operation) const
{
    const QSharedPointer<UnitBase> wave
        = SettingsInput::liveUnit(mChannelControl, kWaveUnitId, operation);
    if (mChannelControl && !wave)
        qInfo() << "error: unitBase is null!!!";
    return wave;
}

// ---- the numerical table ---------------------------------------------------

void OperationControl::setAllType(QStringList types)
{
    // An equal list sends no signal, so a page that writes back what it has just read does not
    // start another round.
    if (types == mAllType)
        return;
    mAllType = types;
    emit sigAllType();
}

void OperationControl::setAllMethod(QStringList methods)
{
    if (methods == mAllMethod)
        return;
    mAllMethod = methods;
    emit sigAllMethod();
}

void OperationControl::setNumCalcSwitch(bool on)
{
    // mOperationModel appears twice because it is both the receiver of the value and the settings
    // file that storeSetting rewrites.
    storeSetting(
        this, mNumCalcSwitch, on, mOperationModel, "numCalcSwitch",
        [this](bool v) { mOperationModel.setNumCalcSwitch(v); },
        &OperationControl::sigNumCalcSwitch);
}

// The page sends a unit as an index into this list and applyNumEdit looks the name up here, so the
// order must be the one the page shows.
void OperationControl::setAllUnitName(QStringList names)
{
    if (names == mAllUnitName)
        return;
    mAllUnitName = names;
    emit sigAllUnitName();
}

// Changes the page's copy and nothing else: neither the model's rows nor the file follow. It
// signals for equal rows too.
void OperationControl::setNumericalCalc(QJsonArray rows)
{
    mNumericalCalc = rows;
    emit sigNumericalCalc();
}

void OperationControl::setNumericalCalcRow(QJsonObject row)
{
    mNumericalCalcRow = row;
    emit sigNumericalCalcRow();
}

// Works on the row it is given, so a refused value costs the caller nothing but its copy. Unit and
// channel arrive as indices and are kept as names: index 1 stores the second name of the list.
bool OperationControl::applyNumEdit(NumericalArgs &row, const QString &label, const QVariant &val)
{
    int i = 0;
    if (label == QLatin1String("type")) {
        if (!intIn(val, 0, NUM_CALC_TYPE_LABEL.size() - 1, i))
            return false;
        row.type = i;
    } else if (label == QLatin1String("targetUnit")) {
        if (!intIn(val, 0, mAllUnitName.size() - 1, i))
            return false;
        row.targetUnit = mAllUnitName.at(i);
    } else if (label == QLatin1String("targetChName")) {
        // The channels offered depend on the unit already in the row, so the unit has to be chosen
        // before the channel. A unit without channels refuses every index.
        const QStringList chs = mOperationModel.getChOfUnit(row.targetUnit);
        if (!intIn(val, 0, chs.size() - 1, i))
            return false;
        row.targetChName = chs.at(i);
    } else if (label == QLatin1String("threshold")) {
        bool ok = false;
        // Text such as "inf" or "nan" converts without an error, but JSON has no such numbers, so
        // finiteness is tested separately.
        const double threshold = val.toDouble(&ok);
        if (!ok || !SettingsInput::isFinite(threshold))
            return false;
        row.threshold = threshold;
    } else if (label == QLatin1String("method")) {
        if (!intIn(val, 0, NUM_CALC_METHOD_LABEL.size() - 1, i))
            return false;
        row.method = i;
    }
    return true;
}

// The page counts rows from 1 and the model from 0: index 10 edits model row 9, and index 0 is
// refused.
void OperationControl::onNumClacChange(QVariant index, QVariant label, QVariant val)
{
    const QString name = plain(label).toString();
    val = plain(val);
    int row = 0;
    if (!intIn(plain(index), 1, OperationModel::kRows, row)) {
        qWarning() << "onNumClacChange refused: no row" << index << name << val;
        return;
    }
    // The edit is made on a copy, which reaches the model only after the value has been accepted.
    NumericalArgs args = mOperationModel.numArgs(row - 1);
    if (!applyNumEdit(args, name, val)) {
        qWarning() << "onNumClacChange refused:" << row << name << val;
        return;
    }
    mOperationModel.setNumArgs(row - 1, args);
    // The table is read back from the model because rowsJson checks rows against the live units,
    // so the row shown may differ from what was entered. The member is assigned directly, and just
    // the one row is announced.
    mNumericalCalc = rowsJson();
    setNumericalCalcRow(mNumericalCalc.at(row - 1).toObject());
    // The whole table is stored under one key, even though a single row changed.
    mOperationModel.setLevel1(QStringLiteral("numCalcTable"), mNumericalCalc, true);
}

// ---- the wave-math channels ---------------------------------------------------

bool OperationControl::applyWaveEdit(
    UnitBase &wave, ChMessage &ch, const QString &chName, const QString &label, const QVariant &val)
{
    // The caller has already made sure of the unit and of ch.waveArgs. A unit also implies a
    // channel control, which is why none of these is tested again here.
    ChannelModel &registry = mChannelControl->mChannelModel;
    WaveClacArgs &w = *ch.waveArgs;
    // A channel missing from gChannels counts as off: its colour and limits are still stored, but
    // the registry does not announce them.
    const bool on = gChannels.value(chName, false);
    if (label == QLatin1String("Color")) {
        if (!QColor::isValidColor(val.toString()))
            return false;
        const QColor color(val.toString());
        {
            // Here and below the lock ends before a signal is emitted. A directly connected slot
            // runs inside the emit and could need the same lock, which would then block.
            UnitWriteLocker lock(&wave);
            ch.color = color;
        }
        if (on)
            emit registry.sigChColor(chName, color);
    } else if (label == QLatin1String("Formula Type")) {
        int type = 0;
        if (!intIn(val, 0, kLastFormulaType, type))
            return false;
        QString formula;
        {
            UnitWriteLocker lock(&wave);
            w.formulaType = type;
            formula = w.fourOperFormula;
        }
        // The new type must be in the record by now, since the model builds the label for types 1
        // to 4 from that record. Type 0 shows its stored text.
        emit sigFormula(type != 0 ? mOperationModel.getCurFurmulaLabel(&ch) : formula);
    } else if (label == QLatin1String("Formula")) {
        const QString text = val.toString();
        // Type 0 and the other types keep separate texts, so changing the type does not overwrite
        // the other text.
        if (w.formulaType == 0) {
            if (text.isEmpty())
                return false; // nothing to store
            UnitWriteLocker lock(&wave);
            w.fourOperFormula = text;
        } else {
            {
                UnitWriteLocker lock(&wave);
                w.formula = text;
            }
            emit sigFormula(text);
        }
    } else if (label == QLatin1String("Upper") || label == QLatin1String("Lower")) {
        bool ok = false;
        const double limit = val.toDouble(&ok);
        if (!ok || !SettingsInput::isFinite(limit))
            return false;
        {
            // The conditional picks the member to assign: "Upper" with 5 sets w.upper to 5 and
            // leaves w.lower alone.
            UnitWriteLocker lock(&wave);
            (label == QLatin1String("Upper") ? w.upper : w.lower) = limit;
        }
        if (on)
            emit registry.sigYRange(chName, w.lower, w.upper);
    } else if (label == QLatin1String("Unit")) {
        {
            UnitWriteLocker lock(&wave);
            w.units = val.toString();
        }
        emit sigUnitsChange();
    }
    return true;
}

void OperationControl::promptRunLock() const
{
    if (mChannelControl)
        mChannelControl->promptRunLock();
}

bool OperationControl::refusedDuringRun(const QString &what) const
{
    // Without a channel control nothing counts as locked; the callers then stop at waveUnit, which
    // returns null.
    if (!mChannelControl || !mChannelControl->mChannelModel.getTestState())
        return false;
    refuseRunLocked(what);
    return true;
}

void OperationControl::onWaveformChange(QString chName, QString label, QVariant val)
{
    val = plain(val);
    qInfo() << "onWaveformChange" << chName << label << val;
    // The channel set and the recorded values of the run.
    static const QStringList runLocked{QStringLiteral("Switch"), QStringLiteral("Formula Type"),
        QStringLiteral("Formula"), QStringLiteral("FormulaArray")};
    // The lock is tested before the unit is looked up or anything is changed, so a refused edit
    // leaves no trace in the record.
    if (runLocked.contains(label) && refusedDuringRun(chName + QLatin1Char(' ') + label))
        return;
    const QSharedPointer<UnitBase> wave = waveUnit("onWaveformChange");
    if (!wave)
        return;
    // This is a plain pointer, valid here because `wave` holds the unit until the slot returns. A
    // channel without waveArgs has nothing to edit.
    ChMessage *ch = wave->channelMessage(chName);
    if (!ch || !ch->waveArgs) {
        qInfo() << "error: chMessage is null!!!";
        return;
    }
    if (label == QLatin1String("Switch")) {
        // The registry does the switching, and the save at the end of this slot is skipped.
        mChannelControl->mChannelModel.setChSwitch(chName, val.toBool());
        return;
    }
    if (label == QLatin1String("FormulaArray")) {
        // Kept in the record only: it reaches the file with the channel's
        // next written change.
        UnitWriteLocker lock(wave.data());
        ch->waveArgs->fourOperList = val.toList();
        return;
    }
    if (!applyWaveEdit(*wave, *ch, chName, label, val)) {
        qWarning() << "onWaveformChange refused:" << chName << label << val;
        return;
    }
    // All of the channel's arguments are written as one object under its name plus "_CH_ARGS",
    // which also carries along a token list stored earlier. The locks taken for the edit are
    // released by now.
    wave->setLevel1<QJsonObject>(chName + QStringLiteral("_CH_ARGS"), wave->saveArgs(chName), true);
}

void OperationControl::setWaveCalcFormula(QJsonArray rows)
{
    if (rows == mWaveCalcFormula)
        return;
    mWaveCalcFormula = rows;
    emit sigWaveCalcFormula();
}

void OperationControl::setWaveCalcDisplay(QJsonArray rows)
{
    if (rows == mWaveCalcDisplay)
        return;
    mWaveCalcDisplay = rows;
    emit sigWaveCalcDisplay();
}

void OperationControl::setPageField(QString page)
{
    // Remembered so that setCopyData knows which table to rebuild after a copy.
    mPageField = page;
    qInfo() << "setPageField" << page;
    if (!SettingsInput::hasChannelControl(mChannelControl, "setPageField"))
        return;
    // The table is refreshed before sigPageField goes out, so a page reacting to that signal finds
    // current rows. Choosing the same page again refreshes it too.
    if (const QSharedPointer<UnitBase> wave = waveUnit("setPageField")) {
        if (page == QLatin1String("Formula"))
            setWaveCalcFormula(wave->allInputArgs());
        else if (page == QLatin1String("Display"))
            setWaveCalcDisplay(wave->allDisplayArgs());
    }
    emit sigPageField();
}

void OperationControl::setChNameOfFormula(QString chName)
{
    // The name must be set before setConfigFormulaArgs runs, because that method writes to the
    // channel named here.
    mChNameOfFormula = chName;
    const QSharedPointer<UnitBase> wave = waveUnit("setChNameOfFormula");
    if (!wave)
        return;
    QJsonObject args = wave->waveConfigArgs(chName);
    const QStringList offered = mOperationModel.getAllChName();
    args.insert(QStringLiteral("allChName"), QJsonArray::fromStringList(offered));
    // With A, B and C offered, a source B gives index 1. A source no longer offered gives index 0
    // and the name A; with nothing offered the index is 0 and the name stays.
    const int index = offered.indexOf(args.value(QStringLiteral("chName")).toString());
    if (index >= 0) {
        args.insert(QStringLiteral("chNameIndex"), index);
    } else {
        // The source went off: the first channel offered takes its place.
        args.insert(QStringLiteral("chNameIndex"), 0);
        if (!offered.isEmpty())
            args.insert(QStringLiteral("chName"), offered.first());
    }
    // Outside a run the arguments, including a replaced source, are also written to the unit.
    // During a run that path would refuse them and prompt, although the user has merely opened a
    // channel.
    if (mChannelControl->mChannelModel.getTestState()) {
        // Only shown: a run keeps the source the channel was started with.
        mConfigFormulaArgs = args;
        emit sigConfigFormulaArgs();
    } else {
        setConfigFormulaArgs(args);
    }
    emit sigChNameOfFormula();
}

void OperationControl::setConfigFormulaArgs(QJsonObject args)
{
    // Both refusals come before the member is assigned, so the page's copy and the unit keep their
    // former values.
    if (!SettingsInput::allFinite(args)) {
        qWarning() << "setConfigFormulaArgs refused: not a finite number" << args;
        return;
    }
    if (refusedDuringRun(QStringLiteral("setup of ") + mChNameOfFormula))
        return;
    mConfigFormulaArgs = args;
    const QSharedPointer<UnitBase> wave = waveUnit("setConfigFormulaArgs");
    if (!wave)
        return;
    // The unit gets the setup before the signal, so a listener that reads the unit back sees the
    // new values.
    wave->setWaveConfigArgs(mChNameOfFormula, args);
    emit sigConfigFormulaArgs();
}

void OperationControl::setChNameOfFourOper(QString chName)
{
    mChNameOfFourOper = chName;
    const QSharedPointer<UnitBase> wave = waveUnit("setChNameOfFourOper");
    if (!wave)
        return;
    QJsonObject args = wave->fourOperArgs(chName);
    args.insert(
        QStringLiteral("allChName"), QJsonArray::fromStringList(mOperationModel.getAllChName()));
    setConfigFourOperArgs(args);
    emit sigChNameOfFourOper();
}

// Just the page's copy changes and nothing is written to the unit, so no run lock is needed.
void OperationControl::setConfigFourOperArgs(QJsonObject args)
{
    mConfigFourOperArgs = args;
    emit sigConfigFourOperArgs();
}

void OperationControl::setCopyData(QJsonObject data)
{
    if (refusedDuringRun(QStringLiteral("copy of ")
            + data.value(QStringLiteral("sourceCh")).toString()))
        return;
    mCopyData = data;
    const QSharedPointer<UnitBase> wave = waveUnit("setCopyData");
    if (!wave)
        return;
    SettingsInput::copyWithinUnit(*wave, data, &UnitBase::waveCopyData);
    // Only the table on screen is rebuilt; the other one is refreshed when setPageField selects
    // it.
    if (mPageField == QLatin1String("Formula"))
        setWaveCalcFormula(wave->allInputArgs());
    else if (mPageField == QLatin1String("Display"))
        setWaveCalcDisplay(wave->allDisplayArgs());
    emit sigCopyData();
}

void OperationControl::initUI(bool state)
{
    qInfo() << "initUI" << state;
    // Only false is passed on to the channel control; true is merely logged.
    if (!state) {
        if (SettingsInput::hasChannelControl(mChannelControl, "initUI"))
            mChannelControl->initUI(false);
    }
    qInfo() << "OperationControl::initUI end";
}
