/*
 * Keeps the settings of the waveform display, offers them to QML and writes the lasting ones to
 * the settings store through mWaveModel. Stored values, factory defaults and user input all pass
 * through the same setters, so one set of rules covers them. The record interval limits the time
 * per division: setRecordInterval narrows the list on offer, and setTimeDiv lifts a choice that is
 * not longer than the interval. The vertical scale follows the switched-on channels, with the
 * user's choice kept apart from the name shown.
 */
#include "WaveControl.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "control/SettingsInput.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

namespace {
// Searches the table backwards, from label to seconds. An unknown label gives 0, which is not
// longer than even an interval of 0, so setTimeDiv replaces such a label with the smallest
// division allowed.
double secondsOf(const QString &text)
{
    return timeDiv.key(text, 0);
}

// A stored value of the wrong JSON type counts as missing.
template <typename T>
T stored(const WaveModel &model, const char *key, const T &fallback)
{
    const QVariant v = model.getLevel1(QString::fromLatin1(key));
    return v.isValid() && v.canConvert<T>() ? v.value<T>() : fallback;
}
} // namespace

WaveControl::WaveControl(QObject *parent)
    : QObject(parent)
    , mAllTimeDiv(ALL_TIME_DIV)
{
    // No division is judged against an interval until the measure settings
    // hand over the real one.
    mWaveModel.setRecordInterval(0);
}

void WaveControl::init(QQmlApplicationEngine &engine, ChannelControl *channelControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("WaveControl"), this);
    mChannelControl = channelControl;
}

void WaveControl::setRootObject(QObject *root)
{
    mRootObject = root;
    // Made before the test for a null root, so the model's judgement works without a window. The
    // unique flag keeps a repeated call from connecting it twice.
    connect(&mWaveModel, &WaveModel::sigJudgeTimeDiv, this, &WaveControl::onJudgeTimeDiv,
        Qt::UniqueConnection);
    if (!root)
        return;
    connect(root, SIGNAL(excuteclick()), this, SIGNAL(sigManualExecute()));
    connect(root, SIGNAL(unitcontrol(bool)), this, SLOT(initUI(bool)));
}

void WaveControl::initArgs()
{
    loadArgs();
}

void WaveControl::loadArgs()
{
    // mTimeDiv starts empty, so loading a label emits sigTimeDiv even when it is the default.
    setTimeDiv(stored<QString>(mWaveModel, "timeDiv", QStringLiteral("10s")));
    // A choice no page offers (a remote peer could once store any) falls
    // back to the default.
    setDisplayAxis(SettingsInput::storedInt(
        mWaveModel, QStringLiteral("displayAxis"), SettingsInput::kDisplayAxis, 0));
    if (mAllScaleName.isEmpty())
        mAllScaleName = QStringList { QStringLiteral("OFF") };
    // At this point the list may hold only "OFF". A stored channel is then remembered in
    // mChosenScale while "OFF" is shown, and setAllScaleName tries it again once the list grows.
    setScaleName(stored<QString>(mWaveModel, "verticalScale", QStringLiteral("OFF")));
    setCHLabel(stored<bool>(mWaveModel, "chLabel", true));
    setNumDisplayType(SettingsInput::storedInt(
        mWaveModel, QStringLiteral("numDisplayType"), SettingsInput::kNumDisplayType, 0));
    setCursorSwitch(stored<bool>(mWaveModel, "cursorSwitch", false));
    setCursorType(stored<int>(mWaveModel, "cursorType", 1));
    setLinkageSwitch(stored<bool>(mWaveModel, "linkageSwitch", false));
}

void WaveControl::initProperty()
{
    setTimeDiv(QStringLiteral("10s"));
    setDisplayAxis(0);
    if (mAllScaleName.isEmpty())
        mAllScaleName = QStringList { QStringLiteral("OFF") };
    setScaleName(QStringLiteral("OFF"));
    setCHLabel(true);
    setNumDisplayType(0);
    setCursorSwitch(false);
    setCursorType(1);
    setLinkageSwitch(false);
}

void WaveControl::saveArgs()
{
}

QString WaveControl::smallestTimeDiv(double recordInterval)
{
    // Relies on the two tables staying aligned: the interval at index 4 gets the division at index
    // 7. The interval must match a table key exactly; otherwise no label is found and the scan
    // below decides.
    const int pos = ALL_RECORD_INTERVAL.indexOf(timeDiv.value(recordInterval));
    if (pos >= 0)
        return ALL_TIME_DIV.value(pos + 3);
    // An interval outside the table: the first division longer than it.
    for (const QString &text : ALL_TIME_DIV) {
        // The first match is the smallest only because the divisions are listed in ascending
        // order.
        if (secondsOf(text) > recordInterval)
            return text;
    }
    return ALL_TIME_DIV.last();
}

void WaveControl::setRecordInterval(double seconds)
{
    // Stored first, because setTimeDiv reads the interval back from the model when it lifts the
    // division.
    mWaveModel.setRecordInterval(seconds);
    QStringList allowed;
    for (const QString &text : ALL_TIME_DIV) {
        if (secondsOf(text) > seconds)
            allowed << text;
    }
    setAllTimeDiv(allowed);
    // An empty division means none has been set yet, so there is nothing to lift.
    if (!mTimeDiv.isEmpty() && secondsOf(mTimeDiv) <= seconds)
        setTimeDiv(smallestTimeDiv(seconds));
}

