import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// One unit's page: its channels (and "Logic" on the pulse unit when it has
// logic channels) on the left, the chosen one's conditions on the right.
Item {
    id: unitItem
    objectName: "triggerUnitItem"

    // The control does not announce its unit choice; the tab tells it.
    readonly property bool isPulse: triggerPage.currentTab === "Pulse"
    readonly property bool hasLogic: {
        var flags = triggerPage.pulseLogic
        for (var i = 0; flags && i < flags.length; ++i) {
            if (flags[i])
                return true
        }
        return false
    }
    readonly property var entries: isPulse && hasLogic ? TriggerControl.allChName.concat(["Logic"])
                                                       : TriggerControl.allChName

    // The first channel is open when the page opens or the unit changes.
    function openFirst() {
        if (entries.length > 0 && entries.indexOf(TriggerControl.setupChName) < 0)
            TriggerControl.setupChName = entries[0]
    }

    onEntriesChanged: openFirst()
    Component.onCompleted: openFirst()

    Rectangle {
        id: listFrame
        width: 150
        anchors.top: parent.top
        anchors.bottom: copyButton.top
        anchors.bottomMargin: 8
        radius: 5
        color: "#D8E1E4"

        ListView {
            id: channelList
            objectName: "channelList"
            anchors.fill: parent
            anchors.margins: 4
            clip: true
            spacing: 4
            model: unitItem.entries
            ScrollBar.vertical: Element.MyScrollBar {}
            delegate: Element.MyButton {
                objectName: "channel_" + modelData
                width: channelList.width - 8
                height: 32
                text: modelData === "Logic" ? qsTr("Logic") : modelData
                keyDown: TriggerControl.setupChName === modelData
                onClicked: TriggerControl.setupChName = modelData
            }
        }
    }

    Element.MyButton {
        id: copyButton
        objectName: "copyButton"
        anchors.bottom: parent.bottom
        width: 150
        height: 34
        text: qsTr("Copy to")
        enabled: TriggerControl.setupChName !== "Logic"
        onClicked: copyPopup.open()
    }

    Loader {
        id: settingLoader
        objectName: "settingLoader"
        anchors {
            left: listFrame.right
            leftMargin: 10
            right: parent.right
            top: parent.top
            bottom: parent.bottom
        }
        source: TriggerControl.setupChName === "Logic" ? "qrc:/ui/TriggerComponent/Logic.qml"
              : TriggerControl.setupChName !== "" ? "qrc:/ui/TriggerComponent/Setting.qml" : ""
    }

    Copy {
        id: copyPopup
        objectName: "copyPopup"
        x: (unitItem.width - width) / 2
        y: (unitItem.height - height) / 2
    }
}
