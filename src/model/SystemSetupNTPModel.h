#pragma once

#include "ModelBase.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>

class QUdpSocket;

// The instrument's time client: sets the device clock, by hand or from an
// NTP server with one request and one reply. It keeps no settings file of its
// own; the NTP settings live with the system setup.
class SystemSetupNTPModel : public ModelBase
{
    Q_OBJECT
public:
    explicit SystemSetupNTPModel(QObject *parent = nullptr);

    // Sets the system clock to `dateTime` (local time) and copies it to the
    // hardware clock, so it survives switching off.
    void changeTime(const QDateTime &dateTime);

    // Starts one synchronisation with `address`; a running one is abandoned.
    void connServer(const QString &address);
    QByteArray toNtpPacket() const;
    void sendData();

    static quint32 byteToUInt32(const QByteArray &bytes);
    static quint64 byte64ToMillionSecond(const QByteArray &bytes);

    // The server's UDP port.
    void setPort(quint16 port) { mPort = port; }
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

public slots:
    void onConnected();
    void onReceiveData();

private:
    // The reply answers our outstanding request and carries a usable time.
    bool acceptable(const QByteArray &reply) const;
    void applyReply(const QByteArray &reply);

    QUdpSocket *mSocket;
    quint16 mPort = 123;
    std::function<qint64()> mClock;
    std::function<void(const QDateTime &)> mTimeSetter;
    bool mRequestOutstanding = false;
    QByteArray mSentStamp;
};
