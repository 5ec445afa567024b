#pragma once

#include "ModelBase.h"
#include "base/PortLinks.h"
#include "model/FileFtpModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

class QGuiApplication;
class QQmlApplicationEngine;
class QTranslator;

// The settings file of the system setup screen ("config/system.conf") and
// what those settings do to the device: backlight and touch screen, the
// display auto-off timer, the interface language, the 4G/GNSS module power,
// the wired network (NetworkManager profiles "eth0-static" and "eth0-dhcp"),
// the FTP server account and the FTP client connection of the file manager.
//
// The file holds both FTP passwords, so only the instrument's user may read
// it (mode 0600).
class SystemSetupModel : public ModelBase
{
    Q_OBJECT
public:
    explicit SystemSetupModel(QObject *parent = nullptr);
    ~SystemSetupModel() override;

    void setAppAndEngine(QGuiApplication &app, QQmlApplicationEngine &engine);

    // ---- display ----
    // off: backlight 0 and touch screen off; on: the last brightness back.
    void setLCDSwitch(bool off);
    // The backlight gets level x 25.
    void setBrightness(int level);
    int getBacklight() const { return mBrightness; }
    void setAutoLCDSwitch(bool on);
    // Stores the minutes and restarts the auto-off period (the event filter
    // calls this on every input, so it only restarts one timer).
    void setAutoLCDTime(int minutes);
    const QTimer &autoLcdTimer() const { return mLcdTimer; }
    // 0 Chinese (the translator installed), any other value English.
    void setLanguage(int language);

    // ---- 4G/GNSS module and server link ----
    // The server link switched with the module; none until the owner hands
    // the ports in.
    void setPortLinks(const PortLinks &links) { mLinks = links; }
    void setGpsSwitch(bool on);

    // ---- wired network ----
    void setNetwork(const QString &ip, int prefix, const QString &gateway, const QString &dns1,
        const QString &dns2);
    void tcpDHCP(bool on, QString ip, int prefix, QString gateway, QString dns1, QString dns2);
    void setDHCP(bool on, const QString &ip, int prefix, const QString &gateway,
        const QString &dns1, const QString &dns2);
    // Reads what eth0 has (address, gateway, DNS) and reports it by sigNetwork.
    void getNetworkMsg();

    // The parse rules of the read-back; each list is four octet texts and
    // keeps its "0.0.0.0" when the text does not parse.
    static void parseAddress(const QString &text, QStringList &ip, QStringList &mask);
    static QStringList parseGateway(const QString &text);
    static void parseDns(const QString &text, QStringList &dns1, QStringList &dns2);

    // ---- FTP server account ----
    void setFtpServer(const QString &user, const QString &password);
    void delFtpUser(const QString &groupLine);
    void updateFtpConfig(const QString &entries, const QString &fileName);
    // Names an account may have, and passwords useradd can take whole.
    static bool isValidFtpUser(const QString &user);
    static bool isValidFtpPassword(const QString &password);

    // ---- FTP client ----
    void ftpClientConn(const QString &server, const QString &user, const QString &password,
        bool passive, int timeoutSec);
    void ftpClientDisConn(bool prompt);
    FileFtpModel *ftpModel() { return &mFtpModel; }

    // ---- durations (the instrument's values by default) ----
    void setGpsInitDelayMs(int ms) { mGpsInitTimer.setInterval(ms); }
    void setGpsPeriodMs(int ms) { mGpsTimer.setInterval(ms); }
    void setDhcpLimitMs(int ms) { mDhcpLimitMs = ms; }
    void setDhcpPauseMs(int ms) { mDhcpPauseMs = ms; }
    void setMinuteMs(int ms) { mMinuteMs = ms; }

    // The smallest uid of a person's account: group members below it are
    // system accounts and are never removed.
    static constexpr uint FirstUserUid = 1000;

public slots:
    void onGpsTimer();

signals:
    void sigAutoLcdTimeOut();
    void sigNetwork(QStringList tcpIp, QStringList tcpSubMask, QStringList tcpGateway,
        QStringList tcpDNS1, QStringList tcpDNS2);

private:
    // The members of the first line of a "getent group" answer; empty when
    // the line has no member field.
    static bool groupMembers(const QString &groupLine, QStringList &members);
    static QString nmcli(const QStringList &args, int timeoutMs = 30000);

    QTranslator *mTranslator = nullptr;
    QGuiApplication *mApp = nullptr;
    QQmlApplicationEngine *mEngine = nullptr;
    int mBrightness = 25;
    QTimer mLcdTimer;
    bool mLcdAutoOff = false;
    int mLcdAutoTime = 1;
    QTimer mGpsInitTimer;
    QTimer mGpsTimer;
    FileFtpModel mFtpModel;
    PortLinks mLinks;
    int mDhcpLimitMs = 5000;
    int mDhcpPauseMs = 2000;
    int mMinuteMs = 60000;
};
