#pragma once

#include "model/MeasureModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class QQmlApplicationEngine;

// The measurement settings of the measure screen (context property
// "MeasureControl"): record interval, repetition and recording length, and
// the forecast of the longest recording and of the samples of the next run.
//
// The record interval is owned here as a text; it is refused when it is too
// short for the switched-on channels (more than 100: at least 20 ms, more
// than 200: at least 50 ms), and forced longer when channels are switched on.
//
// A run records at the interval and for the length it started with: while it
// is active, the interval, the record type and the specified time are
// refused with prompt 52 (the pages, the front panel); the PC and server
// appliers refuse a peer's change before it gets here, with a log line and
// no prompt. Monitor mode is not such a run: the hub sets its own interval
// for it and gives the stored one back after.
class MeasureControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList allRecordInterval READ getAllRecordInterval WRITE setAllRecordInterval
            NOTIFY sigAllRecordInterval)
    Q_PROPERTY(QString recordInterval READ getRecordInterval WRITE setRecordInterval NOTIFY
            sigRecordInterval)
    Q_PROPERTY(double recordInterDou READ getRecordInterDou WRITE setRecordInterDou NOTIFY
            sigRecordInterDou)
    Q_PROPERTY(bool repetitiveRecord READ getRepetitiveRecord WRITE setRepetitiveRecord NOTIFY
            sigRepetitiveRecord)
    Q_PROPERTY(int recordType READ getRecordType WRITE setRecordType NOTIFY sigRecordType)
    Q_PROPERTY(
        int recordTimeDay READ getRecordTimeDay WRITE setRecordTimeDay NOTIFY sigRecordTimeDay)
    Q_PROPERTY(
        int recordTimeHour READ getRecordTimeHour WRITE setRecordTimeHour NOTIFY sigRecordTimeHour)
    Q_PROPERTY(
        int recordTimeMin READ getRecordTimeMin WRITE setRecordTimeMin NOTIFY sigRecordTimeMin)
    Q_PROPERTY(
        int recordTimeSec READ getRecordTimeSec WRITE setRecordTimeSec NOTIFY sigRecordTimeSec)
    Q_PROPERTY(bool alarmSource READ getAlarmSource WRITE setAlarmSource NOTIFY sigAlarmSource)
    Q_PROPERTY(QList<int> maxRecordTime READ getMaxRecordTime WRITE setMaxRecordTime NOTIFY
            sigMaxRecordTime)
    Q_PROPERTY(
        qulonglong maxRecordNum READ getMaxRecordNum WRITE setMaxRecordNum NOTIFY sigMaxRecordNum)

public:
    explicit MeasureControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine);
    // Connects the root window and the forecast, then announces the record
    // interval of this moment once.
    void setRootObject(QObject *root);
    void initArgs();
    // Loads every setting (the default for a missing key), then forecasts.
    void loadArgs();
    // Factory settings.
    void initProperty();
    // Tells the user that the recording settings cannot change now (prompt
    // 52); the measure page calls it when its locked settings are touched.
    Q_INVOKABLE void promptRunLock() const;
    // After every change of the switched-on channels: a new forecast, or a
    // longer record interval when the current one has become too short.
    void chChange();

    QStringList getAllRecordInterval() const { return mAllRecordInterval; }
    void setAllRecordInterval(const QStringList &list);
    QString getRecordInterval() const { return mRecordInterval; }
    void setRecordInterval(const QString &text);
    double getRecordInterDou() const { return mRecordInterDou; }
    void setRecordInterDou(double seconds);
    bool getRepetitiveRecord() const { return mRepetitiveRecord; }
    void setRepetitiveRecord(bool on);
    int getRecordType() const { return mRecordType; }
    void setRecordType(int type);
    int getRecordTimeDay() const { return mRecordTimeDay; }
    void setRecordTimeDay(int day);
    int getRecordTimeHour() const { return mRecordTimeHour; }
    void setRecordTimeHour(int hour);
    int getRecordTimeMin() const { return mRecordTimeMin; }
    void setRecordTimeMin(int min);
    int getRecordTimeSec() const { return mRecordTimeSec; }
    void setRecordTimeSec(int sec);
    bool getAlarmSource() const { return mAlarmSource; }
    void setAlarmSource(bool on);
    QList<int> getMaxRecordTime() const { return mMaxRecordTime; }
    void setMaxRecordTime(const QList<int> &dayHourMinSec);
    qulonglong getMaxRecordNum() const { return mMaxRecordNum; }
    void setMaxRecordNum(qulonglong count);

    // The forecast and the settings file.
    MeasureModel mMeasureModel;

public slots:
    // Root "measurecontrol(bool)".
    void initUI(bool state);

signals:
    void sigAllRecordInterval();
    void sigRecordInterval();
    void sigRecordInterDou();
    void sigRepetitiveRecord();
    void sigRecordType();
    void sigRecordTimeDay();
    void sigRecordTimeHour();
    void sigRecordTimeMin();
    void sigRecordTimeSec();
    void sigAlarmSource();
    void sigMaxRecordTime();
    void sigMaxRecordNum();

private:
    // Applies every setting through its setter.
    void applyArgs(const QString &interval, bool repetitive, int type, int day, int hour, int min,
        int sec, bool alarmSource);
    // One field of the specified time: stored, the sample count of the
    // next run computed again, written and announced.
    void setRecordTime(int &field, int value, const QString &key, void (MeasureControl::*notify)());
    // A prompt only once start-up has finished (nothing pops up over the
    // boot splash).
    static void notice(int code);
    // True, with the prompt, when a run is active and `setting` must keep
    // the value the run started with.
    bool refusedDuringRun(const char *setting, const QVariant &value) const;

    QObject *mRootObject = nullptr;
    QStringList mAllRecordInterval;
    QString mRecordInterval;
    double mRecordInterDou = 0;
    bool mRepetitiveRecord = false;
    int mRecordType = 1;
    int mRecordTimeDay = 0;
    int mRecordTimeHour = 0;
    int mRecordTimeMin = 0;
    int mRecordTimeSec = 0;
    bool mAlarmSource = false;
    QList<int> mMaxRecordTime { 0, 0, 0, 0 };
    qulonglong mMaxRecordNum = 0;
};
