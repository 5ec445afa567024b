// Linked into every test executable (see cmake/KorvantaTest.cmake): before
// main() runs, a folder of guard programs goes first on PATH, so that no test
// ever reaches the real sudo, nmcli, useradd, mkfs, mount and the like, even
// one that forgets its stubs (tests run as root). A test's own StubCommands
// folder goes in front of it and answers instead. A guard prints one line on
// standard error, records the call in its folder's "guard.log" and fails.
// The system bus address goes to a socket where nothing listens.

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace {

class CommandGuard
{
public:
    CommandGuard()
    {
        // The machine's own system bus is never reached either: a test that
        // needs one starts its private bus (DiskBus) and points this at it.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS",
            "unix:path="
                + QFile::encodeName(mDir.isValid() ? mDir.path() : QStringLiteral("/nonexistent"))
                + "/no-system-bus");
        if (!mDir.isValid())
            return;
        static const char *const names[] = {
            "sudo",
            "su",
            "nmcli",
            "ifconfig",
            "ip",
            "iw",
            "hostapd",
            "useradd",
            "userdel",
            "usermod",
            "groupadd",
            "groupdel",
            "passwd",
            "chpasswd",
            "mkfs",
            "mkfs.vfat",
            "mkfs.fat",
            "mkfs.ext4",
            "mkdosfs",
            "fdisk",
            "parted",
            "mount",
            "umount",
            "chmod",
            "chown",
            "hwclock",
            "timedatectl",
            "reboot",
            "poweroff",
            "shutdown",
            "halt",
            "systemctl",
            "dpkg",
            "apt-get",
            "apt",
        };
        const QByteArray log = QFile::encodeName(mDir.path() + QStringLiteral("/guard.log"));
        for (const char *name : names) {
            QFile file(mDir.path() + QLatin1Char('/') + QLatin1String(name));
            const QByteArray script
                = "#!/bin/sh\n"
                  "echo \"test guard: the real '$(basename \"$0\")' is never run by a test\" >&2\n"
                  "echo \"$(basename \"$0\") $*\" >> '"
                + log
                + "'\n"
                  "exit 1\n";
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                continue;
            file.write(script);
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                | QFileDevice::ReadOther | QFileDevice::ExeOther);
        }
        qputenv("PATH", QFile::encodeName(mDir.path()) + ':' + qgetenv("PATH"));
        qputenv("KORVANTA_TEST_GUARD_DIR", QFile::encodeName(mDir.path()));
    }

private:
    QTemporaryDir mDir;
};

const CommandGuard guard;

} // namespace
