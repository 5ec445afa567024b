#pragma once

// The save engine's test rig: a hub on a fresh test root whose mount table
// lists "/ftp/USB1", a recording "sync" stub, the front-panel attribute as a
// FIFO, a real channel registry with a 30-channel card in slot 1, the run's
// buffer files and the engine wired to both. Also a driver that calls the
// run hooks in the threads a run calls them in (the reader of ".csv" data
// files comes with SaveTestKit.h).

#include "Globals.h"
#include "data/BufferFileOpr.h"
#include "model/ChannelModel.h"
#include "model/SaveModel.h"
#include "platform/NestedWait.h"
#include "protocol/WirelessUnitConn.h"
#include "rpc/ProcessPorts.h"

#include "HubFixture.h"
#include "SaveTestKit.h"

#include <QDir>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QMap>
#include <QMetaObject>
#include <QtConcurrent>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace savetest {

const QString FrontPanel
    = QStringLiteral("/sys/devices/platform/t836_simulate_spi/frontpanel_ctrol");
const QByteArray MountsWithUsb = "/dev/root / ext4 rw 0 0\n"
                                 "proc /proc proc rw 0 0\n"
                                 "/dev/sda1 /ftp/USB1 vfat rw 0 0\n";

class SaveRig
{
    // First made, last gone: the registry and the engine live on its root.
    HubFixture mHub;
    int mFrontPanel = -1;

public:
    SaveRig()
    {
        mHub.stubs().add(QStringLiteral("sync"));
        mHub.root().writeFile(QStringLiteral("/proc/self/mounts"), MountsWithUsb);
        mHub.root().makeDir(QStringLiteral("/ftp/USB1"));
        makeFifo(mHub.root().path(FrontPanel));
        mFrontPanel = ::open(
            QFile::encodeName(mHub.root().path(FrontPanel)).constData(), O_RDONLY | O_NONBLOCK);
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        mHub.hub();
        BUFFER_PATH = mHub.root().appDir() + QStringLiteral("/buffer");
        registry.reset(new ChannelModel);
        registry->onUnitConnChange(1, 0, true);
        save.reset(new SaveModel);
        save->setPortLinks(processPorts());
        save->setChannelModel(registry.get());
        save->setBufferFileOpr(&buffer);
        save->setRecordInterval(0.1);
    }
    ~SaveRig()
    {
        save.reset();
        registry.reset();
        if (mFrontPanel >= 0)
            ::close(mFrontPanel);
    }

    TestRoot &root() { return mHub.root(); }
    // The real folder of the USB disk.
    QString usb() { return mHub.root().path(QStringLiteral("/ftp/USB1")); }
    int syncCalls() { return mHub.stubs().calls(QStringLiteral("sync")).size(); }

    // The words the front panel received since the last call.
    QByteArray frontPanelWords()
    {
        QByteArray all;
        char buf[256];
        ssize_t n;
        while (mFrontPanel >= 0 && (n = ::read(mFrontPanel, buf, sizeof buf)) > 0)
            all.append(buf, int(n));
        return all;
    }

    void switchCh(const QString &ch, bool on)
    {
        registry->listValChange(QStringLiteral("Unit1"), ch, QStringLiteral("switch"), on);
    }
    void openOnly(const QStringList &channels)
    {
        for (const QString &ch : chOpensSnapshot())
            switchCh(ch, false);
        for (const QString &ch : channels)
            switchCh(ch, true);
    }

    // Auto save on into the USB disk, text or binary.
    void autoInto(int format, const QString &name = QStringLiteral("run"))
    {
        save->setSavePath(SAVE_AUTO, usb() + QLatin1Char('/'));
        save->setAutoSaveSwitch(true);
        save->setFileFormat(SAVE_AUTO, format);
        save->setFileNameType(SAVE_AUTO, SaveNaming::NameCustom);
        save->setCustomFileName(SAVE_AUTO, name);
    }
    QString waveFolder() { return usb() + QStringLiteral("/auto/wave/"); }

