#pragma once

#include "data/DataProducer.h"
#include "data/SampleBlock.h"
#include "protocol/CommBase.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdlib>

#include <stdlib.h>

// Every temporary folder of the run goes below one folder of the process,
// removed at exit: the rigs live for the whole run and are never destroyed,
// so their own temporary folders would stay behind.
inline void fuzzPrivateTmp(const char *name, bool inMemory)
{
    QByteArray base = qgetenv("TMPDIR");
    if (inMemory && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        base = "/dev/shm";
    else if (base.isEmpty())
        base = "/tmp";
    static QByteArray dir;
    dir = base + '/' + name + "-XXXXXX";
    if (!mkdtemp(dir.data()))
        return;
    qputenv("TMPDIR", dir);
    // Registered before the rig's own handler, so it runs after it.
    std::atexit([] { QDir(QString::fromLocal8Bit(dir)).removeRecursively(); });
}

// The Qt application of a target, made on the first call and kept for the
// whole run. Widget applications get the offscreen platform. With
// `settingsInMemory` the test roots go to /dev/shm: targets that write (and
// sync) settings files for every input are not held up by the disk.
template <class App> App *fuzzApplication(const char *name, bool settingsInMemory = false)
{
    static int argc = 1;
    static char *argv[] = { const_cast<char *>(name), nullptr };
    static const bool prepared = [name, settingsInMemory] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        fuzzPrivateTmp(name, settingsInMemory);
        return true;
    }();
    Q_UNUSED(prepared);
    static App app(argc, argv);
    return &app;
}

// Makes `frame` a unit data frame: the sync byte, the code and (with
// `rightCrc`) the CRC over the rest as a unit computes it.
inline void sealUnitFrame(QByteArray &frame, bool rightCrc = true)
{
    frame = frame.leftJustified(unitframe::FrameSize, '\0', true);
    frame[0] = char(0xA5);
    frame[1] = char(0x40);
    if (!rightCrc)
        return;
    const quint16 crc = CommBase::crc16Ccitt(frame.constData(), unitframe::CrcOffset);
    frame[unitframe::CrcOffset] = char(crc >> 8);
    frame[unitframe::CrcOffset + 1] = char(crc & 0xFF);
}

// Empties the producer's channel queues (they grow with every input); every
// value in them must be a number: markers stand for what is not.
inline void drainQueues(DataProducer &producer)
{
    QMutexLocker locker(&producer.mQueueMapMutex);
    for (auto it = producer.mChQueues.begin(); it != producer.mChQueues.end(); ++it) {
        producer.setMutex(it.key(), true);
        for (const data_type &value : qAsConst(*it.value())) {
            if (!std::isfinite(double(value)))
                abort();
        }
        it.value()->clear();
        producer.setMutex(it.key(), false);
    }
}
