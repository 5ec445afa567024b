import QtQuick 2.12
import "../Component" as Element

// One unit's page of the trigger screen: its channels' start and stop
// conditions, and the pulse unit's logic trigger.
Element.ChannelSettingPage {
    id: unitItem
    objectName: "triggerUnitItem"

    channels: TriggerControl.allChName
    logicFlags: triggerPage.pulseLogic
    // The control does not announce its unit choice; the tab tells it.
    pulseUnit: triggerPage.currentTab === "Pulse"
    current: TriggerControl.setupChName
    channelSetting: "qrc:/ui/TriggerComponent/Setting.qml"
    logicSetting: "qrc:/ui/TriggerComponent/Logic.qml"
    onPicked: TriggerControl.setupChName = name
    onCopyRequested: copyPopup.open()

    Copy {
        id: copyPopup
        objectName: "copyPopup"
        x: (unitItem.width - width) / 2
        y: (unitItem.height - height) / 2
    }
}
