#pragma once

#include "model/WaveModel.h"

#include <QObject>
#include <QString>
#include <QStringList>

class ChannelControl;
class QQmlApplicationEngine;

// The settings of the waveform display (context property "WaveControl"):
// time per division, horizontal axis type, the channel whose vertical scale
// is shown, channel labels, the numbers beside the waveform and the two
// cursors. Every setter of a persisted setting rewrites "config/wave.conf"
// at once. GUI thread only.
class WaveControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList allTimeDiv READ getAllTimeDiv WRITE setAllTimeDiv NOTIFY sigAllTimeDiv)
    Q_PROPERTY(QString timeDiv READ getTimeDiv WRITE setTimeDiv NOTIFY sigTimeDiv)
    Q_PROPERTY(int displayAxis READ getDisplayAxis WRITE setDisplayAxis NOTIFY sigDisplayAxis)
    Q_PROPERTY(
        QStringList allScaleName READ getAllScaleName WRITE setAllScaleName NOTIFY sigAllScaleName)
    Q_PROPERTY(QString scaleName READ getScaleName WRITE setScaleName NOTIFY sigScaleName)
    Q_PROPERTY(
        int numDisplayType READ getNumDisplayType WRITE setNumDisplayType NOTIFY sigNumDisplayType)
    Q_PROPERTY(bool chLabel READ getCHLabel WRITE setCHLabel NOTIFY sigCHLabel)
    Q_PROPERTY(bool cursorSwitch READ getCursorSwitch WRITE setCursorSwitch NOTIFY sigCursorSwitch)
    Q_PROPERTY(int cursorType READ getCursorType WRITE setCursorType NOTIFY sigCursorType)
    Q_PROPERTY(QString ATime READ getATime WRITE setATime NOTIFY sigATime)
    Q_PROPERTY(QString BTime READ getBTime WRITE setBTime NOTIFY sigBTime)
    Q_PROPERTY(int cursorA READ getCursorA WRITE setCursorA NOTIFY sigCursorA)
    Q_PROPERTY(int cursorB READ getCursorB WRITE setCursorB NOTIFY sigCursorB)
    Q_PROPERTY(
        bool linkageSwitch READ getLinkageSwitch WRITE setLinkageSwitch NOTIFY sigLinkageSwitch)

public:
    explicit WaveControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, ChannelControl *channelControl);
    void setRootObject(QObject *root);
    void initArgs();
    // Every setting from the file, the default for a missing key.
    void loadArgs();
    // Factory settings.
    void initProperty();
    // Nothing: every setter writes at once.
    void saveArgs();
    // The record interval in seconds: the divisions offered are the ones
    // longer than it, and a shorter division is lifted.
    void setRecordInterval(double seconds);
    // A channel was switched on or off: the vertical scale offers "OFF" and
    // the switched-on channels.
    void chChange(QString chName, bool state);
    // The smallest division allowed at a record interval (seconds).
    static QString smallestTimeDiv(double recordInterval);

    QStringList getAllTimeDiv() const { return mAllTimeDiv; }
    void setAllTimeDiv(const QStringList &list);
    QString getTimeDiv() const { return mTimeDiv; }
    void setTimeDiv(const QString &text);
    int getDisplayAxis() const { return mDisplayAxis; }
    void setDisplayAxis(int type);
    QStringList getAllScaleName() const { return mAllScaleName; }
    void setAllScaleName(const QStringList &list);
    QString getScaleName() const { return mScaleName; }
    void setScaleName(const QString &name);
    int getNumDisplayType() const { return mNumDisplayType; }
    void setNumDisplayType(int type);
    bool getCHLabel() const { return mCHLabel; }
    void setCHLabel(bool on);
    bool getCursorSwitch() const { return mCursorSwitch; }
    void setCursorSwitch(bool on);
    int getCursorType() const { return mCursorType; }
    void setCursorType(int type);
    QString getATime() const { return mATime; }
    void setATime(const QString &text);
    QString getBTime() const { return mBTime; }
    void setBTime(const QString &text);
    int getCursorA() const { return mCursorA; }
    void setCursorA(int step);
    int getCursorB() const { return mCursorB; }
    void setCursorB(int step);
    bool getLinkageSwitch() const { return mLinkageSwitch; }
    void setLinkageSwitch(bool on);

    WaveModel &model() { return mWaveModel; }

public slots:
    // Root "unitcontrol(bool)"; only logged.
    void initUI(bool state);
    // A trace was selected by touch: its scale is shown.
    void onCurrSelectChOfWave(QString chName);

signals:
    void sigAllTimeDiv();
    void sigTimeDiv();
    void sigDisplayAxis();
    void sigAllScaleName();
    void sigScaleName();
    void sigNumDisplayType();
    void sigCHLabel();
    void sigCursorSwitch();
    void sigCursorType();
    void sigATime();
    void sigBTime();
    void sigCursorA();
    void sigCursorB();
    void sigLinkageSwitch();
    // The numerical page's "Execute" (relayed root "excuteclick()").
    void sigManualExecute();
    // The cursor readings of the waveform must be taken again (the channel
    // screen closed).
    void sigUpdateCursorVal();

private:
    void onJudgeTimeDiv(QString text);

    WaveModel mWaveModel;
    ChannelControl *mChannelControl = nullptr;
    QObject *mRootObject = nullptr;
    QStringList mAllTimeDiv;
    QString mTimeDiv;
    int mDisplayAxis = 0;
    QStringList mAllScaleName { QStringLiteral("OFF") };
    QString mScaleName = QStringLiteral("OFF");
    // The channel last chosen for the scale, shown again once it is on.
    QString mChosenScale;
    int mNumDisplayType = 0;
    bool mCHLabel = true;
    bool mCursorSwitch = false;
    int mCursorType = 1;
    QString mATime = QStringLiteral("A 0d 00:00:00.000");
    QString mBTime = QStringLiteral("B 0d 00:00:00.000");
    int mCursorA = 0;
    int mCursorB = 0;
    bool mLinkageSwitch = false;
};
