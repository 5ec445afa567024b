#pragma once

#include "ArgsSetting.h"

#include <QString>

// The two fixed Wi-Fi pass phrases of the wireless units, kept apart from the
// unit list in a file of their own that only the instrument's user may read
// ("config/wirelessKeys.conf", mode 0600): the key of the instrument's own
// hotspot, which the pairing frame hands to a unit, and the key of a unit's
// access point, which the instrument joins to pair with it. A missing file is
// written with the factory keys, so service staff find it in place.
//
// The keys go to nmcli as arguments of its argument list (never through a
// shell) and into the pairing frame; they never appear in the log.
class WirelessKeys : public ArgsSetting
{
    Q_OBJECT
public:
    static const QString DefaultHotspotKey;
    static const QString DefaultUnitKey;
    // The pairing frame holds the hotspot key in a 10-byte field that ends
    // with a zero byte; Wi-Fi wants at least 8 characters.
    static constexpr int HotspotKeyMin = 8;
    static constexpr int HotspotKeyMax = 9;
    static constexpr int UnitKeyMin = 8;
    static constexpr int UnitKeyMax = 63;

    explicit WirelessKeys(QObject *parent = nullptr);

    QString hotspotKey() const { return mHotspotKey; }
    QString unitKey() const { return mUnitKey; }

    // The file below the application directory.
    QString filePath() const;

private:
    static bool isValidKey(const QString &key, int min, int max);
    void writeDefaults();

    QString mHotspotKey;
    QString mUnitKey;
};
