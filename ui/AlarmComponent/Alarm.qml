import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The alarm screen: the basic settings, the eight alarm numbers
// ("Alarm1~8"), and per unit the alarms of its channels; the pulse unit's
// page adds its logic alarms.
Item {
    id: alarmPage
    objectName: "alarmPage"

    // The open tab: "Basic", "Alarm1~8", a unit name or "Pulse".
    property string currentTab: "Basic"
    // Per P1 to P8 whether the channel is a logic channel.
    property var pulseLogic: []
    readonly property var tabs: ["Basic"].concat(AlarmControl.allUnitName).concat(["Pulse"])

    function openTab(name) {
        // The unit first: its page opens on its channels.
        if (name !== "Basic")
            AlarmControl.unitName = name
        currentTab = name
    }

    function stepTab(step) {
        var index = tabs.indexOf(currentTab) + step
        if (index >= 0 && index < tabs.length)
            openTab(tabs[index])
    }

    Component.onCompleted: root.alarmcontrol(true)

    Rectangle {
        anchors.fill: parent
        color: "#E3E9EC"
    }

    Row {
        id: tabBar
        x: 10
        y: 8
        spacing: 6

        Repeater {
            model: alarmPage.tabs
            Element.MyButton {
                objectName: "tab_" + modelData
                // As wide as its text needs ("Basic Setting" in English).
                width: Math.max(100, contentItem.implicitWidth + leftPadding + rightPadding)
                height: 36
                text: modelData === "Basic" ? qsTr("Basic Setting")
                    : modelData === "Alarm1~8" ? qsTr("Alarm1~8")
                    : qsTranslate("ChannelComponent", modelData)
                keyDown: alarmPage.currentTab === modelData
                onClicked: alarmPage.openTab(modelData)
            }
        }
    }

    Loader {
        id: pageLoader
        objectName: "alarmPageLoader"
        anchors {
            left: parent.left
            right: parent.right
            top: tabBar.bottom
            bottom: parent.bottom
            margins: 10
        }
        source: alarmPage.currentTab === "Basic" ? "qrc:/ui/AlarmComponent/BasicSetting.qml"
              : alarmPage.currentTab === "Alarm1~8" ? "qrc:/ui/AlarmComponent/Alarms.qml"
              : "qrc:/ui/AlarmComponent/Units.qml"
    }

    Connections {
        target: AlarmControl
        onSigPulseLogic: alarmPage.pulseLogic = states
    }

    // Front-panel unit keys move between the tabs.
    Connections {
        target: ScreenControl
        onSigUnitAdd: alarmPage.stepTab(1)
        onSigUnitSub: alarmPage.stepTab(-1)
    }
}
