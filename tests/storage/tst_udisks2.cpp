// Removable-disk discovery against a stand-in disk service on a private
// system bus: records made from introspection and from the service's
// signals, the removable media, mount and unmount through stub commands.
#include "ModelBase.h"
#include "model/UDisks2.h"
#include "model/UDisks2Block.h"
#include "model/UDisks2Drive.h"
#include "model/UDisks2Filesystem.h"
#include "model/UDisks2Functions.h"

#include "DiskBus.h"
#include "StubCommands.h"
#include "TestRoot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

const QString kBlock = QLatin1String(DiskBus::Block);
const QString kFilesystem = QLatin1String(DiskBus::Filesystem);

// Every signal of the client, as "<signal> <node>", in the order they came.
class SignalLog
{
public:
    // Connects to a client that is already constructed, so what the client finds during its
    // construction leaves no line. The connections hold a pointer to this log but end with the
    // client, so the log must not be copied and must exist whenever the client emits.
    explicit SignalLog(UDisks2 *udisks)
    {
        record(udisks, &UDisks2::driveAdded, "driveAdded");
        record(udisks, &UDisks2::driveRemoved, "driveRemoved");
        record(udisks, &UDisks2::driveChanged, "driveChanged");
        record(udisks, &UDisks2::blockDeviceAdded, "blockDeviceAdded");
        record(udisks, &UDisks2::blockDeviceRemoved, "blockDeviceRemoved");
        record(udisks, &UDisks2::blockDeviceChanged, "blockDeviceChanged");
        record(udisks, &UDisks2::filesystemAdded, "filesystemAdded");
        record(udisks, &UDisks2::filesystemRemoved, "filesystemRemoved");
        record(udisks, &UDisks2::filesystemChanged, "filesystemChanged");
    }
    QStringList lines;

private:
    // The nine signals share one signature, which lets a single member pointer type take them.
    // Only the pointer `name` is kept, so it has to be a string literal or something that lives as
    // long.
    void record(UDisks2 *udisks, void (UDisks2::*signal)(const QString &), const char *name)
    {
        QObject::connect(udisks, signal, udisks, [this, name](const QString &node) {
            lines << QLatin1String(name) + QLatin1Char(' ') + node;
        });
    }
};

// The value of `key` in a record's text form ("key: value" lines).
QString textField(const QString &text, const QString &key)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // The match starts at the line's beginning and includes the colon, so the key "id" does
        // not hit a line of a longer key. For "size: 8192" the result starts at 4 + 2 and is
        // "8192".
        if (line.startsWith(key + QStringLiteral(": ")))
            return line.mid(key.size() + 2);
    }
    // Tells a missing key from one with an empty value, which rows such as "block sda type="
    // expect.
    return QStringLiteral("<none>");
}

} // namespace

// The helpers are built once, in the order root, stubs, bus, and go in the reverse order after the
// last test. State left in them or in the client's static settings carries over to the next test
// unless init() puts it back.
class TestUDisks2 : public QObject
{
    Q_OBJECT

    TestRoot mRoot;
    StubCommands mStubs;
    // Before anything opens the system bus: the process keeps its first
    // connection.
    DiskBus mBus;

