import QtQuick 2.12
import "../Component" as Element

// The Wi-Fi link of the wireless units, with the instrument's hotspot name
// and Wi-Fi address.
Column {
    objectName: "wifiSettingPage"
    spacing: 8

    SetupRow {
        caption: qsTr("Wifi Function")
        Element.MySwitch {
            objectName: "wifiFunctionSwitch"
            checked: SystemSetupControl.wifiFunction
            onToggled: SystemSetupControl.wifiFunction = checked
        }
    }
    SetupRow {
        caption: qsTr("Mode")
        Element.MyComobox {
            objectName: "wifiModeBox"
            width: 260
            height: 40
            model: [QT_TR_NOOP("Connect wireless unit")]
        }
    }
    SetupRow {
        caption: qsTr("SSID")
        Element.MyTextInput {
            objectName: "ssidText"
            width: 260
            height: 40
            controlreadOnly: true
            isshowkeyboard: false
            controltext: SystemSetupControl.ssid
        }
    }
    SetupRow {
        caption: qsTr("MAC Address")
        Element.MyTextInput {
            objectName: "macText"
            width: 260
            height: 40
            controlreadOnly: true
            isshowkeyboard: false
            controltext: SystemSetupControl.macAddress
        }
    }
}
