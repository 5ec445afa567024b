/*
 * Pins down how settings are kept in JSON files and how channel and unit names are translated,
 * sorted and grouped. A settings object works on its json in memory: readFile() fills it,
 * setLevel1() changes it and saves when its last argument is true, and writeFile() replaces the
 * file on disk. Those tests work in a TestRoot folder and compare the bytes left there, also after
 * damaged files and a failed write. The name helpers are static; the grouping of open channels
 * reads the global gChOpens, which is guarded by gChListsLock and emptied again after each test.
 */
#include "ArgsSetting.h"
#include "Globals.h"
#include "ModelBase.h"

#include "TestRoot.h"

#include <QtConcurrent>
#include <QtTest>

#include <csignal>
#include <random>
#include <sys/resource.h>

namespace {


// Makes the parent folder first, since QFile::open() does not, and truncates, so a shorter content
// leaves no tail of the old one. The file is flushed and closed when f goes out of scope, so the
// caller can read it straight away.
void writeAll(const QString &file, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), qint64(data.size()));
}

// Sets gChOpens the way the channel registry must: under the write lock.
void setOpenChannels(const QStringList &channels)
{
    QWriteLocker locker(&gChListsLock);
    gChOpens = channels;
}

// Every channel the instrument can have, in channel order.
QStringList allChannelsInOrder()
{
    // Builds 4 * 30 + 7 * 30 + 8 + 30 = 368 names in the order chSort() must produce: U, R, P, W,
    // and by number within a unit, so U1-2 comes before U1-10.
    QStringList list;
    for (int s = 1; s <= 4; ++s)
        for (int n = 1; n <= 30; ++n)
            list << QStringLiteral("U%1-%2").arg(s).arg(n);
    for (int r = 1; r <= 7; ++r)
        for (int n = 1; n <= 30; ++n)
            list << QStringLiteral("R%1-%2").arg(r).arg(n);
    for (int n = 1; n <= 8; ++n)
        list << QStringLiteral("P%1").arg(n);
    for (int n = 1; n <= 30; ++n)
        list << QStringLiteral("W%1").arg(n);
    return list;
}

} // namespace

