// What a wireless unit sends over its TCP connection, in chunks, through the
// link's own handling. The first byte chooses:
//  - bit 0 clear: a connection not yet registered (the registration
//    handshake): its bytes are cut by the link, and a unit-information
//    reply registers the unit (into the slot of the known unit of
//    "config/wireless.conf", or, bit 1 set, into a free slot as in an
//    auto-registration window) or refuses it; the bytes after it go to the
//    slot's client;
//  - bit 0 set: a registered unit's stream, cut and handled by a slot's
//    client: heartbeats, version, update and zero-adjustment replies and
//    1300-byte unit data frames. A kept data frame starts with 0xA5 0x40.
// The other bits give the chunk size. Every connection is closed after the
// input, so each input meets the link in the same state.
#include "FuzzApp.h"
#include "FuzzQuiet.h"

#include "StubCommands.h"
#include "TestRoot.h"
#include "protocol/TcpClient.h"
#include "protocol/WirelessUnitConn.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class Rig
{
public:
    Rig()
    {
        mStubs.addScript(QStringLiteral("sudo"), "exit 0");
        mStubs.add(QStringLiteral("nmcli"));
        mStubs.add(QStringLiteral("ifconfig"));
        // Slot 0 holds a known unit, which comes back into it.
        QDir().mkpath(mRoot.appDir() + QStringLiteral("/config"));
        const QJsonObject known { { "no", "Remote1" }, { "model", "M5180" }, { "ch", "30" },
            { "name", "R" }, { "serial", "12345678" }, { "version", "V1.00" }, { "state", true } };
        QFile file(mRoot.appDir() + QStringLiteral("/config/wireless.conf"));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QJsonDocument(QJsonObject { { "Remote1", known } }).toJson()) < 0)
            abort();
        file.close();

        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        WirelessUnitConn::setDefaultUnitAddress(QStringLiteral("127.0.0.1"), 1);
        link = std::make_unique<WirelessUnitConn>();
        link->setStartupState(true);
        // No connection here carries bytes: nothing is waited for.
        link->setWriteWaitMs(0);
        link->setReplyWaitMs(0);
        client.setArgs(nullptr, 2);
        QObject::connect(&client, &TcpClient::sigTcpData, [this](int) {
            char frame[TcpClient::UnitDataSize];
            client.copyData(frame);
            if (quint8(frame[0]) != 0xA5 || quint8(frame[1]) != 0x40)
                abort();
        });
    }

    // Hands `bytes` to the link as the unit of a new connection sends them.
    void handshake(const QByteArray &bytes, int chunk, bool window)
    {
        auto *socket = new QTcpSocket;
        link->acceptPending(socket);
        auto feed = [&] {
            for (int at = 0; at < bytes.size(); at += chunk)
                link->cutPending(socket, bytes.mid(at, chunk));
        };
        if (window) {
            // The bytes arrive while the window is open; it ends a
            // millisecond after them, or at once at a registration.
            link->setAutoConnWindowMs(1);
            QTimer::singleShot(0, feed);
            link->setAutoConnModel();
        } else {
            feed();
        }
        // The unit goes away: a registered connection is closed (the record
        // of the known unit stays, as when it falls silent; a new one is
        // deleted), a pending one forgotten.
        for (int slot = 0; slot < WirelessUnitConn::SlotCount; ++slot) {
            if (link->getRemoteMsg(slot).isEmpty())
                continue;
            link->closeTCP(slot);
            if (slot > 0)
                link->delRemoteUnit(slot + 5);
        }
        QPointer<QTcpSocket> alive(socket);
        if (alive)
            emit socket->disconnected();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void stream(const QByteArray &bytes, int chunk)
    {
        for (int at = 0; at < bytes.size(); at += chunk)
            client.cutReplies(bytes.mid(at, chunk));
        // What is left belongs to this input only.
        client.setArgs(nullptr, 2);
        QCoreApplication::sendPostedEvents();
    }

    std::unique_ptr<WirelessUnitConn> link;
    TcpClient client;

private:
    StubCommands mStubs;
    TestRoot mRoot;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    fuzzApplication<QApplication>("fuzz_wireless", true);
    static Rig *rig = new Rig; // for the whole run, not a leak
    if (size < 1)
        return 0;
    const bool registered = data[0] & 1;
    const bool window = data[0] & 2;
    const int chunk = 1 + (data[0] >> 2) * 40;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (registered)
        rig->stream(bytes, chunk);
    else
        rig->handshake(bytes, chunk, window);
    return 0;
}
