#pragma once

#include "icekesplib.h"
#include "platform/LogBudget.h"
#include "rpc/RemoteJson.h"

#include <KESP.h>

#include <QDeadlineTimer>
#include <QFuture>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class KespPack;
class KespUnpack;

// The instrument's single port to the server platform: it keeps the link up
// while it is switched on, reports the instrument's data and state, and
// carries out the platform's setting requests. Every part of the system that
// reports to the platform goes through sendToKesp. One instance per process,
// made by the first getInstance() and kept until the process ends.
class KespPort : public QObject
{
    Q_OBJECT
public:
    static KespPort *getInstance();

    // The settings snapshot builder and the settings applier; main hands them
    // the controls and the system information once those have loaded.
    KespPack *getPack() const { return mPack; }
    KespUnpack *getUnpack() const { return mUnpack; }

    // True while a zero adjustment that the platform asked for is running.
    bool getKespZeroAdjust() const;

    // Reports one message: a compact UTF-8 JSON object whose one member,
    // named after the kind, carries the value. Any thread; whole reports are
    // serialised, and none waits for the platform.
    void sendToKesp(core::KespMsgEnum msg, const QVariant &value);
    // Whether a report other than the heartbeat would go out now.
    bool wouldSend() const;

    // A setting request of the platform, from the link's threads: handed on
    // to the GUI thread while the link is switched on, dropped otherwise.
    void receiveFromKesp(core::ModifyOptEnum type, const QString &msg);
    // The link's share of the log: the lines the platform's requests cause
    // come out of it, so no flood of requests fills the log.
    LogBudget &logBudget() { return mLog; }

    // The server link's switch (system setting "gpsSwitch").
    void setKespSwitch(bool on);
    bool getKespSwitch() const;

    void setConnState(bool connected);
    bool getConnState() const;
    void setIsSelected(bool selected);
    bool getIsSelected() const;
    // Reports pass only while selected (true) or always (false).
    void setIsSendData(bool onlyWhileSelected);
    bool getIsSendData() const;
    // Heartbeat reports the platform has not answered yet.
    void setHearbeat(int count);
    int getHearbeat() const;

    // Whether the platform may select the instrument; the last writer (PC
    // link, busy flag, upgrade) decides.
    void setIsAllowedSelected(bool allowed);
    bool getIsAllowedSelected() const { return mAllowed.load(); }

    // The SD card's presence and use in percent, from the main screen's
    // one-second poll; the platform hears of a removal and of the card
    // crossing 90 % full.
    void setSDState(bool present);
    void setSDPercentage(double percentage);

    // The report's name ("KespGPS" for KespGPS); empty for an unknown kind.
    static QString msgName(core::KespMsgEnum msg);

    // The measurement-running flag, written by the unit control at each start
    // and stop of a run.
    void setTestState(bool running) { mTestState.store(running); }
    bool getTestState() const { return mTestState.load(); }

    // The link to the platform (its bounds are set through it).
    IceKespLib *getLink() { return mLink.get(); }

    // Durations of the connect task and the zero adjustment (ms).
    void setFirstWaitMs(int ms) { mFirstWaitMs.store(ms); }
    void setRetryWaitMs(int ms) { mRetryWaitMs.store(ms); }
    void setHeartbeatMs(int ms) { mHeartbeatMs.store(ms); }
    void setZeroAdjustMs(int ms) { mZeroAdjustMs = ms; }

    // Why "KESP.ini"'s address and port cannot make a link (empty when they
    // can). An empty address means the local host's default port.
    static QString checkEndpoint(const QString &ip, const QString &port);

