/*
 * Takes recording settings from the pages and the settings file, and passes them on to the measure
 * model, the file and the listeners. Loading and factory reset both run through applyArgs, so they
 * meet the same checks as a change made on a page. Most setters drop an unchanged value, and those
 * for interval, record type and length also refuse a change during a run. The interval depends on
 * the number of open channels as well: setRecordInterval refuses one that is too short, and
 * chChange raises it when channels are added. The forecast comes back from the model through
 * signals connected in setRootObject.
 */
#include "MeasureControl.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "control/RunLock.h"
#include "control/SettingsInput.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

namespace {
// The settings and their defaults, in the order they are loaded.
const QString kDefaultInterval = QStringLiteral("10ms");
const bool kDefaultRepetitive = false;
const int kDefaultType = 1;
const int kDefaultDay = 0;
const int kDefaultHour = 0;
const int kDefaultMin = 0;
const int kDefaultSec = 10;
const bool kDefaultAlarmSource = false;

// Channel counts above which a record interval must be at least the given
// seconds.
const int kManyChannels = 100;
// These limits are in seconds and the channel counts are exclusive: 100 channels have no minimum,
// 101 need 0.02 s, 200 still 0.02 s and 201 need 0.05 s.
const double kManyChannelsMin = 0.02;
const int kMostChannels = 200;
const double kMostChannelsMin = 0.05;
} // namespace

// The interval text stays empty until the settings are loaded; setRecordInterval relies on that to
// treat the first value as a change.
MeasureControl::MeasureControl(QObject *parent)
    : QObject(parent)
    , mAllRecordInterval(ALL_RECORD_INTERVAL)
{
}

void MeasureControl::init(QQmlApplicationEngine &engine)
{
    engine.rootContext()->setContextProperty(QStringLiteral("MeasureControl"), this);
}

void MeasureControl::setRootObject(QObject *root)
{
    mRootObject = root;
    // QObject has no member of this name, so the signal of the root object can only be named by a
    // string, which is matched at run time.
    connect(root, SIGNAL(measurecontrol(bool)), this, SLOT(initUI(bool)));
    connect(&mMeasureModel, &MeasureModel::sigRecordNum, this, &MeasureControl::setMaxRecordNum);
    connect(&mMeasureModel, &MeasureModel::sigMaxRecordTime, this,
        [this](int day, int hour, int min, int sec) {
            setMaxRecordTime({ day, hour, min, sec });
        });
    // Whoever follows the interval starts from this moment's (still empty
    // before the settings are loaded).
    emit sigRecordInterval();
}

void MeasureControl::initArgs()
{
    loadArgs();
}

void MeasureControl::loadArgs()
{
    // Clears the previous forecast first; new figures arrive through the model's signals.
    setMaxRecordTime({ 0, 0, 0, 0 });
    setMaxRecordNum(0);
    const auto value = [this](const char *key, const QVariant &fallback) {
        const QVariant stored = mMeasureModel.getLevel1(QLatin1String(key));
        return stored.isValid() ? stored : fallback;
    };
    // A value no page offers (a remote peer could once store any) falls
    // back to the default; an interval outside the list does so in its
    // setter.
    using namespace SettingsInput;
    // Unlike the lambda above, this also holds the stored number to a range, since the setters of
    // type and length take any integer.
    const auto intOf = [this](const char *key, const IntRange &range, int fallback) {
        return storedInt(mMeasureModel, QLatin1String(key), range, fallback);
    };
    applyArgs(value("recordInterval", kDefaultInterval).toString(),
        value("repetitiveRecord", kDefaultRepetitive).toBool(),
        intOf("recordType", kRecordType, kDefaultType),
        intOf("recordTimeDay", kRecordTimeDay, kDefaultDay),
        intOf("recordTimeHour", kRecordTimeHour, kDefaultHour),
        intOf("recordTimeMin", kRecordTimeMinSec, kDefaultMin),
        intOf("recordTimeSec", kRecordTimeMinSec, kDefaultSec),
        value("alarmSourc", kDefaultAlarmSource).toBool());
    // Comes last, when the model has been given the settings that changed.
    mMeasureModel.initUI();
}

