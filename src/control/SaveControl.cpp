/*
 * Holds the settings for automatic and manual saving and hands each accepted change to mSaveModel,
 * to the settings file and to the page through a notify signal. Loading, factory reset and page
 * edits share the same setters, which lead to setSavePath, setCustomName or setOrdinary. Most
 * automatic settings first pass a run lock, because a run keeps what it started with. init must
 * come before setRootObject, which connects to the controls stored there. The three divide parts
 * reach the engine as one sum in seconds, made by onAutoDivideTime.
 */
#include "SaveControl.h"

#include "control/ChannelControl.h"
#include "control/FileControl.h"
#include "control/MeasureControl.h"
#include "control/PersistedSetting.h"
#include "control/RunLock.h"
#include "control/SettingsInput.h"
#include "model/FileModel.h"
#include "rpc/ProcessPorts.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace {
// Factory values; also the values of keys missing from "config/save.conf".
const QString kDefaultPath;
const int kDefaultNameType = 0;
// Must itself satisfy isValidName, or initProperty could not restore it.
const QString kDefaultCustomName = QStringLiteral("file");
const int kDefaultFileSaveType = 0;
const bool kDefaultDecimation = false;
const int kDefaultDecimationFactor = 2;
const bool kDefaultIsSave = false;
const bool kDefaultIsDivide = false;
const int kDefaultDivideDay = 0;
const int kDefaultDivideHour = 0;
// With zero days and hours the factory divide time is 10 * 60 = 600 seconds.
const int kDefaultDivideMin = 10;
const bool kDefaultIsSaveCalcRes = false;
const int kDefaultSaveKeySet = 1;
const int kDefaultSaveType = 0;
const int kDefaultWaveRange = 0;
} // namespace

SaveControl::SaveControl(QObject *parent)
    : QObject(parent)
{
    // Connected in the constructor, so mRunning follows the run state even before init and
    // setRootObject. The run lock and onManualSave both depend on it.
    connect(this, &SaveControl::sigTestState, this, [this](bool running) { mRunning = running; });
    mSaveModel.setPortLinks(processPorts());
}

SaveControl::~SaveControl()
{
    saveArgs();
}

void SaveControl::init(QQmlApplicationEngine &engine, MeasureControl *measureControl,
    FileControl *fileControl, ChannelControl *channelControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("SaveControl"), this);
    mMeasureControl = measureControl;
    mChannelControl = channelControl;
    // Returning here leaves the model without a channel registry and the file control unset.
    if (!SettingsInput::hasChannelControl(mChannelControl, "init"))
        return;
    // The engine looks channels up for its data-file columns.
    mSaveModel.setChannelModel(&mChannelControl->mChannelModel);
    // setRootObject and resolvePath both test this pointer before they use it.
    mFileControl = fileControl;
}

void SaveControl::setRootObject(QObject *root)
{
    mRootObject = root;
    // All three parts lead to one slot that adds them up again. Without these connections a
    // changed part would be stored and shown but would not reach the engine.
    connect(this, &SaveControl::sigAutoDivideDay, this, &SaveControl::onAutoDivideTime);
    connect(this, &SaveControl::sigAutoDivideHour, this, &SaveControl::onAutoDivideTime);
    connect(this, &SaveControl::sigAutoDivideMin, this, &SaveControl::onAutoDivideTime);
    connect(&mSaveModel, &SaveModel::sigScreenShot, this, &SaveControl::sigScreenShot);
    if (mFileControl) {
        // When the disk list changes, both paths are set to themselves so that their disk names
        // are looked up again. The automatic path passes the run lock here because it is equal to
        // the current one.
        connect(mFileControl, &FileControl::sigAllDiskName, this, [this]() {
            setAutoSavePath(mAutoSavePath);
            setManualSavePath(mManualSavePath);
        });
    }
    // The divide and disk connections above work without a measure control; the ones below,
    // including those to the root object, are not made.
    if (!mMeasureControl) {
        qInfo() << "setRootObject"
                << "mMeasureControl is null";
        return;
    }
    connect(mMeasureControl, &MeasureControl::sigRecordType, this,
        [this]() { mSaveModel.setRecordType(mMeasureControl->getRecordType()); });
    // These signals are matched by text at run time, so a changed signature on either side would
    // compile and then fail with a warning.
    connect(root, SIGNAL(savemanual()), this, SLOT(onManualSave()));
    connect(root, SIGNAL(savecontrol(bool)), this, SLOT(initUI(bool)));
    // Taken here rather than on the save page: the main screen shows the
    // file page in the save page's place, so no save page is there to hear
    // the chosen folder when the file page hands it back.
    connect(root, SIGNAL(toExcrouter(QString)), this, SLOT(onToExcrouter(QString)));
}

