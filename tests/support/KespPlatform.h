#pragma once

// The server platform on loopback, built from the link library's serving
// half: it records what the instrument registers and reports. For tests of
// what reaches the platform; each platform listens on a port of its own and
// the tests link IceKespLib.

#include "TestRoot.h"
#include "rpc/KespPort.h"
#include "serverinterface.h"

#include <Ice/Ice.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QtTest>

#include <string>

// QTRY_VERIFY_WITH_TIMEOUT for a function that returns a value: a failure
// is recorded and an empty value returned.
#define QTRY_VERIFY_WITH_TIMEOUT_RETURN(expr)                                                     \
    do {                                                                                           \
        QTRY_LOOP_IMPL(QTest::currentTestFailed() || (expr), 30000, 50);                          \
        if (!QTest::qVerify(static_cast<bool>(expr), #expr, "", __FILE__, __LINE__))             \
            return {};                                                                             \
    } while (false)

// The time base of the reports' arrival times; tests may restart it.
inline QElapsedTimer &kespPlatformClock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}

struct Report
{
    qint64 ms;
    core::KespMsgEnum kind;
    QByteArray text;
    QJsonObject object() const { return QJsonDocument::fromJson(text).object(); }
};

// The platform: the library's "serverService" servant, recording what the
// instrument registers and reports, answering heartbeats when told to.
class Platform : public ServerInterface
{
public:
    core::RpcResponse connectDeviceEx(const std::string &serial, const std::string &model,
        const Ice::Identity &ident, const Ice::Current &current) override
    {
        ServerInterface::connectDeviceEx(serial, model, ident, current);
        QMutexLocker lock(&mMutex);
        mDevice = core::DeviceServicePrx::uncheckedCast(current.con->createProxy(ident));
        mRegistrations << kespPlatformClock().elapsed();
        mModels << QString::fromStdString(model);
        return emptyRpcResponse();
    }
    core::RpcResponse report(
        core::KespMsgEnum kind, const std::string &text, const Ice::Current &) override
    {
        QMutexLocker lock(&mMutex);
        mReports.append({ kespPlatformClock().elapsed(), kind, QByteArray::fromStdString(text) });
        if (kind == core::KespHearbeat && mAnswerHeartbeats && mDevice)
            mDevice->begin_modifySetting(core::T836Hearbeat, "{}");
        return emptyRpcResponse();
    }

    void setAnswerHeartbeats(bool on)
    {
        QMutexLocker lock(&mMutex);
        mAnswerHeartbeats = on;
    }
    QList<qint64> registrations() const
    {
        QMutexLocker lock(&mMutex);
        return mRegistrations;
    }
    QStringList models() const
    {
        QMutexLocker lock(&mMutex);
        return mModels;
    }
    QList<Report> reports(int kind = -1) const
    {
        QMutexLocker lock(&mMutex);
        QList<Report> found;
        for (const Report &r : mReports)
            if (kind < 0 || r.kind == kind)
                found << r;
        return found;
    }
    void clearReports()
    {
        QMutexLocker lock(&mMutex);
        mReports.clear();
    }
    // A setting request of the platform, sent as the platform sends it.
    bool request(core::ModifyOptEnum opt, const QByteArray &text)
    {
        return deviceModifySetting(opt, text.toStdString());
    }
    bool request(core::ModifyOptEnum opt, const QJsonValue &value)
    {
        static const QStringList names = { "T836ZeroAdjust", "T836ConfigSetting",
            "T836StatusExchange", "T836IsSelect", "T836Hearbeat", "T836ManualTrigger",
            "T836TransmissionWithSelect" };
        const QJsonObject body { { names.value(int(opt)), value } };
        return request(opt, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

private:
    mutable QMutex mMutex;
    core::DeviceServicePrx mDevice;
    QList<qint64> mRegistrations;
    QStringList mModels;
    QList<Report> mReports;
    bool mAnswerHeartbeats = true;
};
typedef IceUtil::Handle<Platform> PlatformPtr;

// Serves the platform on the host and port given (0 picks a free one, see
// port()); hold() stops it reading.
class PlatformHost
{
public:
    explicit PlatformHost(const std::string &host = "127.0.0.1", int port = 0)
        : mPlatform(new Platform)
    {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("Ice.ThreadPool.Server.Size", "1");
        init.properties->setProperty("Ice.Override.Timeout", "5000");
        init.properties->setProperty("Ice.ACM.Close", "0");
        mIc = Ice::initialize(init);
        mAdapter = mIc->createObjectAdapterWithEndpoints(
            "Platform", "tcp -h \"" + host + "\" -p " + std::to_string(port));
        mAdapter->add(mPlatform, Ice::stringToIdentity("serverService"));
        mAdapter->activate();
    }
    ~PlatformHost() { mIc->destroy(); }
    Platform &platform() { return *mPlatform; }
    // The port it listens on.
    int port() const
    {
        for (const Ice::EndpointPtr &endpoint : mAdapter->getEndpoints()) {
            const Ice::IPEndpointInfoPtr info
                = Ice::IPEndpointInfoPtr::dynamicCast(endpoint->getInfo());
            if (info)
                return info->port;
        }
        return 0;
    }
    void hold() { mAdapter->hold(); }
    void activate() { mAdapter->activate(); }

private:
    PlatformPtr mPlatform;
    Ice::CommunicatorPtr mIc;
    Ice::ObjectAdapterPtr mAdapter;
};

// The server port switched on against a platform of its own for as long as
// it lives (the root's "KESP.ini" pointing at it); switched off again at the
// end, so the port's connect task leaves the pool.
class KespPlatformLink
{
public:
    explicit KespPlatformLink(const TestRoot &root)
    {
        QVERIFY(root.writeFile(QStringLiteral("/opt/korvanta/KESP.ini"),
            "[General]\nIP=127.0.0.1\nPORT=" + QByteArray::number(mHost.port()) + "\n"));
        KespPort *port = KespPort::getInstance();
        port->setFirstWaitMs(10);
        port->setRetryWaitMs(50);
        port->setHeartbeatMs(600000);
        port->setKespSwitch(true);
        QTRY_VERIFY_WITH_TIMEOUT(port->getConnState(), 30000);
    }
    ~KespPlatformLink()
    {
        KespPort::getInstance()->setKespSwitch(false);
        QTRY_VERIFY_WITH_TIMEOUT(!KespPort::getInstance()->getConnState(), 30000);
    }
    Platform &platform() { return mHost.platform(); }
    // The texts of the reports of one kind that arrived so far, oldest first.
    QStringList texts(core::KespMsgEnum kind)
    {
        QStringList out;
        for (const Report &r : platform().reports(int(kind)))
            out << QString::fromUtf8(r.text);
        return out;
    }
    // The same once every report sent before the call has arrived: reports
    // go out without waiting, in order, so a marker sent last shows it.
    QStringList settledTexts(core::KespMsgEnum kind)
    {
        const QString marker = QStringLiteral("marker %1").arg(++mMarkers);
        KespPort::getInstance()->sendToKesp(core::KespBattery, marker);
        QTRY_VERIFY_WITH_TIMEOUT_RETURN(texts(core::KespBattery).filter(marker).size() == 1);
        return texts(kind);
    }

private:
    PlatformHost mHost;
    int mMarkers = 0;
};
