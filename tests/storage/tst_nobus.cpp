// Without a private bus a test reaches no system bus at all: the command
// guard points the address at a socket where nothing listens, and the disk
// client then finds nothing.
#include "model/UDisks2.h"

#include <QDBusConnection>
#include <QtTest>

class TestNoBus : public QObject
{
    Q_OBJECT

private slots:
    void noSystemBus()
    {
        QVERIFY(qgetenv("DBUS_SYSTEM_BUS_ADDRESS").endsWith("/no-system-bus"));
        QVERIFY(!QDBusConnection::systemBus().isConnected());

        UDisks2 udisks;
        QVERIFY(udisks.getUsbMessage().isEmpty());
        QVERIFY(udisks.findChildren<QObject *>().isEmpty());
        QVERIFY(UDisks2::blockDevices().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNoBus)
#include "tst_nobus.moc"