    // Runs a step of the little language the tables use to tell the
    // stand-in what to do.
    bool run(const QString &step);
    // Waits until everything the service sent so far has been handled.
    void sync() { QVERIFY(mBus.sync()); }
    // Turns a path as the instrument sees it, such as /ftp/USB1, into its place below the test
    // root.
    QString target(const QString &folder) const { return mRoot.path(folder); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freeFunctions_data();
    void freeFunctions();
    void discovery_data();
    void discovery();
    void removedWithFilesystem_unmountsThroughKeptRecord();
    void mount_data();
    void mount();
    void unmount();
    void noService();
    void stalledService();
    void plugCycles();
};

// Splits a step at blanks, so no name or value can contain one; value() gives an empty text for a
// word that is not there. The result is false when the bus refuses the step or the verb is
// unknown, and callers check it, so a misspelt step fails its test instead of being passed over.
bool TestUDisks2::run(const QString &step)
{
    const QStringList words = step.split(QLatin1Char(' '), QString::SkipEmptyParts);
    const QString verb = words.value(0);
    const QString name = words.value(1);
    if (verb == QLatin1String("block")) {
        // block <name> [<filesystem type>] [<mount point>]
        const QString type = words.value(2);
        // The type decides the shape of the object: "block sda" makes a bare disk with the Block
        // interface alone, "block sda1 vfat" also gets the usage text and the Filesystem
        // interface.
        QVariantMap properties { { QStringLiteral("IdType"), type },
            { QStringLiteral("IdUsage"), type.isEmpty() ? QString() : QStringLiteral("filesystem") },
            { QStringLiteral("Size"), 4096 } };
        if (!mBus.addBlock(name, properties,
                type.isEmpty() ? QStringList { kBlock } : QStringList { kBlock, kFilesystem }))
            return false;
        // Mount points are set in a second call, once the block exists. A step needs four words
        // for this, so a mount point cannot be given without a file system type.
        return words.size() < 4 || mBus.setMountPoints(name, { words.value(3) });
    }
    if (verb == QLatin1String("add") || verb == QLatin1String("remove")) {
        // add <name> <interfaces,…> [<key>=<value>…] / remove <name> <interfaces,…>
        QStringList interfaces;
        // The short names become full interface names: "Block,Filesystem" stands for two
        // interfaces that are added or removed in one call.
        for (const QString &interface : words.value(2).split(QLatin1Char(',')))
            interfaces << QStringLiteral("org.freedesktop.UDisks2.") + interface;
        if (verb == QLatin1String("remove"))
            return mBus.removeInterfaces(name, interfaces);
        QVariantMap properties;
        // A pair is cut at its first equals sign. The values are handed over as texts, also for
        // Size=8192, whereas the "block" verb gives its size as a number.
        for (const QString &pair : words.mid(3))
            properties.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        return mBus.addBlock(name, properties, interfaces);
    }
    // Vendor and removable flag are the same for each drive made here; the drive row of the
    // discovery table checks them as vendor=Acme and removable=true.
    if (verb == QLatin1String("drive"))
        return mBus.addDrive(name, { { QStringLiteral("Vendor"), QStringLiteral("Acme") },
                                       { QStringLiteral("MediaRemovable"), true } });
    if (verb == QLatin1String("undrive"))
        return mBus.removeDrive(name);
    if (verb == QLatin1String("set")) {
        // set <object> <interface> <key>=<value>
        const QString pair = words.value(3);
        // Here the name carries its folder, as in block_devices/sda1 or drives/SanDisk_2, because
        // blocks and drives share this verb. The other verbs take the bare name.
        return mBus.setProperties(name, QStringLiteral("org.freedesktop.UDisks2.") + words.value(2),
            { { pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1) } });
    }
    // Replaces the list by the words from the third on, so a step without any hands over an empty
    // list.
    if (verb == QLatin1String("mountpoints"))
        return mBus.setMountPoints(name, words.mid(2));
    if (verb == QLatin1String("sync")) {
        // A new record subscribes to its object's changes only once the
        // client has handled its arrival.
        return mBus.sync();
    }
    if (verb == QLatin1String("introspect-fails"))
        return mBus.setIntrospectFails(true);
    qWarning("unknown step %s", qPrintable(step));
    return false;
}

void TestUDisks2::initTestCase()
{
    QVERIFY(mRoot.isValid());
    // A check that fails in initTestCase() makes QtTest skip the tests, so none of them runs
    // without the private bus.
    QVERIFY2(mBus.isValid(), "no private bus");
    mBus.installMountStubs(mStubs);
}

void TestUDisks2::init()
{
    // noService() stops the service and leaves it stopped; the next test gets it back here.
    if (!mBus.serviceRunning())
        QVERIFY2(mBus.startService(mRoot.rootDir()), "the stand-in service did not start");
    QVERIFY(mBus.reset());
    // The time-out is a static setting. stalledService() lowers it to 200 ms, which would
    // otherwise hold for the tests after it.
    UDisks2::setCallTimeout(3000);
    // Tests compare the complete list of calls, so calls from an earlier test or row would make
    // them fail.
    mStubs.clearCalls(QStringLiteral("mount"));
    mStubs.clearCalls(QStringLiteral("umount"));
}

