/*
 * Loads the hotspot key and the unit key from a JSON settings file when the object is constructed.
 * Both members start with the factory keys, so they hold a value whatever happens to the file. A
 * file that was not there before is filled with these defaults; otherwise each stored key replaces
 * its default only if it passes the check.
 */
#include "protocol/WirelessKeys.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace {
const QString HotspotKeyName = QStringLiteral("hotspotKey");
const QString UnitKeyName = QStringLiteral("unitKey");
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
    // Must be asked before makePrivate(), which can create the file; afterwards a first start
    // would pass for an existing file and the defaults would not be written.
    const bool existed = QFileInfo::exists(path);
    // Whatever made the file, only the instrument's user may read it.
    if (!makePrivate())
        qWarning() << "wireless keys: cannot create or restrict" << path;
    if (!existed) {
        writeDefaults();
        return;
    }
    readFile();

    // A missing or non-text entry reads as an empty string. Each key falls back on its own, and
    // the file is left unchanged.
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
        // Space (0x20) and DEL (0x7F) fall just outside the range, so a key containing a blank is
        // refused.
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

void WirelessKeys::writeDefaults()
{
    // The file was made private by the constructor; a rewrite keeps that.
    if (!QFileInfo::exists(filePath()))
        return;
    // Replaces the whole object, so other entries in json are dropped.
    json = QJsonObject { { HotspotKeyName, mHotspotKey }, { UnitKeyName, mUnitKey } };
    writeFile();
}
