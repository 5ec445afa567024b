// The time client's reply handling: the client sends its request over
// loopback to a server socket of the target, and the input is the server's
// reply (bit 0 of the first byte: the request's transmit time is copied into
// the reply's originate field, as a real server does). A reply sets the clock
// at most once, only when it answers the request, and with a valid time.
#include "FuzzApp.h"
#include "FuzzQuiet.h"

#include "model/SystemSetupNTPModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QUdpSocket>

#include <cstdint>
#include <cstdlib>

namespace {

class Rig
{
public:
    Rig()
    {
        if (!server.bind(QHostAddress(QHostAddress::LocalHost), 0))
            abort();
        model.setPort(server.localPort());
        model.setClock([this] { return 1700000000000LL + ++mRequests; });
        model.setTimeSetter([this](const QDateTime &time) {
            if (!time.isValid())
                abort();
            ++applied;
        });
    }

    // Has the model send a request; its transmit stamp, empty if none came.
    QByteArray request()
    {
        model.connServer(QStringLiteral("127.0.0.1"));
        for (int i = 0; i < 400 && !server.hasPendingDatagrams(); ++i) {
            QCoreApplication::processEvents();
            server.waitForReadyRead(5);
        }
        QByteArray last;
        while (server.hasPendingDatagrams()) {
            QByteArray datagram(int(qMax<qint64>(server.pendingDatagramSize(), 0)), '\0');
            const qint64 got = server.readDatagram(datagram.data(), datagram.size());
            if (got >= 48)
                last = datagram.left(int(got));
        }
        return last.mid(40, 8);
    }

    QUdpSocket server;
    SystemSetupNTPModel model;
    int applied = 0;

private:
    qint64 mRequests = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    fuzzApplication<QCoreApplication>("fuzz_ntp");
    static Rig *rig = new Rig; // for the whole run, not a leak
    if (size < 1)
        return 0;
    const bool answers = data[0] & 1;
    QByteArray reply(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const QByteArray stamp = rig->request();
    if (stamp.size() != 8)
        abort(); // the request never came over loopback
    if (answers && reply.size() >= 32)
        reply.replace(24, 8, stamp);

    const int before = rig->applied;
    rig->model.takeReply(reply);
    const int after = rig->applied;
    if (after > before && (reply.size() < 48 || reply.mid(24, 8) != stamp))
        abort(); // a time taken from what was no answer to the request
    // The request is answered: the same reply again changes nothing.
    rig->model.takeReply(reply);
    if (rig->applied != after)
        abort();
    return 0;
}
