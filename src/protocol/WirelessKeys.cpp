#include "protocol/WirelessKeys.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QString HotspotKeyName = QStringLiteral("hotspotKey");
const QString UnitKeyName = QStringLiteral("unitKey");
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

const QString WirelessKeys::DefaultHotspotKey = QStringLiteral("Kiv702318");
const QString WirelessKeys::DefaultUnitKey = QStringLiteral("Mep908172");

WirelessKeys::WirelessKeys(QObject *parent)
    : ArgsSetting(parent)
    , mHotspotKey(DefaultHotspotKey)
    , mUnitKey(DefaultUnitKey)
{
    fileName = QStringLiteral("config/wirelessKeys.conf");
    const QString path = filePath();
    if (!QFileInfo::exists(path)) {
        writeDefaults();
        return;
    }
    // Whatever made the file, only the instrument's user may read it.
    QFile file(path);
    if (file.permissions() != OwnerOnly && !file.setPermissions(OwnerOnly))
        qWarning() << "wireless keys: cannot restrict the access to" << path;
    readFile();

    const QString hotspot = json.value(HotspotKeyName).toString();
    if (isValidKey(hotspot, HotspotKeyMin, HotspotKeyMax))
        mHotspotKey = hotspot;
    else
        qWarning() << "wireless keys: no usable hotspot key in the file, the factory key is used";
    const QString unit = json.value(UnitKeyName).toString();
    if (isValidKey(unit, UnitKeyMin, UnitKeyMax))
        mUnitKey = unit;
    else
        qWarning() << "wireless keys: no usable unit key in the file, the factory key is used";
}

QString WirelessKeys::filePath() const
{
    return dirPath + QLatin1Char('/') + fileName;
}

bool WirelessKeys::isValidKey(const QString &key, int min, int max)
{
    // Printable ASCII only: the key travels as bytes to the units' firmware.
    if (key.size() < min || key.size() > max)
        return false;
    for (const QChar c : key) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

void WirelessKeys::writeDefaults()
{
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Create the file empty and private first: the rewrite below keeps the
    // permissions of the file it replaces, so the keys are never readable by
    // others, not even for a moment.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        qWarning() << "wireless keys: cannot create" << path;
        return;
    }
    ::close(fd);
    json = QJsonObject { { HotspotKeyName, mHotspotKey }, { UnitKeyName, mUnitKey } };
    writeFile();
}