void SaveControl::initArgs()
{
    loadArgs();
}

// Call this outside a run: the locked setters refuse a differing value while one is active. Each
// value goes through its setter, so the model and the page receive it as they would an edit.
void SaveControl::loadArgs()
{
    const auto value = [this](const char *key, const QVariant &fallback) {
        // Validity is what tells a missing key from a stored false, 0 or empty text, which must
        // not be replaced by the fallback.
        const QVariant stored = mSaveModel.getLevel1(QLatin1String(key));
        return stored.isValid() ? stored : fallback;
    };
    setAutoSavePath(value("autoSavePath", kDefaultPath).toString());
    setManualSavePath(value("manualSavePath", kDefaultPath).toString());
    setAutoFileNameType(value("autoFileNameType", kDefaultNameType).toInt());
    setManualFileNameType(value("manualFileNameType", kDefaultNameType).toInt());
    // Start-up is not over while loading: a bad stored name is dropped
    // without a prompt.
    const QString autoName = value("autoCustomName", kDefaultCustomName).toString();
    // A refused name leaves the field as it was before loading.
    if (isValidName(autoName))
        setAutoCustomName(autoName);
    else
        qInfo() << "autoCustomName" << autoName;
    const QString manualName = value("manualCustomName", kDefaultCustomName).toString();
    if (isValidName(manualName))
        setManualCustomName(manualName);
    else
        qInfo() << "manualCustomName" << manualName;
    setAutoFileSaveType(value("autoFileSaveType", kDefaultFileSaveType).toInt());
    setManualFileSaveType(value("manualFileSaveType", kDefaultFileSaveType).toInt());
    setAutoDecimation(value("autoDecimation", kDefaultDecimation).toBool());
    setManualDecimation(value("manualDecimation", kDefaultDecimation).toBool());
    // The factor follows the switch on purpose of order: setAutoDecimation sends the factor held
    // so far, and this call then replaces it if the stored one differs.
    setAutoDecimationFactor(value("autoDecimationFactor", kDefaultDecimationFactor).toInt());
    setManualDecimationFactor(value("manualDecimationFactor", kDefaultDecimationFactor).toInt());
    setAutoIsSave(value("autoIsSave", kDefaultIsSave).toBool());
    setAutoIsDivide(value("autoIsDivide", kDefaultIsDivide).toBool());
    setAutoIsSaveCalcRes(value("autoIsSaveCalcRes", kDefaultIsSaveCalcRes).toBool());
    setManualSaveKeySet(value("manualSaveKeySet", kDefaultSaveKeySet).toInt());
    setManualSaveType(value("manualSaveType", kDefaultSaveType).toInt());
    setManualSaveWaveRange(value("manualSaveWaveRange", kDefaultWaveRange).toInt());
    // Each part that changes recalculates the divide time, so the engine may briefly get a sum of
    // new and old parts until the minutes are in.
    setAutoDivideDay(value("autoDivideDay", kDefaultDivideDay).toInt());
    setAutoDivideHour(value("autoDivideHour", kDefaultDivideHour).toInt());
    setAutoDivideMin(value("autoDivideMin", kDefaultDivideMin).toInt());
    // The engine needs the divide time even when no part changed.
    onAutoDivideTime();
}