// The slots share no fields, but they do share the process-wide channel list, which is why
// cleanup() exists.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, also after a failure. Without
    // it a leftover list would break the empty start that openChToUnitAndCh() checks.
    void cleanup() { setOpenChannels({}); }

    void metaObjects()
    {
        ArgsSetting args;
        ModelBase model;
        QCOMPARE(args.metaObject()->className(), "ArgsSetting");
        QCOMPARE(model.metaObject()->className(), "ModelBase");
        QVERIFY(model.inherits("ArgsSetting"));
        // Both counts include inherited entries, so equality with QObject means that neither
        // ModelBase nor ArgsSetting adds a property, signal, slot or invokable of its own.
        QCOMPARE(model.metaObject()->propertyCount(), QObject::staticMetaObject.propertyCount());
        QCOMPARE(model.metaObject()->methodCount(), QObject::staticMetaObject.methodCount());
    }

    void noFileNeverTouchesDisk()
    {
        TestRoot root;
        // Built without a file name, the object keeps its values in memory only: even a set with
        // write = true and an explicit writeFile() must leave the folder empty.
        ArgsSetting args;
        QCOMPARE(args.dirPath, root.appDir());
        args.readFile();
        args.setLevel1<int>("a", 1, true);
        args.writeFile();
        QCOMPARE(args.json.value("a").toInt(), 1);
        QCOMPARE(QDir(root.appDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    void writeCreatesFolderAndIndentedFile()
    {
        TestRoot root;
        // The name is relative to the application folder, and the config subfolder does not exist
        // yet; the first write has to create it.
        ModelBase model("config/alarm.conf");
        QCOMPARE(model.fileName, QString("config/alarm.conf"));
        model.setLevel1<QString>("name", "x", false);
        model.setLevel1<bool>("on", true, false);
        model.setLevel1<QJsonArray>("list", QJsonArray{1, 2}, false);
        // QJsonObject keeps its keys sorted, so "a" comes before "b" in the file although it is
        // given second here; the same holds for the top-level keys.
        model.setLevel1<QJsonObject>("sec", QJsonObject{{"b", 2}, {"a", 1}}, false);
        QVERIFY(!QFile::exists(root.appDir() + "/config/alarm.conf")); // write = false
        // This one write = true saves the four values set before it as well, since the whole json
        // is written each time.
        model.setLevel1<int>("count", 3, true);
        QCOMPARE(readBytes(root.appDir() + "/config/alarm.conf"),
                 QByteArray("{\n"
                            "    \"count\": 3,\n"
                            "    \"list\": [\n        1,\n        2\n    ],\n"
                            "    \"name\": \"x\",\n"
                            "    \"on\": true,\n"
                            "    \"sec\": {\n        \"a\": 1,\n        \"b\": 2\n    }\n"
                            "}\n"));
        ModelBase again("config/alarm.conf");
        again.readFile();
        QCOMPARE(again.json, model.json);
        QCOMPARE(again.getLevel1("count").toInt(), 3);
    }

    void readFile_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected"); // compact JSON of `json` afterwards
        // What json holds before the read. A row expecting this same text says that the read
        // changed nothing.
        const QByteArray before = "{\"old\":1}";
        QTest::newRow("missing") << false << QByteArray() << before;
        QTest::newRow("empty file") << true << QByteArray() << before;
        QTest::newRow("unterminated") << true << QByteArray("{\"a\": 1") << before;
        // The explicit length of 4 is needed because the content has a zero byte in it, where a
        // plain C string would end.
        QTest::newRow("garbage") << true << QByteArray("\xff\xfe\x00x", 4) << before;
        // An array is valid JSON but no object, so unlike a file that fails to parse it does
        // replace the old values, with an empty object.
        QTest::newRow("array empties") << true << QByteArray("[1, 2]") << QByteArray("{}");
        QTest::newRow("object replaces") << true << QByteArray("{\"a\": {\"b\": true}}")
                                         << QByteArray("{\"a\":{\"b\":true}}");
    }
    void readFile()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        TestRoot root;
        if (exists)
            writeAll(root.appDir() + "/config/x.conf", content);
        ModelBase model("config/x.conf");
        model.json = QJsonObject{{"old", 1}};
        model.readFile();
        QCOMPARE(QJsonDocument(model.json).toJson(QJsonDocument::Compact), expected);
    }

    // A file that does not parse gives way to the defaults, but its content
    // is kept beside it before the first write replaces it, and an error
    // names it; a later damaged file replaces the kept copy.
    void damagedFileKeptBeforeOverwrite_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("kept");
        QTest::newRow("truncated") << QByteArray("{\"U1-1_CH_ARGS\": {\"inputType\": 1") << true;
        QTest::newRow("garbage") << QByteArray("\xff\xfe\x00x", 4) << true;
        // An empty file holds nothing worth keeping, so the older copy stays and no error is
        // expected.
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("sound") << QByteArray("{\"a\": 1}") << false;
    }
    void damagedFileKeptBeforeOverwrite()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, kept);
        TestRoot root;
        const QString path = root.appDir() + "/config/channel.conf";
        writeAll(path, "{\"older\": \"damaged copy\"");
        // An older copy is already there, so the rows show both outcomes: a damaged file must
        // replace it, an empty or sound one must leave it as it is.
        writeAll(path + ".damaged", "an older kept copy");
        writeAll(path, content);
        ModelBase model("config/channel.conf");
        model.readFile();
        // The message is announced only after readFile() has returned, so it is the write below,
        // not the read, that has to log it. Without the announcement there would be no check that
        // the error names both files.
        if (kept)
            QTest::ignoreMessage(QtCriticalMsg,
                QRegularExpression(QStringLiteral("channel\\.conf did not parse.*channel\\.conf\\.damaged")));
        model.setLevel1<int>("b", 2, true);
        QCOMPARE(readBytes(path + ".damaged"), kept ? content : QByteArray("an older kept copy"));
        QVERIFY(readBytes(path).contains("\"b\": 2"));
        // Kept once: the next write leaves the copy alone.
        writeAll(path + ".damaged", "untouched");
        // The damage was dealt with at the first write; if this one copied again, it would put the
        // now sound file in place of the kept content.
        model.setLevel1<int>("c", 3, true);
        QCOMPARE(readBytes(path + ".damaged"), QByteArray("untouched"));
    }

    void folderInsteadOfFile()
    {
        TestRoot root;
        // A folder takes the very name of the settings file, so it can be neither read nor
        // replaced.
        QDir().mkpath(root.appDir() + "/config/x.conf");
        ModelBase model("config/x.conf");
        model.json = QJsonObject{{"keep", true}};
        model.readFile();
        model.writeFile(); // cannot replace a folder: nothing happens, memory kept
        QCOMPARE(model.json.value("keep").toBool(), true);
        QVERIFY(QFileInfo(root.appDir() + "/config/x.conf").isDir());
    }

    void clearFileLeavesDisk()
    {
        TestRoot root;
        ModelBase model("config/x.conf");
        model.setLevel1<int>("a", 1, true);
        // Clears only the values in memory. The file keeps its old content until some later write.
        model.clearFile();
        QVERIFY(model.json.isEmpty());
        QVERIFY(readBytes(root.appDir() + "/config/x.conf").contains("\"a\""));
    }

    void levels()
    {
        ArgsSetting args;
        // The key "n" is present with a JSON null, to set it apart from a key that is absent: the
        // first gives a valid value, the second an invalid one.
        args.json = QJsonObject{{"num", 5}, {"sec", QJsonObject{{"k", "v"}, {"n", QJsonValue()}}}};
        QCOMPARE(args.getLevel1("num").toInt(), 5);
        QVERIFY(!args.getLevel1("missing").isValid());
        QCOMPARE(args.getLevel2("sec", "k").toString(), QString("v"));
        QVERIFY(!args.getLevel2("sec", "missing").isValid());
        QVERIFY(!args.getLevel2("missing", "k").isValid());
        QVERIFY(!args.getLevel2("num", "k").isValid()); // a number is no section
        QVERIFY(args.getLevel2("sec", "n").isValid());  // present, though null
    }

    // Switching the instrument off mid-write must not cost the old settings:
    // a write that fails half-way (here: the file size limit) leaves the
    // previous file whole, and no stray temporary file.
    void cutWriteKeepsPreviousFile()
    {
        TestRoot root;
        ModelBase model("config/unit.conf");
        model.setLevel1<QString>("small", "old", true);
        const QByteArray before = readBytes(root.appDir() + "/config/unit.conf");
        QVERIFY(!before.isEmpty());

        // Kept in memory for now (write = false), so that the write under the size limit is the
        // first to carry these 64 KiB.
        model.setLevel1<QString>("big", QString(64 * 1024, QLatin1Char('x')), false);
        // By default SIGXFSZ kills the process when a file grows past the limit. Ignored, it lets
        // the write fail with an error, which is the case to be tested.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit limited = old;
        // Only the soft limit is lowered, as an unprivileged process may raise that again up to
        // the hard one. 4096 bytes lie far below the 65536 of "big", so the write must break off
        // part-way.
        limited.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        model.writeFile();
        // The limit holds for the whole process, so it is lifted right after the one write, before
        // anything else writes a file.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(readBytes(root.appDir() + "/config/unit.conf"), before);
        // Hidden files are listed too, so a temporary file left under a dotted name would also be
        // noticed.
        QCOMPARE(QDir(root.appDir() + "/config").entryList(QDir::Files | QDir::Hidden),
                 QStringList{"unit.conf"});
        // The next complete write succeeds with everything pending.
        model.writeFile();
        // A fresh object reads from disk, so the size proves what was saved and not what the first
        // object still has in memory.
        ModelBase reread("config/unit.conf");
        reread.readFile();
        QCOMPARE(reread.json.value("big").toString().size(), 64 * 1024);
    }

    void unitNames_data()
    {
        QTest::addColumn<int>("unitId");
        QTest::addColumn<QString>("name");
        QTest::newRow("pulse") << 0 << "Pulse";
        QTest::newRow("unit1") << 1 << "Unit1";
        QTest::newRow("unit4") << 4 << "Unit4";
        // Remote units are numbered from id 5, so the number in the name is the id less 4: 5 gives
        // Remote1 and 11 gives Remote7.
        QTest::newRow("remote1") << 5 << "Remote1";
        QTest::newRow("remote7") << 11 << "Remote7";
        QTest::newRow("wave") << 12 << "Wave Math";
        // Past the wave unit at 12 the remote rule applies again: 13 - 4 = 9.
        QTest::newRow("13") << 13 << "Remote9";
    }
    void unitNames()
    {
        QFETCH(int, unitId);
        QFETCH(QString, name);
        QCOMPARE(ModelBase::unitIdToUnitName(quint16(unitId)), name);
    }

    void unitNameToId_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("unitId");
        QTest::newRow("Unit3") << "Unit3" << 3;
        QTest::newRow("Remote1") << "Remote1" << 5;
        QTest::newRow("Remote7") << "Remote7" << 11;
        // A missing or unreadable number counts as 0, and the remote offset of 4 is still added: 0
        // + 4 = 4. "Unit" without a number gives 0 in the same way.
        QTest::newRow("Remote") << "Remote" << 4;
        QTest::newRow("Remotex") << "Remotex" << 4;
        QTest::newRow("Unit") << "Unit" << 0;
        QTest::newRow("Pulse") << "Pulse" << 0;
        // Names are matched with their case. 0xFFFF is the answer for a name that is no unit, as
        // ids are unsigned and 0 already means Pulse.
        QTest::newRow("pulse") << "pulse" << 0xFFFF;
        QTest::newRow("Wave Math") << "Wave Math" << 12;
        // Accepted without the blank as well, though the way back from id 12 gives "Wave Math".
        QTest::newRow("WaveMath") << "WaveMath" << 12;
        QTest::newRow("empty") << "" << 0xFFFF;
        QTest::newRow("U1") << "U1" << 0xFFFF;
    }
    void unitNameToId()
    {
        QFETCH(QString, name);
        QFETCH(int, unitId);
        QCOMPARE(int(ModelBase::unitNameToId(name)), unitId);
    }

    void channelNames_data()
    {
        QTest::addColumn<QString>("ch");
        QTest::addColumn<int>("unitId");
        QTest::addColumn<QString>("unitName");
        QTest::addColumn<int>("number");
        QTest::newRow("U1-12") << "U1-12" << 1 << "Unit1" << 12;
        QTest::newRow("U4-30") << "U4-30" << 4 << "Unit4" << 30;
        // Unit id and channel number come from different parts of the name: R3 gives 3 + 4 = 7,
        // and the 1 after the dash is the channel. P and W names have no dash, so their digits are
        // the channel number.
        QTest::newRow("R3-1") << "R3-1" << 7 << "Remote3" << 1;
        QTest::newRow("P8") << "P8" << 0 << "Pulse" << 8;
        QTest::newRow("W7") << "W7" << 12 << "Wave Math" << 7;
        QTest::newRow("W30") << "W30" << 12 << "Wave Math" << 30;
        // An unknown first letter gives -1 for both numbers and an empty unit name, the same as an
        // empty channel name.
        QTest::newRow("X1") << "X1" << -1 << "" << -1;
        QTest::newRow("empty") << "" << -1 << "" << -1;
        // The letter alone is enough to be taken as a unit channel; both missing numbers become 0,
        // not -1.
        QTest::newRow("U alone") << "U" << 0 << "Unit" << 0;
    }
    void channelNames()
    {
        QFETCH(QString, ch);
        QFETCH(int, unitId);
        QFETCH(QString, unitName);
        QFETCH(int, number);
        QCOMPARE(ModelBase::chNameToUnitId(ch), unitId);
        QCOMPARE(ModelBase::chNameToUnitName(ch), unitName);
        QCOMPARE(ModelBase::chNameToId(ch), number);
    }

    void boardTypes_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("type");
        // Two model names lead to each type index. The match is exact: a change of case or a
        // trailing blank gives -1.
        QTest::newRow("M4180") << "M4180" << 0;
        QTest::newRow("ZP-TA417") << "ZP-TA417" << 0;
        QTest::newRow("M5180") << "M5180" << 1;
        QTest::newRow("ZP-TC417") << "ZP-TC417" << 1;
        QTest::newRow("M4181") << "M4181" << 2;
        QTest::newRow("ZP-TA418") << "ZP-TA418" << 2;
        QTest::newRow("lower case") << "zp-ta417" << -1;
        QTest::newRow("padded") << "M4180 " << -1;
    }
    void boardTypes()
    {
        QFETCH(QString, model);
        QFETCH(int, type);
        QCOMPARE(ModelBase::getBoardTypeIndex(model), type);
    }

    void chSort_data()
    {
        QTest::addColumn<QStringList>("in");
        QTest::addColumn<QStringList>("out");
        // Groups come in the order U, R, P, W, and channel numbers compare as numbers: W9 stands
        // before W10, which a plain text sort would turn round.
        QTest::newRow("mixed")
            << QStringList{"P2", "W10", "U2-1", "R1-3", "U1-10", "W9", "U1-2"}
            << QStringList{"U1-2", "U1-10", "U2-1", "R1-3", "P2", "W9", "W10"};
        QTest::newRow("groups") << QStringList{"W1", "P1", "R7-30", "U4-30", "R1-1", "U1-1"}
                                << QStringList{"U1-1", "U4-30", "R1-1", "R7-30", "P1", "W1"};
        // Channel numbers compare by value (9 before 10), but R10 comes before R2, as it would in
        // text order.
        QTest::newRow("numbers") << QStringList{"R2-10", "R2-9", "R2-1", "R10-1"}
                                 << QStringList{"R10-1", "R2-1", "R2-9", "R2-10"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
        QTest::newRow("one") << QStringList{"W3"} << QStringList{"W3"};
        // Names outside the scheme must still get a fixed place, because the comparison has to
        // order whatever the list holds.
        QTest::newRow("odd names") << QStringList{"", "U", "W", "X1", "U1-1"}
                                   << QStringList{"X1", "U", "U1-1", "", "W"};
    }
    void chSort()
    {
        QFETCH(QStringList, in);
        QFETCH(QStringList, out);
        ModelBase::chSort(in);
        QCOMPARE(in, out);
    }

    // An inconsistent comparator makes std::sort's result depend on the
    // input order (or worse); the computed order must not.
    void chSortIsAStrictOrder()
    {
        const QStringList expected = allChannelsInOrder();
        // The fixed seed makes the 20 shuffles the same on each run with the same library, so a
        // failure can be repeated.
        std::mt19937 rng(36);
        for (int round = 0; round < 20; ++round) {
            QStringList shuffled = expected;
            std::shuffle(shuffled.begin(), shuffled.end(), rng);
            ModelBase::chSort(shuffled);
            QCOMPARE(shuffled, expected);
        }
    }

    void unitSort_data()
    {
        QTest::addColumn<QStringList>("in");
        QTest::addColumn<QStringList>("out");
        QTest::newRow("part") << QStringList{"Wave Math", "Pulse", "Remote2", "Unit3", "Unit1"}
                              << QStringList{"Unit1", "Unit3", "Remote2", "Pulse", "Wave Math"};
        // All 13 units in their expected order: 4 + 7 + 2. Sorting the reversed list moves every
        // entry but the middle one.
        QStringList all{"Unit1", "Unit2", "Unit3", "Unit4"};
        for (int r = 1; r <= 7; ++r)
            all << QStringLiteral("Remote%1").arg(r);
        all << "Pulse" << "Wave Math";
        QStringList reversed = all;
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("all reversed") << reversed << all;
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void unitSort()
    {
        QFETCH(QStringList, in);
        QFETCH(QStringList, out);
        ModelBase::unitSort(in);
        QCOMPARE(in, out);
    }

    void formatTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0d 00:00:00.000";
        QTest::newRow("12.5 s") << qint64(12500) << "0d 00:00:12.500";
        QTest::newRow("1d1h1m1s1ms") << qint64(86400000 + 3600000 + 60000 + 1000 + 1)
                                     << "1d 01:01:01.001";
        // The sign goes in front of the whole text and the parts are those of the magnitude: 1500
        // ms is 1 s and 500 ms.
        QTest::newRow("negative") << qint64(-1500) << "-0d 00:00:01.500";
        // The qint64 is needed because 123 * 86400000 = 10627200000 does not fit a 32-bit int.
        QTest::newRow("many days") << qint64(123) * 86400000 + 23 * 3600000 + 59 * 60000 + 59999
                                   << "123d 23:59:59.999";
        // The magnitude of the smallest qint64 is one more than the largest positive value, so
        // simply negating it would overflow. The text must still be exact, down to the 808 that
        // ends 9223372036854775808.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min()
                                       << "-106751991167d 07:12:55.808";
    }
    void formatTime()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(ModelBase::formatTime(ms), text);
    }

    void openChToUnitAndCh()
    {
        // With no channel open the map is empty and does not list units without channels.
        QVERIFY(ModelBase::openChToUnitAndCh().isEmpty());
        setOpenChannels({"U1-10", "W2", "U1-2", "R3-1", "P1", "U2-5", "X9", "W10", "W9"});
        const QMap<QString, QStringList> map = ModelBase::openChToUnitAndCh();
        // QMap returns its keys sorted as text, so this is not the unit order of unitSort(). The
        // empty key comes from X9, which belongs to no unit.
        QCOMPARE(map.keys(), (QStringList{"", "Pulse", "Remote3", "Unit1", "Unit2", "Wave Math"}));
        // Each unit's list is sorted with channel numbers as numbers, whatever order the channels
        // were opened in.
        QCOMPARE(map.value("Unit1"), (QStringList{"U1-2", "U1-10"}));
        QCOMPARE(map.value("Wave Math"), (QStringList{"W2", "W9", "W10"}));
        QCOMPARE(map.value(""), QStringList{""}); // the map step's pair of empty names
        QCOMPARE(ModelBase::unitOpenChMap("R3-1"), qMakePair(QString("Remote3"), QString("R3-1")));
    }

    // Pool tasks group the open channels while the GUI thread switches
    // channels; every result must be one of the lists the writer published.
    void openChannelsReadFromThePool()
    {
        // The two lists have 3 and 4 entries, so the total number of channels in a result is
        // enough to compare it with the published lists.
        const QStringList a{"U1-1", "U1-2", "P1"};
        const QStringList b{"R2-1", "W1", "W2", "W3"};
        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        QFuture<void> reader = QtConcurrent::run([&] {
            while (!stop.load()) {
                const QMap<QString, QStringList> map = ModelBase::openChToUnitAndCh();
                int count = 0;
                for (const QStringList &l : map)
                    count += l.size();
                // A count of 0 is allowed, because the reader may run before the first list is
                // set.
                if (count != 0 && count != a.size() && count != b.size())
                    ++bad;
            }
        });
        for (int i = 0; i < 2000; ++i) {
            // The lock is taken anew in each round, so the reader can get in between rounds, but
            // not between the steps of one.
            QWriteLocker locker(&gChListsLock);
            gChOpens = (i % 2) ? a : b;
            // Makes the list longer for a moment. Seen at that point, b would have 5 entries,
            // which the reader counts as bad; the write lock has to hide this state.
            gChOpens.append("U3-1");
            gChOpens.removeLast();
        }
        // Must come before the wait, as the reader loops until it sees the flag.
        stop = true;
        reader.waitForFinished();
        QCOMPARE(bad.load(), 0);
        // The last round is i = 1999, an odd number, so a is the list that remains.
        QCOMPARE(chOpensSnapshot(), a);
    }

    void folders()
    {
        TestRoot root;
        const QString deep = root.appDir() + "/save/a/b";
        // None of save, a and b exists yet: the whole chain has to be made in one call.
        ModelBase::createDirIfNotExist(deep);
        QVERIFY(QFileInfo(deep).isDir());
        writeAll(deep + "/f.txt", "x");
        ModelBase::createDirIfNotExist(deep); // exists: untouched
        QVERIFY(QFile::exists(deep + "/f.txt"));
        ModelBase::deleteDirIfExist(root.appDir() + "/save");
        QVERIFY(!QFileInfo::exists(root.appDir() + "/save"));
        ModelBase::deleteDirIfExist(root.appDir() + "/save"); // missing: nothing
    }

    // A recursive removal must never reach into a mounted disk.
    void deleteRefusesMountedFolders_data()
    {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<bool>("removed");
        QTest::newRow("on the folder") << "/ftp/USB1" << false;
        QTest::newRow("below it") << "/ftp/USB1/inner" << false;
        // The mount table writes a blank in a path as the octal escape \040, so this is a folder
        // named "my disk" below the one to be removed.
        QTest::newRow("escaped blank below") << "/ftp/USB1/my\\040disk" << false;
        // "/ftp/USB10" begins with the same text as "/ftp/USB1" but does not lie below it, so a
        // bare prefix comparison would wrongly refuse.
        QTest::newRow("a sibling") << "/ftp/USB10" << true;
        QTest::newRow("elsewhere") << "/media/x" << true;
    }
    void deleteRefusesMountedFolders()
    {
        QFETCH(QString, mountPoint);
        QFETCH(bool, removed);
        TestRoot root;
        // A made-up mount table inside the root. Its mount points are written without the root's
        // own prefix, although the folder is deleted by its full path.
        root.writeFile("/proc/self/mounts",
                       "/dev/root / ext4 rw 0 0\n/dev/sda1 " + mountPoint.toUtf8()
                           + " vfat rw 0 0\n");
        // The file sits two levels down, so its survival shows that a refusal comes before any
        // part of the tree is removed.
        root.writeFile("/ftp/USB1/inner/data.csv", "1,2\n");
        if (!removed)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not removed"));
        ModelBase::deleteDirIfExist(root.path("/ftp/USB1"));
        QCOMPARE(!QFileInfo::exists(root.path("/ftp/USB1")), removed);
        if (!removed)
            QCOMPARE(root.readFile("/ftp/USB1/inner/data.csv"), QByteArray("1,2\n"));
    }

    void conversions()
    {
        const QJsonArray mixed{true, 0, "x", 1.0, QJsonValue(), 7, 2.5};
        // Only a JSON true becomes true; the numbers 1.0 and 7 do not count as such.
        QCOMPARE(ModelBase::jsonArrayToListBool(mixed),
                 (QList<bool>{true, false, false, false, false, false, false}));
        // Whole numbers are taken, so 1.0 gives 1, while 2.5, true, the text and null all give 0.
        // Each entry keeps its place, so list positions still match the array.
        QCOMPARE(ModelBase::jsonArrayToListInt(mixed), (QList<int>{0, 0, 0, 1, 0, 7, 0}));
        // 1.5 and -2.25 are exact in binary, so going from float to double changes nothing.
        QMap<QString, float> values{{"U1-1", 1.5f}, {"P1", -2.25f}};
        const QJsonObject obj = ModelBase::mapToJsonObj(&values);
        QCOMPARE(obj.keys(), (QStringList{"P1", "U1-1"}));
        QCOMPARE(obj.value("U1-1").toDouble(), 1.5);
        QCOMPARE(obj.value("P1").toDouble(), -2.25);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
