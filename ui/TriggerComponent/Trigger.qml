import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The trigger screen: the basic settings, and per unit the start and stop
// conditions of its channels; the pulse unit's page adds its logic trigger.
Item {
    id: triggerPage
    objectName: "triggerPage"

    // The open tab: "Basic", a unit name or "Pulse".
    property string currentTab: "Basic"
    // Per P1 to P8 whether the channel is a logic channel.
    property var pulseLogic: []
    readonly property var tabs: ["Basic"].concat(TriggerControl.allUnitName).concat(["Pulse"])

    function openTab(name) {
        // The unit first: its page opens on its channels.
        if (name !== "Basic")
            TriggerControl.unitName = name
        currentTab = name
    }

    function stepTab(step) {
        var index = tabs.indexOf(currentTab) + step
        if (index >= 0 && index < tabs.length)
            openTab(tabs[index])
    }

    Component.onCompleted: root.triggercontrol(true)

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
            model: triggerPage.tabs
            Element.MyButton {
                objectName: "tab_" + modelData
                // As wide as its text needs ("Basic Setting" in English).
                width: Math.max(100, contentItem.implicitWidth + leftPadding + rightPadding)
                height: 36
                text: modelData === "Basic" ? qsTr("Basic Setting") : qsTranslate("ChannelComponent", modelData)
                keyDown: triggerPage.currentTab === modelData
                onClicked: triggerPage.openTab(modelData)
            }
        }
    }

    Loader {
        id: pageLoader
        objectName: "triggerPageLoader"
        anchors {
            left: parent.left
            right: parent.right
            top: tabBar.bottom
            bottom: parent.bottom
            margins: 10
        }
        source: triggerPage.currentTab === "Basic" ? "qrc:/ui/TriggerComponent/BasicSetting.qml"
                                                   : "qrc:/ui/TriggerComponent/UnitItem.qml"
    }

    Connections {
        target: TriggerControl
        onSigPulseLogic: triggerPage.pulseLogic = states
    }

    // Front-panel unit keys move between the tabs.
    Connections {
        target: ScreenControl
        onSigUnitAdd: triggerPage.stepTab(1)
        onSigUnitSub: triggerPage.stepTab(-1)
    }
}
