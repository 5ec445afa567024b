import QtQuick 2.12

// The NTP settings page.
Item {
    objectName: "ntpSettingPage"
}
