#include "Globals.h"
#include "TestRoot.h"
#include "data/BufferFileOpr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <cstring>

namespace {

quint32 bitsOf(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A float with distinctive bits for sample i (never a NaN, so comparisons
// through float arithmetic would also work).
float sampleValue(quint64 i)
{
    return float(i) * 0.25f - 1000.5f;
}

} // namespace

class TestBufferFileOpr : public QObject
{
    Q_OBJECT

    TestRoot *mRoot = nullptr;

    QString bufferFile(const QString &channel) const
    {
        return BUFFER_PATH + "/" + channel + ".dat";
    }

private slots:
    void init()
    {
        mRoot = new TestRoot;
        BUFFER_PATH = mRoot->appDir() + "/buffer";
        QVERIFY(QDir().mkpath(BUFFER_PATH));
        gChOpens = QStringList { "U1-1", "U1-2", "P1" };
    }

    void cleanup()
    {
        gChOpens.clear();
        BUFFER_PATH.clear();
        delete mRoot;
        mRoot = nullptr;
    }

    void fileSize_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<qint64>("fileSize");
        // 4 x 300,000 rounded up to whole KiB.
        QTest::newRow("300000 samples") << quint64(4 * 300000) << qint64(1200128);
        QTest::newRow("100 bytes") << quint64(100) << qint64(1048576);
        QTest::newRow("nothing") << quint64(0) << qint64(1048576);
        // A whole number of KiB still leaves room for the run's last sample.
        QTest::newRow("exactly 2 MiB") << quint64(2 * 1048576) << qint64(2 * 1048576 + 1024);
        QTest::newRow("1 MiB + 1") << quint64(1048577) << qint64(1048576 + 1024);
    }

    void fileSize()
    {
        QFETCH(quint64, bytes);
        QFETCH(qint64, fileSize);
        BufferFileOpr buffer;
        buffer.setFileSize(bytes);
        QVERIFY(buffer.initFile());
        for (const QString &channel : gChOpens)
            QCOMPARE(QFileInfo(bufferFile(channel)).size(), fileSize);
        QCOMPARE(buffer.getAllSaveChannel(), gChOpens);
        QVERIFY(buffer.isExistCh("U1-2"));
        QVERIFY(!buffer.isExistCh("U1-3"));
    }

    void maxDataNum()
    {
        BufferFileOpr buffer;
        QCOMPARE(buffer.getMaxDataNum(), quint64(0));
        buffer.setMaxDataNum(300000);
        QCOMPARE(buffer.getMaxDataNum(), quint64(300000));
    }

    // A long run crosses into the second window; every sample reads back bit
    // for bit through both windows and sits at byte 4 x i of its file.
    void writeAndReadBackAcrossWindows()
    {
        BufferFileOpr buffer;
        buffer.setFileSize(4 * 300000);
        buffer.setMaxDataNum(300000);
        QVERIFY(buffer.initFile());
        for (quint64 i = 0; i <= 300000; ++i) {
            buffer.writeData("U1-1", sampleValue(i));
            if (i % 3 == 0)
                buffer.writeData("P1", -sampleValue(i));
        }
        for (quint64 i = 0; i <= 300000; ++i) {
            const float got = buffer.getData("U1-1", i);
            if (bitsOf(got) != bitsOf(sampleValue(i)))
                QFAIL(
                    qPrintable(QString("sample %1: %2 != %3").arg(i).arg(got).arg(sampleValue(i))));
        }
        // The other channels keep their own count.
        QCOMPARE(buffer.getData("P1", 100000), -sampleValue(300000));
        // Not yet written: zero.
        QCOMPARE(bitsOf(buffer.getData("U1-2", 5)), 0u);
        QCOMPARE(bitsOf(buffer.getData("P1", 100001)), 0u);

        // Sample 262,144 is the first of the second window, at byte 1 MiB.
        QFile file(bufferFile("U1-1"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.seek(1048576));
        const QByteArray bytes = file.read(4);
        float onDisk;
        std::memcpy(&onDisk, bytes.constData(), 4);
        QCOMPARE(bitsOf(onDisk), bitsOf(sampleValue(262144)));
        QVERIFY(file.seek(4 * 300000));
        std::memcpy(&onDisk, file.read(4).constData(), 4);
        QCOMPARE(bitsOf(onDisk), bitsOf(sampleValue(300000)));
    }

    void bitExactSpecialValues()
    {
        BufferFileOpr buffer;
        QVERIFY(buffer.initFile());
        const quint32 patterns[]
            = { 0x80000000u /* -0 */, 0x7f800000u /* inf */, 0x00000001u /* denormal */,
                  0x7fc01234u /* NaN payload */, 0x47c7ff80u /* 102399 */, 0xc5ccccd0u };
        for (quint32 p : patterns) {
            float f;
            std::memcpy(&f, &p, 4);
            buffer.writeData("U1-2", f);
        }
        for (int i = 0; i < 6; ++i)
            QCOMPARE(bitsOf(buffer.getData("U1-2", quint64(i))), patterns[i]);
    }

    // The drawing task may hop between blocks; each hop remaps the read
    // window and must still give the sample of the asked index.
    void alternatingBlocks()
    {
        BufferFileOpr buffer;
        buffer.setFileSize(4 * 600000);
        QVERIFY(buffer.initFile());
        for (quint64 i = 0; i < 600000; ++i)
            buffer.writeData("U1-2", sampleValue(i));
        const quint64 block = BufferFileOpr::kBlockSamples;
        for (quint64 k = 0; k < 200; ++k) {
            const quint64 indexes[] = { k, block + 7 * k, 2 * block + k, block - 1 - k };
            for (quint64 i : indexes)
                QCOMPARE(bitsOf(buffer.getData("U1-2", i)), bitsOf(sampleValue(i)));
        }
    }

    // A screen's read-back: one call per channel gives what one call per
    // sample gives, hops between windows and past the file included; a
    // channel without a file reads as zeros, warned once.
    void batchRead()
    {
        BufferFileOpr buffer;
        buffer.setFileSize(4 * 600000);
        QVERIFY(buffer.initFile());
        for (quint64 i = 0; i < 600000; ++i)
            buffer.writeData("U1-2", sampleValue(i));
        const quint64 block = BufferFileOpr::kBlockSamples;
        const QVector<quint64> indexes { 0, block + 3, 5, 2 * block + 1, block - 1, 599999,
            quint64(1) << 40, 7 };
        const QList<double> values = buffer.getData("U1-2", indexes);
        QCOMPARE(values.size(), indexes.size());
        for (int k = 0; k < indexes.size(); ++k)
            QCOMPARE(bitsOf(float(values.at(k))), bitsOf(buffer.getData("U1-2", indexes.at(k))));
        QCOMPARE(values.at(6), 0.0);

        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("mCurBlockNum or mCurDataNum does not include.*U9-1"));
        QCOMPARE(buffer.getData("U9-1", indexes), QVector<double>(indexes.size(), 0.0).toList());
        QVERIFY(buffer.getData("U1-2", QVector<quint64>()).isEmpty());
    }

    // With 4 x record number an exact number of KiB, the run's last sample
    // (index = record number) still has its place.
    void lastSampleOfRun()
    {
        const quint64 recordNum = BufferFileOpr::kBlockSamples;
        BufferFileOpr buffer;
        buffer.setFileSize(4 * recordNum);
        QVERIFY(buffer.initFile());
        for (quint64 i = 0; i <= recordNum; ++i)
            buffer.writeData("U1-1", sampleValue(i));
        QCOMPARE(buffer.getData("U1-1", recordNum), sampleValue(recordNum));
        QCOMPARE(buffer.getData("U1-1", recordNum - 1), sampleValue(recordNum - 1));
        QCOMPARE(buffer.getData("U1-1", 0), sampleValue(0));
    }

    // More samples than the file holds: the extra ones are dropped, nothing
    // is written or read beyond the file, the earlier samples stay.
    void beyondTheFile()
    {
        BufferFileOpr buffer;
        buffer.setFileSize(100); // one window, 262,144 samples
        QVERIFY(buffer.initFile());
        const quint64 capacity = BufferFileOpr::kBlockSamples;
        for (quint64 i = 0; i < capacity + 1000; ++i)
            buffer.writeData("U1-1", sampleValue(i));
        for (quint64 i = 0; i < capacity; i += 997)
            QCOMPARE(buffer.getData("U1-1", i), sampleValue(i));
        QCOMPARE(buffer.getData("U1-1", capacity - 1), sampleValue(capacity - 1));
        QCOMPARE(buffer.getData("U1-1", capacity + 5), 0.0f);
        QCOMPARE(buffer.getData("U1-1", quint64(1) << 40), 0.0f);
        // And the read window still serves the first block afterwards.
        QCOMPARE(buffer.getData("U1-1", 12), sampleValue(12));
        QCOMPARE(QFileInfo(bufferFile("U1-1")).size(), qint64(1048576));
    }

    void unknownChannel()
    {
        BufferFileOpr buffer;
        QVERIFY(buffer.initFile());
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("mCurDataNum does not contain chName.*U9-1"));
        buffer.writeData("U9-1", 1.0f);
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("mCurBlockNum or mCurDataNum does not include.*U9-1"));
        QCOMPARE(buffer.getData("U9-1", 0), 0.0f);
    }

    // A channel whose file cannot be created fails the start; the channels
    // before it keep working files, the ones from it on have none.
    void initFileFailure()
    {
        QVERIFY(QDir().mkpath(bufferFile("U1-2"))); // a folder in the file's place
        BufferFileOpr buffer;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("open file in fileMap error.*U1-2"));
        QVERIFY(!buffer.initFile());
        QVERIFY(buffer.isExistCh("U1-1"));
        QVERIFY(!buffer.isExistCh("U1-2"));
        QVERIFY(!buffer.isExistCh("P1"));
        QCOMPARE(buffer.getAllSaveChannel(), QStringList { "U1-1" });
        buffer.writeData("U1-1", 42.5f);
        QCOMPARE(buffer.getData("U1-1", 0), 42.5f);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not include.*U1-2"));
        QCOMPARE(buffer.getData("U1-2", 0), 0.0f);
    }

    // A new run truncates the files; resetArgs closes them but keeps them on
    // disk and keeps the channel list for saving.
    void restartAndReset()
    {
        BufferFileOpr buffer;
        QVERIFY(buffer.initFile());
        buffer.writeData("U1-1", 7.0f);
        QVERIFY(buffer.initFile());
        QCOMPARE(buffer.getData("U1-1", 0), 0.0f);
        buffer.writeData("U1-1", 8.0f);
        QCOMPARE(buffer.getData("U1-1", 0), 8.0f);

        buffer.resetArgs();
        QVERIFY(!buffer.isExistCh("U1-1"));
        QCOMPARE(buffer.getAllSaveChannel(), gChOpens);
        QFile file(bufferFile("U1-1"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        float onDisk;
        std::memcpy(&onDisk, file.read(4).constData(), 4);
        QCOMPARE(onDisk, 8.0f);
    }

    void rmBufferDir()
    {
        QVERIFY(QFile(BUFFER_PATH + "/old.dat").open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkpath(BUFFER_PATH + "/sub/deeper"));
        BufferFileOpr buffer;
        buffer.rmBufferDir();
        QVERIFY(QDir(BUFFER_PATH).exists());
        QVERIFY(QDir(BUFFER_PATH).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

        QVERIFY(QDir(BUFFER_PATH).removeRecursively());
        buffer.rmBufferDir();
        QVERIFY(QDir(BUFFER_PATH).exists());
    }

    // An unset buffer path must not turn into "empty the working folder".
    void rmBufferDirWithoutPath()
    {
        const QString keep = mRoot->base() + "/work";
        QVERIFY(QDir().mkpath(keep));
        QVERIFY(QFile(keep + "/precious").open(QIODevice::WriteOnly));
        const QString oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(keep));
        BUFFER_PATH.clear();
        BufferFileOpr buffer;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rmBufferDir"));
        buffer.rmBufferDir();
        QDir::setCurrent(oldCwd);
        QVERIFY(QFile::exists(keep + "/precious"));
    }

    // The record task writes while drawing tasks read: every read of a
    // sample already written gives that sample, across window changes.
    void concurrentWriterAndReaders()
    {
        BufferFileOpr buffer;
        const quint64 total = 3 * quint64(BufferFileOpr::kBlockSamples) / 2;
        buffer.setFileSize(4 * total);
        QVERIFY(buffer.initFile());
        std::atomic<quint64> written { 0 };
        std::atomic<int> bad { 0 };
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        QFuture<void> writer = QtConcurrent::run(&pool, [&] {
            for (quint64 i = 0; i < total; ++i) {
                buffer.writeData("U1-2", sampleValue(i));
                written.store(i + 1);
            }
        });
        QList<QFuture<void>> readers;
        for (int r = 0; r < 3; ++r) {
            readers << QtConcurrent::run(&pool, [&, r] {
                quint64 seed = quint64(r) * 7919 + 1;
                while (written.load() < total) {
                    const quint64 n = written.load();
                    if (n == 0)
                        continue;
                    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                    const quint64 i = (seed >> 33) % n;
                    if (bitsOf(buffer.getData("U1-2", i)) != bitsOf(sampleValue(i)))
                        bad.fetch_add(1);
                }
            });
        }
        writer.waitForFinished();
        for (auto &f : readers)
            f.waitForFinished();
        QCOMPARE(bad.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBufferFileOpr)
#include "tst_bufferfileopr.moc"