// Call this outside a run as well: the locked automatic settings would be refused, while the
// manual ones would be reset. Every value that changes is also written to the settings file.
void SaveControl::initProperty()
{
    setAutoSavePath(kDefaultPath);
    setManualSavePath(kDefaultPath);
    setAutoFileNameType(kDefaultNameType);
    setManualFileNameType(kDefaultNameType);
    setAutoCustomName(kDefaultCustomName);
    setManualCustomName(kDefaultCustomName);
    setAutoFileSaveType(kDefaultFileSaveType);
    setManualFileSaveType(kDefaultFileSaveType);
    setAutoDecimation(kDefaultDecimation);
    setManualDecimation(kDefaultDecimation);
    setAutoDecimationFactor(kDefaultDecimationFactor);
    setManualDecimationFactor(kDefaultDecimationFactor);
    setAutoIsSave(kDefaultIsSave);
    setAutoIsDivide(kDefaultIsDivide);
    setAutoIsSaveCalcRes(kDefaultIsSaveCalcRes);
    setManualSaveKeySet(kDefaultSaveKeySet);
    setManualSaveType(kDefaultSaveType);
    setManualSaveWaveRange(kDefaultWaveRange);
    setAutoDivideDay(kDefaultDivideDay);
    setAutoDivideHour(kDefaultDivideHour);
    setAutoDivideMin(kDefaultDivideMin);
}

// Nothing is left to write here, since an accepted change is stored inside its own setter.
void SaveControl::saveArgs()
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

void SaveControl::onToExcrouter(const QString &path)
{
    // The file page serves several askers, and the root's operatorFileObj property names the
    // current one. Any other name, or a missing root object, matches neither branch and the folder
    // is ignored.
    const QString asker
        = mRootObject ? mRootObject->property("operatorFileObj").toString() : QString();
    if (asker == QLatin1String("AutoSave"))
        setAutoSavePath(path);
    else if (asker == QLatin1String("ManualSave"))
        setManualSavePath(path);
}

void SaveControl::onManualSave()
{
    // As the front panel's save key: the run's samples are not complete
    // until it ends, and a run empties them when it starts.
    if (mRunning || monitoring()) {
        qInfo() << "manual save refused:" << (mRunning ? "measuring" : "monitoring");
        // monitoring() is false while a run is active, so exactly one of the two prompts applies.
        PromptWin::instance(
            mRunning ? PROMPT_NO_SAVE_WHILE_MEASURING : PROMPT_NO_SAVE_WHILE_MONITORING, true, false)
            ->exec();
        return;
    }
    mSaveModel.onManualSave();
}

bool SaveControl::monitoring() const
{
    // The registry's test state covers both a run and monitor mode, so the run has to be excluded:
    // state on with mRunning false is monitoring, state on with mRunning true is a run. Without a
    // channel control the answer is false.
    return !mRunning && mChannelControl && mChannelControl->mChannelModel.getTestState();
}

void SaveControl::promptRunLock() const
{
    promptRunLocked();
}

bool SaveControl::refusedDuringRun(const char *setting, const QVariant &value) const
{
    // A refusal is logged and prompts the user, so callers should ask only when the value would
    // really change.
    return refusedWhileLocked(mRunning || monitoring(), setting, value);
}

void SaveControl::onAutoDivideTime()
{
    // A stored day count above 24855 would overflow 32 bits.
    const qint64 seconds = qint64(mAutoDivideDay) * 86400 + qint64(mAutoDivideHour) * 3600
        + qint64(mAutoDivideMin) * 60;
    // One day, 2 hours and 30 minutes give 86400 + 7200 + 1800 = 95400 seconds. 24856 days would
    // be 2147558400, above the largest int, and are cut to INT_MAX; a negative sum becomes 0. The
    // parts are widened before they are multiplied, so the sum is still right when it is clamped.
    mSaveModel.setDivideTime(int(std::min<qint64>(std::max<qint64>(seconds, 0), INT_MAX)));
}