    // Buffer files of the open channels holding `count` samples, channel k's
    // sample i being value(k, i); the engine then knows `count` samples.
    void fillBuffer(quint64 count)
    {
        buffer.setMaxDataNum(count);
        buffer.setFileSize(count * 4);
        buffer.rmBufferDir();
        QVERIFY(buffer.initFile());
        const QStringList channels = buffer.getAllSaveChannel();
        for (quint64 i = 0; i < count; ++i)
            for (int k = 0; k < channels.size(); ++k)
                buffer.writeData(channels.at(k), value(k, i));
        save->setDataNum(qint64(count));
    }
    static float value(int channel, quint64 i) { return float(channel * 1000) + float(i) + 0.5f; }

    std::unique_ptr<ChannelModel> registry;
    BufferFileOpr buffer;
    std::unique_ptr<SaveModel> save;
};

// One recorded sample: channel name to value.
using Sample = QMap<QString, float>;

// Drives a run's hooks as the recording does: autoSaveStart on the GUI
// thread; on the record task (a pool thread) setTrigTime, autoSaveHeadMsg and
// the pre-trigger rows; then per sample one pool task with autoSaveData for
// each channel of the sample and autoSaveDataToFile, which the record task
// waits for before the next sample. `between(i)` runs on the GUI thread
// before sample i is taken (for settings changes during the run). At the end,
// on the GUI thread, autoSaveEnd, setDataNum and numCalcData. Returns
// autoSaveStart's result; a false start records nothing.
struct RunScript
{
    QList<Sample> preTrigger;
    QList<Sample> samples;
    std::function<void(int)> between;
    QPair<QStringList, QStringList> calcNamesAndUnits;
    QList<double> calcValues;
    QString trigTime = QStringLiteral("2026-12-14 03:15:00.250");
    // Stop before the first recorded sample (the run waited for a trigger).
    bool stopBeforeTrigger = false;
};

inline bool runRecording(SaveRig &rig, const RunScript &script)
{
    SaveModel *save = rig.save.get();
    if (!save->autoSaveStart())
        return false;
    if (!script.stopBeforeTrigger) {
        QFuture<void> record = QtConcurrent::run([&] {
            save->setTrigTime(script.trigTime);
            save->autoSaveHeadMsg();
            for (const Sample &s : script.preTrigger) {
                for (auto it = s.constBegin(); it != s.constEnd(); ++it)
                    save->autoSaveData(it.key(), it.value());
                save->autoSaveDataToFile();
            }
            for (int i = 0; i < script.samples.size(); ++i) {
                if (script.between)
                    QMetaObject::invokeMethod(
                        qApp, [&script, i] { script.between(i); }, Qt::BlockingQueuedConnection);
                const Sample s = script.samples.at(i);
                QtConcurrent::run([save, s] {
                    for (auto it = s.constBegin(); it != s.constEnd(); ++it)
                        save->autoSaveData(it.key(), it.value());
                    save->autoSaveDataToFile();
                }).waitForFinished();
            }
        });
        QFutureWatcher<void> watcher;
        platform::NestedWait wait;
        wait.wakeOn(&watcher, &QFutureWatcher<void>::finished);
        watcher.setFuture(record);
        if (!wait.until(120000, [&] { return record.isFinished(); }))
            qWarning("the record task did not end");
    }
    save->autoSaveEnd();
    save->setDataNum(
        script.stopBeforeTrigger ? 0 : script.preTrigger.size() + script.samples.size());
    save->numCalcData(script.calcNamesAndUnits, script.calcValues);
    return true;
}

// `count` samples of the given channels, channel k's sample i being
// SaveRig::value(k, i + first).
inline QList<Sample> samplesOf(const QStringList &channels, int count, int first = 0)
{
    QList<Sample> list;
    for (int i = 0; i < count; ++i) {
        Sample s;
        for (int k = 0; k < channels.size(); ++k)
            s.insert(channels.at(k), SaveRig::value(k, quint64(first + i)));
        list << s;
    }
    return list;
}

} // namespace savetest