    // Ends the connect task (an attempt under way is cut short), waits for
    // it until `deadline` and closes the link; reports are dropped and the
    // link never starts again afterwards. Run on the GUI thread at exit,
    // before the thread pool waits for its tasks. False when the task had
    // not ended by the deadline: the link is then left to it (not closed
    // further, not freed).
    bool shutdown(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

signals:
    // The server asked to start (true) or stop (false) a run.
    void sigTestState(bool state);
    // The server asked for a manual trigger.
    void sigManualTrigger();
    // The platform selected (true) or released (false) the instrument.
    void sigSelectState(bool state);
    // The link's text for the title bar: "KESP..." while connecting, "KESP"
    // when connected, "" after a disconnection.
    void sigKESPStateMsg(QString str);
    void sigReceiveFromKesp(core::ModifyOptEnum type, QString msg);
    // The heartbeats found the current link lost (told on the GUI thread).
    void sigHeartbeatDisconn();

public slots:
    void onReceiveFromKesp(core::ModifyOptEnum type, QString msg);
    void onDisconnected();

private:
    KespPort();

    LogBudget mLog;

    void startKesp();
    // `task` is the number startKesp gave it.
    void connectTask(quint64 task);
    // The connect task numbered `task` found the link lost (GUI thread).
    void onHeartbeatLost(quint64 task);
    // Blocks the connect task for `ms` or until `stop` holds (checked at every
    // wake); true when `stop` ended it.
    bool waitFor(int ms, const std::function<bool()> &stop);
    void wakeTask();
    void onArgsSetEnd();
    void onZeroAdjustTimeout();
    // Whether a request reads its member, and of which kind.
    static bool readsMember(core::ModifyOptEnum type, RemoteJson::Kind *kind);
    // The server snapshot and the serial number, from the snapshot builder.
    QJsonObject snapshot() const;
    QString serialNumber() const;

    // The text of a report, as the platform receives it.
    static QByteArray reportText(core::KespMsgEnum msg, const QVariant &value);

    std::unique_ptr<IceKespLib> mLink; // null after shutdown (under the report lock)
    KespPack *mPack;
    KespUnpack *mUnpack;
    QFuture<void> mConnectFuture;
    std::atomic<bool> mZeroAdjust { false };
    QTimer mZeroTimer;
    // Read without the lock by the connect task's waits and by the link's
    // threads; written under it.
    std::atomic<bool> mKespSwitch { false };
    std::atomic<bool> mConnected { false };
    std::atomic<bool> mSelected { false };
    std::atomic<bool> mAllowed { true };
    std::atomic<bool> mTestState { false };
    // The link has been up since it was switched on: reports it cannot
    // send while it is being made again are counted as missed.
    std::atomic<bool> mHadLink { false };
    bool mSendData = false;
    int mHearbeat = 0;
    QStringList mMsgNames;
    QStringList mOptNames;
    QString mTrigStateMsg = QStringLiteral("Stop"); // under the report lock
    mutable QMutex mSwitchMutex;
    mutable QMutex mHearbeatMutex;
    mutable QMutex mStateMutex;
    mutable QMutex mSelectMutex;
    mutable QMutex mSendMutex;
    // What the platform last heard of the SD card (GUI thread only).
    double mSdPercentage = -1; // -1: no value held
    bool mSdPresent = false;
    bool mSdFull = false;
    QString mTrigTime; // under the report lock
    QMutex mReportMutex;

    // The connect task's waits.
    std::mutex mWaitMutex;
    std::condition_variable mWake;
    std::atomic<bool> mQuitting { false };
    // The connect task is queued or running (under the waits' mutex); its
    // end is told through mWake, so the exit waits for it by a deadline.
    bool mTaskRunning = false;
    // The number of the last connect task started, and of the one whose
    // link is current: 0 once a disconnection has ended it (GUI thread).
    quint64 mTasksStarted = 0;
    quint64 mCurrentTask = 0;
    std::atomic<int> mFirstWaitMs { 10000 };
    std::atomic<int> mRetryWaitMs { 5000 };
    std::atomic<int> mHeartbeatMs { 10000 };
    int mZeroAdjustMs = 30000;
};