// Allows ASCII letters and digits: "file2" passes, while "file_2" and "my file" do not. An empty
// name passes too.
bool SaveControl::isValidName(const QString &name)
{
    static const QRegularExpression rule(QStringLiteral("^[a-zA-Z0-9]*$"));
    return rule.match(name).hasMatch();
}

// Replaces the disk name at the front of a stored path with the place where that disk is now. If
// the disk USB1 is found at /mnt/a, "USB1/data" becomes "/mnt/a/data".
QString SaveControl::resolvePath(const QString &path, bool *diskGone) const
{
    // Cleared first, so the early returns below do not report a missing disk.
    if (diskGone)
        *diskGone = false;
    // Without a slash there is no disk name to replace, and the path goes back unchanged.
    if (path.isEmpty() || !path.contains(QLatin1Char('/')))
        return path;
    QStringList parts = path.split(QLatin1Char('/'));
    // A damaged settings file must not lead a save out of its disk.
    for (int i = 1; i < parts.size(); ++i) {
        // Part 0 is left out of the check because the lookup replaces it. The others are compared
        // whole, so a folder "a..b" is allowed and ".." is not.
        const QString &part = parts.at(i);
        if (part == QLatin1String(".") || part == QLatin1String("..")
            || part.contains(QLatin1Char('\\')) || part.contains(QChar(0))) {
            qInfo() << "save path leaves its disk" << path;
            return QString();
        }
    }
    // A disk the file model has no path for, or a missing file control, ends in an empty disk
    // path, which is what diskGone reports.
    const QString diskPath = mFileControl ? mFileControl->getFileModel()->getDiskPath(parts.at(0))
                                          : QString();
    if (diskGone)
        *diskGone = diskPath.isEmpty();
    parts[0] = diskPath;
    const QString resolved = parts.join(QLatin1Char('/'));
    qInfo() << "diskPath" << diskPath << "savePath" << resolved;
    return resolved;
}

// The field and the settings file keep the path with its disk name, and only the model gets the
// resolved one. The path can therefore be resolved again when the disk turns up elsewhere.
void SaveControl::setSavePath(SaveType kind, QString &field, const QString &path,
    const char *key, void (SaveControl::*notify)())
{
    // Applied also when unchanged: the disk may have moved.
    field = path;
    qInfo() << key << path;
    bool diskGone = false;
    mSaveModel.setSavePath(kind, resolvePath(path, &diskGone));
    // The model is told about a missing disk for automatic saving; for a manual path the result is
    // dropped.
    if (kind == SAVE_AUTO)
        mSaveModel.setAutoSaveDiskGone(diskGone);
    mSaveModel.setLevel1(QLatin1String(key), field, true);
    emit(this->*notify)();
}

void SaveControl::setCustomName(SaveType kind, QString &field, const QString &name,
    const char *key, void (SaveControl::*notify)())
{
    if (!isValidName(name)) {
        // The prompt appears only while the message window is shown; otherwise a refused name is
        // just logged.
        if (MessageWin::getInstance()->getIsShow())
            PromptWin::instance(PROMPT_NAME_CHARACTERS, true, false)->exec();
        qInfo() << key << "refused" << name;
        return;
    }
    // Tested after the validity check, so an unchanged name neither rewrites the file nor signals.
    if (name == field)
        return;
    field = name;
    mSaveModel.setCustomFileName(kind, name);
    mSaveModel.setLevel1(QLatin1String(key), field, true);
    emit(this->*notify)();
    qInfo() << key << name;
}