// Runs after each test and each table row, so released records do not pile up into the next one.
void TestUDisks2::cleanup()
{
    // The released filesystem records go here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestUDisks2::freeFunctions_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("result");

    QTest::newRow("last element of a block path") << "lastPart"
        << QByteArray("/org/freedesktop/UDisks2/block_devices/sdb1") << "sdb1";
    QTest::newRow("a path ending in a slash names nothing") << "lastPart"
        << QByteArray("/org/freedesktop/UDisks2/block_devices/") << "";
    // The length is given because a QByteArray made from a plain literal ends at the first zero
    // byte: nine characters and the zero byte make 10.
    QTest::newRow("mount point with its zero byte") << "dbus_ay_toString"
        << QByteArray("/ftp/USB1\0", 10) << "/ftp/USB1";
    QTest::newRow("a zero byte inside is skipped, not an end") << "dbus_ay_toString"
        << QByteArray("/ftp\0/SD\0", 9) << "/ftp/SD";
    // Byte 0xE9 becomes the one character U+00E9. Read as UTF-8 it would be an incomplete
    // sequence.
    QTest::newRow("bytes above 127 are Latin-1") << "dbus_ay_toString" << QByteArray("/ftp/\xe9")
                                                 << QString::fromLatin1("/ftp/\xe9");
}

void TestUDisks2::freeFunctions()
{
    QFETCH(QString, function);
    QFETCH(QByteArray, input);
    QFETCH(QString, result);
    if (function == QLatin1String("lastPart"))
        QCOMPARE(lastPart(QString::fromLatin1(input)), result);
    else
        QCOMPARE(dbus_ay_toString(input), result);
}