void WaveControl::chChange(QString chName, bool state)
{
    Q_UNUSED(chName)
    Q_UNUSED(state)
    setAllScaleName(QStringList { QStringLiteral("OFF") } + gChOpens);
}

void WaveControl::setAllTimeDiv(const QStringList &list)
{
    if (list == mAllTimeDiv)
        return;
    mAllTimeDiv = list;
    emit sigAllTimeDiv();
}

void WaveControl::setTimeDiv(const QString &text)
{
    if (text == mTimeDiv)
        return;
    qInfo() << "setTimeDiv" << text;
    mTimeDiv = text;
    const double interval = mWaveModel.recordInterval();
    // The rule is strict: 5 s at an interval of 5 s is replaced. The signal below is sent even if
    // the lifted result equals the old division, so a page showing the refused label is corrected.
    if (secondsOf(mTimeDiv) <= interval)
        mTimeDiv = smallestTimeDiv(interval);
    mWaveModel.setTimeDiv(secondsOf(mTimeDiv));
    mWaveModel.setLevel1(QStringLiteral("timeDiv"), mTimeDiv, true);
    emit sigTimeDiv();
}

void WaveControl::setDisplayAxis(int type)
{
    if (type == mDisplayAxis)
        return;
    mDisplayAxis = type;
    mWaveModel.setLevel1(QStringLiteral("displayAxis"), type, true);
    emit sigDisplayAxis();
}

void WaveControl::setAllScaleName(const QStringList &list)
{
    if (list == mAllScaleName)
        return;
    mAllScaleName = list;
    // The new list is in place before the choice is tried again. If CH3 was chosen and switched
    // off, another name is shown; when CH3 is back in the list, this call restores it.
    setScaleName(mChosenScale.isEmpty() ? mScaleName : mChosenScale);
    emit sigAllScaleName();
}

void WaveControl::setScaleName(const QString &name)
{
    mChosenScale = name;
    mScaleName = name;
    if (!mAllScaleName.contains(name)) {
        // Entry 0 is "OFF" in the lists chChange builds, so entry 1 is the first switched-on
        // channel. With "OFF" alone, "OFF" is shown.
        mScaleName = mAllScaleName.size() >= 2 ? mAllScaleName.at(1) : QStringLiteral("OFF");
    } else {
        // A stand-in shown while the chosen channel is off (or not yet
        // known at start-up, before the units report) never replaces the
        // choice in the file: the chosen channel comes back with it.
        mWaveModel.setLevel1(QStringLiteral("verticalScale"), mScaleName, true);
    }
    emit sigScaleName();
}

void WaveControl::setNumDisplayType(int type)
{
    if (type == mNumDisplayType)
        return;
    mNumDisplayType = type;
    mWaveModel.setLevel1(QStringLiteral("numDisplayType"), type, true);
    emit sigNumDisplayType();
}

void WaveControl::setCHLabel(bool on)
{
    if (on == mCHLabel)
        return;
    mCHLabel = on;
    mWaveModel.setLevel1(QStringLiteral("chLabel"), on, true);
    emit sigCHLabel();
}

void WaveControl::setCursorSwitch(bool on)
{
    // No test for an equal value here: each call writes and signals again, and the hub copies the
    // state to the save model each time.
    mCursorSwitch = on;
    mWaveModel.setLevel1(QStringLiteral("cursorSwitch"), on, true);
    emit sigCursorSwitch();
}

void WaveControl::setCursorType(int type)
{
    if (type == mCursorType)
        return;
    mCursorType = type;
    if (type == 0) {
        // Value cursors have no time to show.
        setATime(QStringLiteral("A"));
        setBTime(QStringLiteral("B"));
    }
    mWaveModel.setLevel1(QStringLiteral("cursorType"), type, true);
    emit sigCursorType();
}

void WaveControl::setATime(const QString &text)
{
    if (text == mATime)
        return;
    mATime = text;
    emit sigATime();
}

void WaveControl::setBTime(const QString &text)
{
    if (text == mBTime)
        return;
    mBTime = text;
    emit sigBTime();
}

void WaveControl::setCursorA(int step)
{
    // A step, not a state: the same step twice moves twice.
    mCursorA = step;
    emit sigCursorA();
}

void WaveControl::setCursorB(int step)
{
    mCursorB = step;
    emit sigCursorB();
}

void WaveControl::setLinkageSwitch(bool on)
{
    mLinkageSwitch = on;
    mWaveModel.setLevel1(QStringLiteral("linkageSwitch"), on, true);
    emit sigLinkageSwitch();
}

void WaveControl::initUI(bool state)
{
    qInfo() << "initUI" << (state ? "true" : "false");
}

void WaveControl::onCurrSelectChOfWave(QString chName)
{
    // Selecting a trace counts as a choice like one from the list, so it is remembered and stored
    // too.
    setScaleName(chName);
}

void WaveControl::onJudgeTimeDiv(QString text)
{
    // A label that is already current ends at the first test in setTimeDiv, which stops the two
    // objects from calling each other in a circle.
    setTimeDiv(text);
}
