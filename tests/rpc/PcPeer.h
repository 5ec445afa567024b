#pragma once

// A PC program on a loopback address of its own: a UDP socket that speaks the
// discovery protocol and, when asked, the link library's serving half on that
// address, on the PC port of this test process (pcPort(), a free one that
// the instrument's link is told), recording what the instrument sends it.

#include "FreePort.h"
#include "iceconnlib.h"
#include "rpctestutil.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using PcInbox = RpcTest::Inbox;

// Settings and control messages that reached each of the two PCs.
inline PcInbox gPcData[2], gPcCtrl[2];
inline void pc0Data(std::string t) { gPcData[0].add(t); }
inline void pc0Ctrl(std::string t) { gPcCtrl[0].add(t); }
inline void pc1Data(std::string t) { gPcData[1].add(t); }
inline void pc1Ctrl(std::string t) { gPcCtrl[1].add(t); }

class PcPeer
{
public:
    // index 0 is 127.0.0.2, index 1 is 127.0.0.3.
    explicit PcPeer(int index)
        : mIndex(index)
        , mAddress(QStringLiteral("127.0.0.%1").arg(index + 2))
    {
        mSocket.bind(QHostAddress(mAddress), 0);
    }
    ~PcPeer() { stopServer(); }

    // The port every PC of this process serves on.
    static quint16 pcPort()
    {
        static const quint16 port = freeTcpPort();
        return port;
    }

    QString address() const { return mAddress; }
    quint16 port() const { return mSocket.localPort(); }
    PcInbox &data() { return gPcData[mIndex]; }
    PcInbox &ctrl() { return gPcCtrl[mIndex]; }

    // With `pings`, the PC's side pings the instrument's callback object
    // every second, a sign of life of its own on the connection; without,
    // nothing but calls goes that way.
    bool startServer(bool pings = true)
    {
        if (mServer)
            return true;
        // One ping task per process: marked as running, none is started.
        if (!pings)
            gThRuing = true;
        mServer.reset(new IceConnLib);
        IceConnLib *lib = mServer.get();
        const QString address = mAddress;
        const int index = mIndex;
        lib->setPort(pcPort());
        mThread = std::thread([lib, address, index] {
            lib->initServer(address, index == 0 ? pc0Data : pc1Data, index == 0 ? pc0Ctrl : pc1Ctrl);
        });
        return RpcTest::waitForListener(pcPort(), 10000, mAddress);
    }
    void stopServer()
    {
        if (!mServer)
            return;
        mServer->shutdown();
        mThread.join();
        mServer.reset();
    }
    IceConnLib *server() { return mServer.get(); }

    void send(const QByteArray &payload, quint16 to)
    {
        mSocket.writeDatagram(payload, QHostAddress(QStringLiteral("127.0.0.1")), to);
    }
    // The next reply, or an empty text when none comes within ms.
    QString reply(int ms = 30000)
    {
        if (!mSocket.hasPendingDatagrams()
            && !QTest::qWaitFor([this] { return mSocket.hasPendingDatagrams(); }, ms))
            return QString();
        return QString::fromUtf8(mSocket.receiveDatagram().data());
    }
    // Every reply that came within ms.
    QStringList replies(int ms)
    {
        QTest::qWait(ms);
        QStringList out;
        while (mSocket.hasPendingDatagrams())
            out << QString::fromUtf8(mSocket.receiveDatagram().data());
        return out;
    }
    void drain()
    {
        while (mSocket.hasPendingDatagrams())
            mSocket.receiveDatagram();
    }

private:
    int mIndex;
    QString mAddress;
    QUdpSocket mSocket;
    std::unique_ptr<IceConnLib> mServer;
    std::thread mThread;
};