void TestUDisks2::discovery_data()
{
    // `before`: the service's state when the client starts (introspection);
    // `events`: what the service does afterwards (signals). The checks:
    // the client's signals in order, the removable media, the records, the
    // filesystem records with their mount points and fields of the text
    // forms ("<block|drive> <name> <key>=<value>").
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("signalsSeen");
    QTest::addColumn<QStringList>("media");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("filesystems");
    QTest::addColumn<QStringList>("fields");

    // sda has no filesystem, and mmcblk0p1 has one but does not count as removable; both still get
    // a block record. The signal list is empty because everything was found during construction,
    // before the log was connected.
    QTest::newRow("removable media in name order, no internal card, no bare disk")
        << QStringList { "block sda", "block sda1 vfat", "block mmcblk0p1 ext4",
               "block mmcblk1p1 vfat" }
        << QStringList {} << QStringList {} << QStringList { "mmcblk1p1", "sda1" }
        << QStringList { "block mmcblk0p1", "block mmcblk1p1", "block sda", "block sda1" }
        << QStringList { "mmcblk0p1=", "mmcblk1p1=", "sda1=" }
        << QStringList { "block sda1 dev=/dev/sda1", "block sda1 type=vfat",
               "block sda1 usage=filesystem", "block sda1 size=4096", "block sda type=" };
    QTest::newRow("a whole disk with a filesystem counts")
        << QStringList { "block sdb vfat" } << QStringList {} << QStringList {}
        << QStringList { "sdb" } << QStringList { "block sdb" } << QStringList { "sdb=" }
        << QStringList {};
    // The name test looks at case, yet it affects the media list alone: block and filesystem
    // records are made as usual.
    QTest::newRow("upper-case SDA1 is no removable medium")
        << QStringList { "block SDA1 vfat" } << QStringList {} << QStringList {} << QStringList {}
        << QStringList { "block SDA1" } << QStringList { "SDA1=" } << QStringList {};
    QTest::newRow("mount point without its zero byte")
        << QStringList { "block sda1 vfat /ftp/USB1" } << QStringList {} << QStringList {}
        << QStringList { "sda1" } << QStringList { "block sda1" }
        << QStringList { "sda1=/ftp/USB1" } << QStringList {};
    // Both interfaces arrive in one step, and the block is reported before its filesystem.
    QTest::newRow("a new partition: block once, then its filesystem")
        << QStringList {} << QStringList { "add sdb1 Block,Filesystem IdType=vfat Device=/dev/sdb1" }
        << QStringList { "blockDeviceAdded sdb1", "filesystemAdded sdb1" }
        << QStringList { "sdb1" } << QStringList { "block sdb1" } << QStringList { "sdb1=" }
        << QStringList { "block sdb1 dev=/dev/sdb1" };
    // A second announcement of the block reads its properties again, so the size goes from 4096 to
    // 8192 without any signal.
    QTest::newRow("a known block announced again is refreshed, not added")
        << QStringList { "block sda1 vfat" } << QStringList { "add sda1 Block Size=8192 Id=stick" }
        << QStringList {} << QStringList { "sda1" } << QStringList { "block sda1" }
        << QStringList { "sda1=" } << QStringList { "block sda1 size=8192", "block sda1 id=stick" };
    // The block was known without a filesystem, so only the filesystem is reported, and from then
    // on the disk counts as a medium.
    QTest::newRow("a filesystem appearing on a known block")
        << QStringList { "block sdc" } << QStringList { "add sdc Filesystem" }
        << QStringList { "filesystemAdded sdc" } << QStringList { "sdc" }
        << QStringList { "block sdc" } << QStringList { "sdc=" } << QStringList {};
    // No filesystemRemoved comes in this case. A listener that keeps filesystem records has to
    // take blockDeviceRemoved as the end of the filesystem too.
    QTest::newRow("block and filesystem gone together")
        << QStringList { "block sda1 vfat /ftp/USB1" } << QStringList { "remove sda1 Block,Filesystem" }
        << QStringList { "blockDeviceRemoved sda1" } << QStringList {} << QStringList {}
        << QStringList {} << QStringList {};
    QTest::newRow("filesystem alone gone")
        << QStringList { "block sda1 vfat /ftp/USB1" } << QStringList { "remove sda1 Filesystem" }
        << QStringList { "filesystemRemoved sda1" } << QStringList {} << QStringList { "block sda1" }
        << QStringList {} << QStringList {};
    // Two changes give two signals; they are not merged.
    QTest::newRow("block properties changed")
        << QStringList { "block sda1 vfat" } << QStringList { "set block_devices/sda1 Block IdLabel=x",
                                                  "set block_devices/sda1 Block ReadOnly=true" }
        << QStringList { "blockDeviceChanged sda1", "blockDeviceChanged sda1" }
        << QStringList { "sda1" } << QStringList { "block sda1" } << QStringList { "sda1=" }
        << QStringList { "block sda1 readonly=true" };
    QTest::newRow("mount points changed")
        << QStringList { "block sda1 vfat" } << QStringList { "mountpoints sda1 /ftp/USB1 /ftp/x" }
        << QStringList { "filesystemChanged sda1" } << QStringList { "sda1" }
        << QStringList { "block sda1" } << QStringList { "sda1=/ftp/USB1|/ftp/x" }
        << QStringList {};
    QTest::newRow("changes of other interfaces are ignored")
        << QStringList { "block sda1 vfat" } << QStringList { "set block_devices/sda1 Partition Number=1" }
        << QStringList {} << QStringList { "sda1" } << QStringList { "block sda1" }
        << QStringList { "sda1=" } << QStringList {};
    QTest::newRow("drives found, added, changed and removed")
        << QStringList { "drive Kingston_DT_1", "drive Old_Card" }
        << QStringList { "drive SanDisk_2", "sync", "set drives/SanDisk_2 Drive Model=Cruzer",
               "undrive Old_Card" }
        << QStringList { "driveAdded SanDisk_2", "driveChanged SanDisk_2", "driveRemoved Old_Card" }
        << QStringList {} << QStringList { "drive Kingston_DT_1", "drive SanDisk_2" }
        << QStringList {}
        << QStringList { "drive SanDisk_2 model=Cruzer", "drive SanDisk_2 vendor=Acme",
               "drive SanDisk_2 removable=true", "drive Kingston_DT_1 available=false" };
    QTest::newRow("a block's drive by its last path element")
        << QStringList { "add sdd1 Block,Filesystem IdType=vfat Drive=Kingston_DT_1" }
        << QStringList {} << QStringList {} << QStringList { "sdd1" } << QStringList { "block sdd1" }
        << QStringList { "sdd1=" } << QStringList { "block sdd1 drive=Kingston_DT_1" };
    // D-Bus allows letters, digits and underscores in a path element, so "sd-e1" with its hyphen
    // is left out. The valid sde1 beside it is still found.
    QTest::newRow("a node name that is no path element makes no record")
        << QStringList { "add sd-e1 Block,Filesystem IdType=vfat", "block sde1 vfat" }
        << QStringList {} << QStringList {} << QStringList { "sde1" } << QStringList { "block sde1" }
        << QStringList { "sde1=" } << QStringList {};
    QTest::newRow("introspection failing: nothing found, nothing retried")
        << QStringList { "block sda1 vfat", "drive Kingston_DT_1", "introspect-fails" }
        << QStringList {} << QStringList {} << QStringList {} << QStringList {} << QStringList {}
        << QStringList {};
}