// Supplies storeSetting with this control and with mSaveModel as the file to write. The template
// is defined in this source file, so the setters that use it have to stay here as well.
template <typename T, typename Apply>
void SaveControl::setOrdinary(
    T &field, const T &value, const char *key, Apply apply, void (SaveControl::*notify)())
{
    storeSetting(this, field, value, mSaveModel, key, apply, notify);
}

template <typename T, typename Apply>
void SaveControl::setTakenAtStart(
    T &field, const T &value, const char *key, Apply apply, void (SaveControl::*notify)())
{
    // The comparison comes first: a page writing back the current value during a run must not
    // bring up the prompt.
    if (value != field && refusedDuringRun(key, value))
        return;
    setOrdinary(field, value, key, apply, notify);
}

void SaveControl::setAutoSavePath(const QString &path)
{
    // The same path again is no change: the disk list's re-resolution.
    if (path != mAutoSavePath && refusedDuringRun("autoSavePath", path))
        return;
    setSavePath(SAVE_AUTO, mAutoSavePath, path, "autoSavePath", &SaveControl::sigAutoSavePath);
}

// There is no run lock on the manual settings. They can be changed during a run, and onManualSave
// refuses the save itself until the run is over.
void SaveControl::setManualSavePath(const QString &path)
{
    setSavePath(
        SAVE_MANUAL, mManualSavePath, path, "manualSavePath", &SaveControl::sigManualSavePath);
}

void SaveControl::setAutoCustomName(const QString &name)
{
    // The lock comes before the character check, so during a run a new name with bad characters
    // gets the run prompt and not the one about names.
    if (name != mAutoCustomName && refusedDuringRun("autoCustomName", name))
        return;
    setCustomName(
        SAVE_AUTO, mAutoCustomName, name, "autoCustomName", &SaveControl::sigAutoCustomName);
}

void SaveControl::setManualCustomName(const QString &name)
{
    setCustomName(SAVE_MANUAL, mManualCustomName, name, "manualCustomName",
        &SaveControl::sigManualCustomName);
}

// A run keeps its way of naming files, so this goes through the lock, unlike its manual
// counterpart below.
void SaveControl::setAutoFileNameType(int type)
{
    setTakenAtStart(mAutoFileNameType, type, "autoFileNameType",
        [this](int v) { mSaveModel.setFileNameType(SAVE_AUTO, v); },
        &SaveControl::sigAutoFileNameType);
}

void SaveControl::setManualFileNameType(int type)
{
    setOrdinary(mManualFileNameType, type, "manualFileNameType",
        [this](int v) { mSaveModel.setFileNameType(SAVE_MANUAL, v); },
        &SaveControl::sigManualFileNameType);
}

void SaveControl::setAutoFileSaveType(int type)
{
    setTakenAtStart(mAutoFileSaveType, type, "autoFileSaveType",
        [this](int v) { mSaveModel.setFileFormat(SAVE_AUTO, v); },
        &SaveControl::sigAutoFileSaveType);
}

void SaveControl::setManualFileSaveType(int type)
{
    setOrdinary(mManualFileSaveType, type, "manualFileSaveType",
        [this](int v) { mSaveModel.setFileFormat(SAVE_MANUAL, v); },
        &SaveControl::sigManualFileSaveType);
}

void SaveControl::setAutoDecimation(bool on)
{
    setTakenAtStart(mAutoDecimation, on, "autoDecimation",
        [this](bool v) {
            // The factor is sent along with the switch, so the model has both whichever was
            // changed last. Switching on with a factor of 2 sends true and then 2.
            mSaveModel.setDecimation(SAVE_AUTO, v);
            mSaveModel.setDecimationFactor(SAVE_AUTO, mAutoDecimationFactor);
        },
        &SaveControl::sigAutoDecimation);
}

void SaveControl::setManualDecimation(bool on)
{
    setOrdinary(mManualDecimation, on, "manualDecimation",
        [this](bool v) {
            mSaveModel.setDecimation(SAVE_MANUAL, v);
            mSaveModel.setDecimationFactor(SAVE_MANUAL, mManualDecimationFactor);
        },
        &SaveControl::sigManualDecimation);
}

