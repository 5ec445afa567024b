import QtQuick 2.12

// The stop condition of the chosen channel.
SettingStart {
    prefix: "stop"
    title: qsTr("Stop Condition")
}