void MeasureControl::initProperty()
{
    setMaxRecordTime({ 0, 0, 0, 0 });
    setMaxRecordNum(0);
    // During a run the interval, type and length keep their values, as their setters refuse the
    // defaults; repetition and alarm source are reset all the same.
    applyArgs(kDefaultInterval, kDefaultRepetitive, kDefaultType, kDefaultDay, kDefaultHour,
        kDefaultMin, kDefaultSec, kDefaultAlarmSource);
    mMeasureModel.initUI();
}

// The interval goes first, so the model already has it when the length setters ask for a new
// calculation. Values equal to the current ones are skipped: on a fresh object a day of 0 writes
// nothing, while 10 seconds are stored and announced.
void MeasureControl::applyArgs(const QString &interval, bool repetitive, int type, int day,
    int hour, int min, int sec, bool alarmSource)
{
    setRecordInterval(interval);
    setRepetitiveRecord(repetitive);
    setRecordType(type);
    setRecordTimeDay(day);
    setRecordTimeHour(hour);
    setRecordTimeMin(min);
    setRecordTimeSec(sec);
    setAlarmSource(alarmSource);
}

void MeasureControl::notice(int code)
{
    Prompts::current().noticeWhenReady(PrompText(code));
}

void MeasureControl::promptRunLock() const
{
    promptRunLocked();
}

// The setters call this after their test for an unchanged value, so setting the value already in
// force during a run brings up no prompt.
bool MeasureControl::refusedDuringRun(const char *setting, const QVariant &value) const
{
    if (!mMeasureModel.isTestRunning())
        return false;
    // Nothing is stored or announced: the run, the pages and the links keep
    // the value in force.
    qInfo() << setting << value << "refused: a run is active";
    promptRunLock();
    return true;
}

void MeasureControl::setAllRecordInterval(const QStringList &list)
{
    if (list == mAllRecordInterval)
        return;
    mAllRecordInterval = list;
    emit sigAllRecordInterval();
}

void MeasureControl::setRecordInterval(const QString &text)
{
    // A current text outside the list (none yet, before loading) is never
    // "unchanged": an empty stored text must still fall back to "10ms".
    if (text == mRecordInterval && mAllRecordInterval.contains(mRecordInterval))
        return;
    if (refusedDuringRun("recordInterval", text))
        return;
    const int n = gChOpens.size();
    // Looks up the seconds that belong to the text. An unknown text gives 0, which is below both
    // minimums and so is refused above 100 channels; with fewer channels it is replaced by the
    // list check further down.
    const double seconds = timeDiv.key(text, 0);
    // With 150 channels 0.01 s is refused and 0.02 s passes, as an interval equal to the minimum
    // is allowed. With 250 channels 0.02 s passes the first comparison but fails the second.
    const bool refused = n > kManyChannels
        && (seconds < kManyChannelsMin || (n > kMostChannels && seconds < kMostChannelsMin));
    if (refused) {
        qInfo() << "限制" << text << n;
    } else {
        qInfo() << "不限制" << text << n;
        mRecordInterval = text;
    }
    // Catches an unknown text as well as a refusal before any interval was set. The first list
    // entry takes its place, or "10ms" when the list is empty.
    if (!mAllRecordInterval.contains(mRecordInterval))
        mRecordInterval = mAllRecordInterval.value(0, kDefaultInterval);
    // A refusal, too, re-stores and re-announces the current text, so that
    // a page that showed the refused one goes back.
    qInfo() << "recordInterval" << mRecordInterval;
    // Derived from the text that was kept, not from the argument, so that after a refusal number
    // and text still belong together.
    setRecordInterDou(timeDiv.key(mRecordInterval, 0));
    mMeasureModel.setRecordInterval(mRecordInterval);
    mMeasureModel.setLevel1(QStringLiteral("recordInterval"), mRecordInterval, true);
    emit sigRecordInterval();
    if (refused)
        notice(PROMPT_RECORD_INTERVAL_REFUSED);
}

