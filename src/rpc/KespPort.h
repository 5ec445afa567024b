#pragma once

#include <KESP.h>

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>

class KespPack;
class KespUnpack;

// The instrument's single port to the server platform: every part of the
// system that reports to the platform goes through sendToKesp. One instance
// per process, made by the first getInstance() and kept until the process
// ends.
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
    // serialised.
    void sendToKesp(core::KespMsgEnum msg, const QVariant &value);

    // The server link's switch (system setting "gpsSwitch"). The link to the
    // platform is not made in this port yet, so only the switch is kept.
    void setKespSwitch(bool on);
    bool getKespSwitch() const;

    // Whether the platform may select the instrument; a later selection
    // request is answered with it. A selection in place is not withdrawn.
    void setIsAllowedSelected(bool allowed);
    bool getIsAllowedSelected() const;

    // The SD card's presence and use in percent, from the main screen's
    // one-second poll; the platform hears of a removal and of the card
    // crossing 90 % full.
    void setSDState(bool present);
    void setSDPercentage(double percentage);

    // The report's name ("KespGPS" for KespGPS); empty for an unknown kind.
    static QString msgName(core::KespMsgEnum msg);

    // The measurement-running flag reported to the server.
    void setTestState(bool running) { mTestState.store(running); }
    bool getTestState() const { return mTestState.load(); }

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

private:
    KespPort();

    // The text of a report, as the platform receives it.
    static QByteArray reportText(core::KespMsgEnum msg, const QVariant &value);

    KespPack *mPack;
    KespUnpack *mUnpack;
    std::atomic<bool> mZeroAdjust { false };
    std::atomic<bool> mTestState { false };
    QMutex mReportMutex;
    // Guards the link's state (its switch).
    mutable QMutex mLinkMutex;
    bool mKespSwitch = false;
    bool mIsAllowedSelected = true;
    // What the platform last heard of the SD card (GUI thread only).
    bool mSdPresent = false;
    double mSdPercentage = -1; // -1: no value held
    bool mSdFull = false;
};