void TestUDisks2::discovery()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, events);
    QFETCH(QStringList, signalsSeen);
    QFETCH(QStringList, media);
    QFETCH(QStringList, records);
    QFETCH(QStringList, filesystems);
    QFETCH(QStringList, fields);

    for (const QString &step : before)
        QVERIFY2(run(step), qPrintable(step));
    // What the first steps caused is dealt with before the client exists, so the lines in the log
    // come from `events` alone.
    sync();

    UDisks2 udisks;
    SignalLog log(&udisks);
    for (const QString &step : events)
        QVERIFY2(run(step), qPrintable(step));
    sync();

    QCOMPARE(log.lines, signalsSeen);
    // The media come as a map, whose keys are sorted, so the rows list them in name order and not
    // in order of arrival.
    QCOMPARE(udisks.getUsbMessage().keys(), media);

    // Every name the row mentions, as a block and as a drive.
    QStringList names;
    // Takes the second word without its folder: "set drives/SanDisk_2 Drive Model=Cruzer" gives
    // SanDisk_2. Steps without a name, such as "sync", give an empty text that is skipped below.
    // Removed devices are in the list as well, which is how a record left behind would be noticed.
    for (const QString &step : before + events)
        names << step.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('/'), -1);
    names.removeDuplicates();
    QStringList haveRecords;
    QStringList haveFilesystems;
    for (const QString &name : qAsConst(names)) {
        if (name.isEmpty())
            continue;
        if (UDisks2Block *block = udisks.blockDevice(name)) {
            haveRecords << QStringLiteral("block ") + name;
            // A filesystem that is not mounted still gives an entry, "sda1=", while a block
            // without a filesystem gives none. Several mount points are joined with a bar.
            if (UDisks2Filesystem *fs = block->fileSystem())
                haveFilesystems << name + QLatin1Char('=') + fs->mountPoints().join(QLatin1Char('|'));
        }
        if (udisks.drive(name))
            haveRecords << QStringLiteral("drive ") + name;
    }
    // The names were gathered in the order of the steps, so the lists are sorted here and the rows
    // have to be written in sorted order.
    haveRecords.sort();
    haveFilesystems.sort();
    QCOMPARE(haveRecords, records);
    QCOMPARE(haveFilesystems, filesystems);

    for (const QString &field : fields) {
        // "block sda1 size=4096" is taken apart into kind, name, key and value; the value may be
        // empty.
        const QStringList words = field.split(QLatin1Char(' '));
        const QString key = words.value(2).section(QLatin1Char('='), 0, 0);
        const QString value = words.value(2).section(QLatin1Char('='), 1);
        QString text;
        if (words.value(0) == QLatin1String("block") && udisks.blockDevice(words.value(1)))
            text = udisks.blockDevice(words.value(1))->toString();
        else if (udisks.drive(words.value(1)))
            text = udisks.drive(words.value(1))->toString();
        // The text stays empty when the record is missing, so this fails with the field's name
        // before a misleading comparison is made.
        QVERIFY2(!text.isEmpty(), qPrintable(field));
        QCOMPARE(textField(text, key), value);
    }

    if (before.contains(QStringLiteral("introspect-fails"))) {
        const QStringList once { "Introspect /org/freedesktop/UDisks2/block_devices",
            "Introspect /org/freedesktop/UDisks2/drives" };
        // One call for the blocks and one for the drives. The media list and the record look-ups
        // above have run by now, so they did not ask again either.
        QCOMPARE(mBus.calls(), once);
        // A short wait only shows that nothing more comes.
        QTest::qWait(500);
        QCOMPARE(mBus.calls(), once);
    }
}

