#pragma once

#include "ModelBase.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QTimer>

#include <functional>

class QUdpSocket;

// The instrument's time client: sets the device clock, by hand or from an
// NTP server with one request and one reply. It keeps no settings file of its
// own; the NTP settings live with the system setup.
class SystemSetupNTPModel : public ModelBase
{
    Q_OBJECT
public:
    // How a synchronisation ended, for the screen.
    enum SyncResult {
        SyncOk, // the clock is set to the server's time
        SyncNoReply, // no usable answer within the reply time
        SyncNotFound, // the server's name does not resolve
        SyncFailed, // the request could not be sent or was refused
        SyncClockNotSet, // the answer came, the clock commands failed
    };
    Q_ENUM(SyncResult)

    explicit SystemSetupNTPModel(QObject *parent = nullptr);

    // Sets the system clock to `dateTime` (local time) and copies it to the
    // hardware clock, so it survives switching off; false when a command
    // failed.
    bool changeTime(const QDateTime &dateTime);

    // Starts one synchronisation with `address`; a running one is abandoned.
    void connServer(const QString &address);
    QByteArray toNtpPacket() const;
    void sendData();

    static quint32 byteToUInt32(const QByteArray &bytes);
    static quint64 byte64ToMillionSecond(const QByteArray &bytes);

    // The server's UDP port.
    void setPort(quint16 port) { mPort = port; }
    // How long a synchronisation waits for its answer before it reports that
    // none came (a later answer still sets the clock).
    void setReplyTimeout(int ms) { mReplyTimer.setInterval(ms); }
    // Milliseconds since 1970 that go into the request.
    void setClock(std::function<qint64()> clock) { mClock = std::move(clock); }
    // How a time received from the server is applied (changeTime unless set).
    void setTimeSetter(std::function<void(const QDateTime &)> setter)
    {
        mTimeSetter = std::move(setter);
    }

    // Handles one datagram received from the server: a reply to the
    // outstanding request that carries a usable time sets the clock;
    // anything else is logged and ignored.
    void takeReply(const QByteArray &reply);

signals:
    // Every synchronisation reports once how it ended; `time` is the time
    // set (SyncOk only).
    void sigSyncResult(int result, QDateTime time);

public slots:
    void onConnected();
    void onReceiveData();

private:
    // The reply answers our outstanding request and carries a usable time.
    bool acceptable(const QByteArray &reply) const;
    void applyReply(const QByteArray &reply);
    void onSocketError(QAbstractSocket::SocketError error);
    void report(SyncResult result, const QDateTime &time = QDateTime());

    QUdpSocket *mSocket;
    QTimer mReplyTimer;
    // The running synchronisation has not reported yet.
    bool mAwaitingResult = false;
    quint16 mPort = 123;
    std::function<qint64()> mClock;
    std::function<void(const QDateTime &)> mTimeSetter;
    bool mRequestOutstanding = false;
    QByteArray mSentStamp;
};
