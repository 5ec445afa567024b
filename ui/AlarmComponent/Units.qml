import QtQuick 2.12
import "../Component" as Element

// One unit's page of the alarm screen: its channels' eight alarms, and the
// pulse unit's logic alarms.
Element.ChannelSettingPage {
    id: units
    objectName: "alarmUnits"

    channels: AlarmControl.allChName
    logicFlags: alarmPage.pulseLogic
    pulseUnit: AlarmControl.unitName === "Pulse"
    current: AlarmControl.setupChName
    channelSetting: "qrc:/ui/AlarmComponent/Setting.qml"
    logicSetting: "qrc:/ui/AlarmComponent/Logic.qml"
    onPicked: AlarmControl.setupChName = name
    onCopyRequested: copyPopup.open()

    Copy {
        id: copyPopup
        objectName: "copyPopup"
        x: (units.width - width) / 2
        y: (units.height - height) / 2
    }
}