void TestUDisks2::removedWithFilesystem_unmountsThroughKeptRecord()
{
    QVERIFY(run(QStringLiteral("block sda1 vfat")));
    UDisks2 udisks;
    const QString folder = target(QStringLiteral("/ftp/USB1"));
    // What the file manager keeps: the media found at start-up, mounted.
    QMap<QString, UDisks2Filesystem *> media = udisks.getUsbMessage();
    QVERIFY(media.contains(QStringLiteral("sda1")));
    QCOMPARE(media.value(QStringLiteral("sda1"))->mount(QStringLiteral("/dev/sda1"), folder), folder);
    QCOMPARE(media.value(QStringLiteral("sda1"))->mountPoints(), QStringList { folder });

    // Handles the change that mounting caused, so that the log connected further down starts with
    // the removal.
    sync();

    // Turns null when the record is deleted, which makes the moment of deletion visible.
    QPointer<UDisks2Filesystem> kept = media.value(QStringLiteral("sda1"));
    bool recordGone = false;
    bool handled = false;
    connect(&udisks, &UDisks2::blockDeviceRemoved, this, [&](const QString &node) {
        // Pins down the order a listener relies on: at the signal the block record can no longer
        // be looked up, but its filesystem record is still alive and can unmount.
        recordGone = udisks.blockDevice(node) == nullptr;
        // A failing check inside the lambda leaves only the lambda. `handled` then stays false,
        // and the check after sync() stops the test.
        QVERIFY(!kept.isNull());
        kept->unmount(folder);
        handled = true;
    });
    SignalLog log(&udisks);
    QVERIFY(run(QStringLiteral("remove sda1 Block,Filesystem")));
    sync();

    QVERIFY(handled);
    QVERIFY(recordGone);
    QCOMPARE(log.lines, QStringList { "blockDeviceRemoved sda1" });
    // The option -l asks for a lazy unmount, which detaches the folder even though the device has
    // already gone.
    QCOMPARE(mStubs.calls(QStringLiteral("umount")),
        (QList<QStringList> { { QStringLiteral("-l"), folder } }));
    // Released once the handlers have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(kept.isNull());
}

void TestUDisks2::mount_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("folder");  // "/ftp/…" is taken below the test root
    QTest::addColumn<bool>("stubFails");
    // `runs` says whether the command is started at all, `mounted` whether a mount point results.
    // They differ when the stub fails: the command is called but nothing gets mounted.
    QTest::addColumn<bool>("runs");
    QTest::addColumn<bool>("mounted");

    QTest::newRow("mounted") << "/dev/sda1" << "/ftp/USB1" << false << true << true;
    QTest::newRow("a folder name with a blank") << "/dev/sda1" << "/ftp/USB 1" << false << true
                                                << true;
    QTest::newRow("mount fails: no mount point") << "/dev/sda1" << "/ftp/USB1" << true << true
                                                  << false;
    QTest::newRow("device without /dev/") << "sda1" << "/ftp/USB1" << false << false << false;
    // The text begins with /dev/, so a test of the prefix alone would accept it.
    QTest::newRow("device climbing out of /dev") << "/dev/../etc/passwd" << "/ftp/USB1" << false
                                                 << false << false;
    // The mount command would read this as an option, not as a device.
    QTest::newRow("an option for a device") << "-a" << "/ftp/USB1" << false << false << false;
    QTest::newRow("mount point outside /ftp") << "/dev/sda1" << "/media/x" << false << false
                                              << false;
    // The exclamation mark keeps the path from being moved below the test root, so /ftp/USB1 is
    // passed as it stands and is refused.
    QTest::newRow("/ftp not below the test root") << "/dev/sda1" << "!/ftp/USB1" << false << false
                                                   << false;
    QTest::newRow("mount point climbing out of /ftp") << "/dev/sda1" << "/ftp/../etc" << false
                                                      << false << false;
    QTest::newRow("the /ftp folder itself") << "/dev/sda1" << "/ftp" << false << false << false;
}

