import QtQuick 2.12
import "../Component" as Element

// The NTP settings page: the client on or off, the schedule, the server;
// "Apply" stores them and arms the schedule, "Sync Now" synchronises at once.
Column {
    objectName: "ntpSettingPage"
    spacing: 8

    SetupRow {
        caption: qsTr("NTP")
        Element.MySwitch {
            objectName: "ntpSwitch"
            checked: SystemSetupControl.ntp
            onToggled: SystemSetupControl.ntp = checked
        }
    }
    SetupRow {
        caption: qsTr("Sync timing")
        Element.MyComobox {
            objectName: "syncTimingBox"
            width: 200
            height: 40
            model: [QT_TR_NOOP("OFF"), QT_TR_NOOP("Every Hour"), QT_TR_NOOP("Every Day")]
            currentIndex: SystemSetupControl.syncTiming
            onActivated: SystemSetupControl.syncTiming = index
        }
    }
    SetupRow {
        caption: qsTr("Server Address")
        Element.MyTextInput {
            objectName: "serAddressInput"
            width: 260
            height: 40
            controltext: SystemSetupControl.serAddress
            onTextValChange: SystemSetupControl.serAddress = inputVal
        }
    }
    Row {
        spacing: 12
        Element.MyButton {
            objectName: "syncNowButton"
            width: 120
            height: 40
            text: qsTr("Sync Now")
            onClicked: root.sigSyncNow()
        }
        Element.MyButton {
            objectName: "applyButton"
            width: 120
            height: 40
            text: qsTr("Apply")
            onClicked: root.sigApplys()
        }
    }
}