// The factor reaches the model even while decimation is off; setAutoDecimation sends it again when
// the switch changes.
void SaveControl::setAutoDecimationFactor(int factor)
{
    setTakenAtStart(mAutoDecimationFactor, factor, "autoDecimationFactor",
        [this](int v) { mSaveModel.setDecimationFactor(SAVE_AUTO, v); },
        &SaveControl::sigAutoDecimationFactor);
}

void SaveControl::setManualDecimationFactor(int factor)
{
    // The member already has the new factor when the lambda runs, so a later change of the switch
    // sends this same value.
    setOrdinary(mManualDecimationFactor, factor, "manualDecimationFactor",
        [this](int v) { mSaveModel.setDecimationFactor(SAVE_MANUAL, v); },
        &SaveControl::sigManualDecimationFactor);
}

void SaveControl::setAutoIsSave(bool on)
{
    setTakenAtStart(mAutoIsSave, on, "autoIsSave",
        [this](bool v) { mSaveModel.setAutoSaveSwitch(v); }, &SaveControl::sigAutoIsSave);
}

void SaveControl::setAutoIsDivide(bool on)
{
    // This passes on just the on or off state; the length of a part is sent separately by
    // onAutoDivideTime.
    setTakenAtStart(mAutoIsDivide, on, "autoIsDivide",
        [this](bool v) { mSaveModel.setAutoFileDivide(v); }, &SaveControl::sigAutoIsDivide);
}

// The divide parts reach the engine through onAutoDivideTime, connected to
// their notify signals.
void SaveControl::setAutoDivideDay(int day)
{
    setTakenAtStart(
        mAutoDivideDay, day, "autoDivideDay", [](int) {}, &SaveControl::sigAutoDivideDay);
}

void SaveControl::setAutoDivideHour(int hour)
{
    // The lambda can be empty because storeSetting signals last, when the member already has the
    // new value. Going from 10 minutes to 1 hour and 10 minutes makes the slot compute 3600 + 600
    // = 4200 seconds.
    setTakenAtStart(
        mAutoDivideHour, hour, "autoDivideHour", [](int) {}, &SaveControl::sigAutoDivideHour);
}

void SaveControl::setAutoDivideMin(int min)
{
    setTakenAtStart(
        mAutoDivideMin, min, "autoDivideMin", [](int) {}, &SaveControl::sigAutoDivideMin);
}

void SaveControl::setAutoIsSaveCalcRes(bool on)
{
    // Not locked, unlike the other automatic settings: it can be changed while a run is active and
    // reaches the model at once.
    setOrdinary(mAutoIsSaveCalcRes, on, "autoIsSaveCalcRes",
        [this](bool v) { mSaveModel.setAutoSaveNumCalcSwtich(v); },
        &SaveControl::sigAutoIsSaveCalcRes);
}

// The mode is stored and announced, but nothing is sent to the save model.
void SaveControl::setManualSaveKeySet(int mode)
{
    // The unit control relays the mode to the front-panel key.
    setOrdinary(
        mManualSaveKeySet, mode, "manualSaveKeySet", [](int) {}, &SaveControl::sigManualSaveKeySet);
}

void SaveControl::setManualSaveType(int type)
{
    // Despite its name, manualSaveType on the model is called here to set the value.
    setOrdinary(mManualSaveType, type, "manualSaveType",
        [this](int v) { mSaveModel.manualSaveType(v); }, &SaveControl::sigManualSaveType);
}

void SaveControl::setManualSaveWaveRange(int range)
{
    // As with the other ordinary settings, an equal value stops in storeSetting, so the model is
    // not called again for it.
    setOrdinary(mManualSaveWaveRange, range, "manualSaveWaveRange",
        [this](int v) { mSaveModel.setManualSaveRange(v); },
        &SaveControl::sigManualSaveWaveRange);
}
