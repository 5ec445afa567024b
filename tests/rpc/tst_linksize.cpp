// The size of what the instrument's PC link accepts: a settings document of
// a fully equipped instrument is larger than the remote-call library's
// default limit of 1 MiB, and a peer must still not make it take any size.
#include "iceconnlib.h"
#include "FreePort.h"
#include "rpctestutil.h"

#include <QtTest>

#include <mutex>
#include <thread>

namespace {

std::mutex gMutex;
std::vector<size_t> gReceived; // sizes of the texts that reached the instrument

void instData(std::string text)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gReceived.push_back(text.size());
}
void ignore(std::string) {}

std::vector<size_t> received()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gReceived;
}

} // namespace

class TestLinkSize : public QObject
{
    Q_OBJECT

private slots:
    void pcToInstrument_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("arrives");
        const int limit = IceConnLib::MessageSizeMaxKiB * 1024;
        QTest::newRow("2 MiB") << 2 * 1024 * 1024 << true;
        QTest::newRow("over the limit") << limit + 1 << false;
    }
    void pcToInstrument()
    {
        QFETCH(int, size);
        QFETCH(bool, arrives);
        {
            std::lock_guard<std::mutex> lock(gMutex);
            gReceived.clear();
        }
        // The library's serving half plays the PC program, on a free port.
        const quint16 port = freeTcpPort();
        IceConnLib pc;
        pc.setPort(port);
        std::thread serving([&pc] { pc.initServer(QStringLiteral("127.0.0.1"), ignore, ignore); });
        const bool up = RpcTest::waitForListener(port);
        IceConnLib instrument;
        instrument.setPort(port);
        const bool linked = up && instrument.initClient(QStringLiteral("127.0.0.1"), instData, ignore);

        // The sends are fire-and-forget: only what arrives tells.
        if (linked)
            pc.sendStrToClient(std::string(size_t(size), 'x'));
        // Waited for without leaving early: the PC half must be shut down.
        if (arrives)
            (void)QTest::qWaitFor([] { return !received().empty(); }, 30000);
        else
            QTest::qWait(200);
        const std::vector<size_t> got = received();
        instrument.disConnClient();
        pc.shutdown();
        serving.join();

        QVERIFY(linked);
        QCOMPARE(got, arrives ? std::vector<size_t>{size_t(size)} : std::vector<size_t>{});
    }
};

QTEST_MAIN(TestLinkSize)
#include "tst_linksize.moc"