void TestUDisks2::mount()
{
    QFETCH(QString, device);
    QFETCH(QString, folder);
    QFETCH(bool, stubFails);
    QFETCH(bool, runs);
    QFETCH(bool, mounted);

    QVERIFY(run(QStringLiteral("block sda1 vfat")));
    UDisks2 udisks;
    UDisks2Filesystem *fs = udisks.getUsbMessage().value(QStringLiteral("sda1"));
    QVERIFY(fs);
    // Three cases: "!/ftp/USB1" loses its mark and stays a plain path, "/ftp/USB1" moves below the
    // test root, and "/media/x" is passed unchanged.
    const QString point = folder.startsWith(QLatin1Char('!')) ? folder.mid(1)
        : folder.startsWith(QLatin1String("/ftp"))            ? target(folder)
                                                              : folder;
    mBus.setMountFails(stubFails);
    // Also a check of its own: QtTest fails the row if the announced warning does not come.
    if (!runs)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^mount refused")));

    // The folder comes back even when the mount was refused or failed, so the return value says
    // nothing about success; mountPoints() does.
    QCOMPARE(fs->mount(device, point), point);

    // The arguments are compared as a list, so the folder "USB 1" has to arrive as one argument
    // with its blank.
    const QList<QStringList> expected { { device, point, QStringLiteral("-o"),
        QStringLiteral("dmask=000,fmask=000") } };
    QCOMPARE(mStubs.calls(QStringLiteral("mount")), runs ? expected : QList<QStringList>());
    // There is no sync() before this: mount() itself brings the mount points up to date, unlike
    // unmount().
    QCOMPARE(fs->mountPoints(), mounted ? QStringList { point } : QStringList());
    if (mounted) {
        // The mount table under the test root names the folder as the
        // instrument sees it, so a folder with a disk on it is not removed.
        QByteArray field = folder.toUtf8();
        // The mount table writes a blank as a backslash and the octal number 040, so "/ftp/USB 1"
        // appears as "/ftp/USB\0401".
        field.replace(' ', "\\040");
        QVERIFY(mRoot.readFile(QStringLiteral("/proc/self/mounts"))
                    .contains("/dev/sda1 " + field + " vfat rw 0 0\n"));
        // The folder has to exist, otherwise its survival after the attempt to delete it would
        // prove nothing.
        QVERIFY(mRoot.makeDir(folder));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not removed: a file system is mounted")));
        ModelBase::deleteDirIfExist(point);
        QVERIFY(QFileInfo::exists(point));
    }
}