// Only ever lengthens the interval; switching channels off leaves it as it is and just renews the
// forecast.
void MeasureControl::chChange()
{
    // A run keeps its interval (and its forecast, until it ends).
    if (mMeasureModel.isTestRunning()) {
        mMeasureModel.chChange();
        return;
    }
    const int n = gChOpens.size();
    QString forced;
    // The higher count is tested first, because 201 channels also exceed 100. At 0.01 s, 201
    // channels lead to "50ms" and 150 to "20ms"; at 0.05 s neither condition holds.
    if (n > kMostChannels && mRecordInterDou < kMostChannelsMin)
        forced = QStringLiteral("50ms");
    else if (n > kManyChannels && mRecordInterDou < kManyChannelsMin)
        forced = QStringLiteral("20ms");
    if (forced.isEmpty()) {
        mMeasureModel.chChange();
        return;
    }
    // Going through the setter also stores the new interval, hands it to the model and announces
    // it.
    setRecordInterval(forced);
    notice(PROMPT_RECORD_INTERVAL_CHANGED);
}

// Changes the number alone: the interval text and the stored setting stay as they are. chChange
// compares this number with the minimums.
void MeasureControl::setRecordInterDou(double seconds)
{
    mRecordInterDou = seconds;
    emit sigRecordInterDou();
}

// Has no run check, so repetition can be switched while a run is active; the same goes for
// setAlarmSource.
void MeasureControl::setRepetitiveRecord(bool on)
{
    if (on == mRepetitiveRecord)
        return;
    mRepetitiveRecord = on;
    mMeasureModel.setLevel1(QStringLiteral("repetitiveRecord"), on, true);
    emit sigRepetitiveRecord();
}

void MeasureControl::setRecordType(int type)
{
    if (type == mRecordType || refusedDuringRun("recordType", type))
        return;
    qInfo() << "setRecordType" << type;
    mRecordType = type;
    mMeasureModel.setRecordType(type);
    mMeasureModel.setLevel1(QStringLiteral("recordType"), type, true);
    emit sigRecordType();
}

// Shared by the four length setters: `field` refers to the member to change and `notify` is that
// member's own signal.
void MeasureControl::setRecordTime(
    int &field, int value, const QString &key, void (MeasureControl::*notify)())
{
    if (value == field || refusedDuringRun(qPrintable(key), value))
        return;
    // Must precede the calculation, which reads all four members. Changing the hour from 0 to 1 in
    // a length of 5 min 10 s passes 0, 1, 5, 10.
    field = value;
    mMeasureModel.calcConnRecordTime(
        mRecordTimeDay, mRecordTimeHour, mRecordTimeMin, mRecordTimeSec);
    mMeasureModel.setLevel1(key, value, true);
    emit(this->*notify)();
}

void MeasureControl::setRecordTimeDay(int day)
{
    setRecordTime(
        mRecordTimeDay, day, QStringLiteral("recordTimeDay"), &MeasureControl::sigRecordTimeDay);
}

void MeasureControl::setRecordTimeHour(int hour)
{
    setRecordTime(mRecordTimeHour, hour, QStringLiteral("recordTimeHour"),
        &MeasureControl::sigRecordTimeHour);
}

void MeasureControl::setRecordTimeMin(int min)
{
    setRecordTime(
        mRecordTimeMin, min, QStringLiteral("recordTimeMin"), &MeasureControl::sigRecordTimeMin);
}

void MeasureControl::setRecordTimeSec(int sec)
{
    setRecordTime(
        mRecordTimeSec, sec, QStringLiteral("recordTimeSec"), &MeasureControl::sigRecordTimeSec);
}

void MeasureControl::setAlarmSource(bool on)
{
    if (on == mAlarmSource)
        return;
    mAlarmSource = on;
    // loadArgs reads the same key, so its spelling has to stay the same in both places for stored
    // settings to be found.
    mMeasureModel.setLevel1(QStringLiteral("alarmSourc"), on, true);
    emit sigAlarmSource();
}

// Expects four numbers in the order day, hour, minute, second. It announces even an unchanged
// value, unlike setMaxRecordNum.
void MeasureControl::setMaxRecordTime(const QList<int> &dayHourMinSec)
{
    mMaxRecordTime = dayHourMinSec;
    qInfo() << "maxRecordTime" << mMaxRecordTime;
    emit sigMaxRecordTime();
}

void MeasureControl::setMaxRecordNum(qulonglong count)
{
    qInfo() << "maxRecordNum" << count;
    if (count == mMaxRecordNum)
        return;
    mMaxRecordNum = count;
    emit sigMaxRecordNum();
}

// Only logs, but setRootObject connects to it by name, so the signature has to match the string
// there.
void MeasureControl::initUI(bool state)
{
    qInfo() << "initUI" << state;
}