void TestUDisks2::unmount()
{
    QVERIFY(run(QStringLiteral("block sda1 vfat")));
    UDisks2 udisks;
    UDisks2Filesystem *fs = udisks.blockDevice(QStringLiteral("sda1"))->fileSystem();
    const QString folder = target(QStringLiteral("/ftp/USB1"));
    fs->mount(QStringLiteral("/dev/sda1"), folder);
    QCOMPARE(fs->mountPoints(), QStringList { folder });
    // Takes in the change caused by mounting, so the log can be expected to stay empty after the
    // failing unmount.
    sync();

    SignalLog log(&udisks);
    // A failing umount changes nothing.
    mBus.setUnmountFails(true);
    fs->unmount(folder);
    // Gives a wrongly sent change the time to arrive; without it the empty log would prove
    // nothing.
    sync();
    QCOMPARE(fs->mountPoints(), QStringList { folder });
    QVERIFY(log.lines.isEmpty());

    mBus.setUnmountFails(false);
    fs->unmount(folder);
    // Not re-read by unmount itself: the service's change brings it.
    QCOMPARE(fs->mountPoints(), QStringList { folder });
    sync();
    QCOMPARE(log.lines, QStringList { "filesystemChanged sda1" });
    QVERIFY(fs->mountPoints().isEmpty());

    // By device, and a target that is neither a device nor below /ftp.
    fs->unmount(QStringLiteral("/dev/sda1"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^umount refused")));
    fs->unmount(QStringLiteral("/media/x"));
    // Four requests leave three calls: the failing umount is recorded like the one that worked,
    // and the refused /media/x starts no command.
    const QList<QStringList> expected { { QStringLiteral("-l"), folder },
        { QStringLiteral("-l"), folder }, { QStringLiteral("-l"), QStringLiteral("/dev/sda1") } };
    QCOMPARE(mStubs.calls(QStringLiteral("umount")), expected);
}

void TestUDisks2::noService()
{
    mBus.stopService();
    UDisks2 udisks;
    SignalLog log(&udisks);
    // With nobody answering on the bus, the static lists and the client come out empty, and the
    // client keeps no child objects for devices it could not read.
    QVERIFY(UDisks2::blockDevices().isEmpty());
    QVERIFY(UDisks2::drives().isEmpty());
    QVERIFY(udisks.getUsbMessage().isEmpty());
    QVERIFY(udisks.findChildren<QObject *>().isEmpty());
    QVERIFY(log.lines.isEmpty());
}

void TestUDisks2::stalledService()
{
    QVERIFY(run(QStringLiteral("block sda1 vfat /ftp/USB1")));
    QVERIFY(run(QStringLiteral("drive Kingston_DT_1")));
    // This client is built while the service still answers, so it has filled records whose later
    // reads can fail. `late` is built during the stall and never gets any.
    UDisks2 early;
    UDisks2Block *block = early.blockDevice(QStringLiteral("sda1"));
    QVERIFY(block && block->fileSystem());
    QCOMPARE(block->fileSystem()->mountPoints(), QStringList { "/ftp/USB1" });

    // Far longer than the library's own 25 s: only the client's time-out
    // can end these calls in time.
    UDisks2::setCallTimeout(200);
    QVERIFY(mBus.setStall(120000));
    QElapsedTimer clock;
    clock.start();
    UDisks2 late;
    QVERIFY(late.getUsbMessage().isEmpty());
    QVERIFY(late.findChildren<QObject *>().isEmpty());

    // Reads that fail leave empty texts, 0 and false.
    block->update();
    // A failed read does not keep the old values: the size was 4096 and is now 0.
    QCOMPARE(block->dev, QString());
    QCOMPARE(block->size, quint64(0));
    block->fileSystem()->update();
    QVERIFY(block->fileSystem()->mountPoints().isEmpty());
    early.drive(QStringLiteral("Kingston_DT_1"))->update();
    QCOMPARE(early.drive(QStringLiteral("Kingston_DT_1"))->vendor, QString());
    // The limit lies below 25 s, so a single call left to the library's own time-out would already
    // break it. The time covers the construction of `late` and the three updates.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
}

void TestUDisks2::plugCycles()
{
    UDisks2 udisks;
    const QString folder = target(QStringLiteral("/ftp/USB1"));
    // As the file manager does: the medium's filesystem kept while it is
    // plugged in, unmounted lazily while its removal is being announced.
    QMap<QString, UDisks2Filesystem *> media;
    int unmounted = 0;
    connect(&udisks, &UDisks2::blockDeviceRemoved, this, [&](const QString &node) {
        // The entry is taken out of the map as it is used, since the record is released after the
        // signal and the pointer must not be used later.
        if (UDisks2Filesystem *fs = media.take(node)) {
            fs->unmount(folder);
            ++unmounted;
        }
    });
    QList<QPointer<UDisks2Filesystem>> released;
    int mounted = 0;
    for (int cycle = 0; cycle < 50; ++cycle) {
        // The drive's name changes with the cycle while the partition is sdb1 each time, so a
        // record left from the cycle before would get in the way of the new one.
        QVERIFY(run(QStringLiteral("drive Stick_%1").arg(cycle)));
        QVERIFY(run(QStringLiteral("add sdb1 Block,Filesystem IdType=vfat Device=/dev/sdb1")));
        sync();
        media = udisks.getUsbMessage();
        UDisks2Filesystem *fs = media.value(QStringLiteral("sdb1"));
        QVERIFY(fs);
        // Remembers the record of each cycle without keeping it alive, so that the end of the test
        // can tell whether all of them were deleted.
        released << fs;
        fs->mount(QStringLiteral("/dev/sdb1"), folder);
        if (fs->mountPoints() == QStringList { folder })
            ++mounted;
        QVERIFY(run(QStringLiteral("remove sdb1 Block,Filesystem")));
        QVERIFY(run(QStringLiteral("undrive Stick_%1").arg(cycle)));
        // The removal handler runs in here. It has to finish before the next cycle replaces
        // `media`.
        sync();
    }
    QCOMPARE(mounted, 50);
    QCOMPARE(unmounted, 50);
    // One umount per cycle: a removal handled twice or not at all would change the number.
    QCOMPARE(mStubs.calls(QStringLiteral("umount")).size(), 50);
    QVERIFY(!udisks.blockDevice(QStringLiteral("sdb1")));
    // No record and no proxy left behind: records and their proxies are the
    // client's children, filesystem records stand alone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Devices have come and gone by now, so any child still found would be a record or proxy that
    // grows in number with each plugging.
    QCOMPARE(udisks.findChildren<QObject *>().size(), 0);
    for (const QPointer<UDisks2Filesystem> &fs : qAsConst(released))
        QVERIFY(fs.isNull());
}

// Builds a QCoreApplication without a GUI, so the test needs no display. The .moc file is included
// because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestUDisks2)
#include "tst_udisks2.moc"
