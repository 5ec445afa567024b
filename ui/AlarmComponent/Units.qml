import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// One unit's page: its channels (and "Logic" on the pulse unit when it has
// logic channels) on the left, the chosen one's alarms on the right.
Item {
    id: units
    objectName: "alarmUnits"

    readonly property bool isPulse: AlarmControl.unitName === "Pulse"
    readonly property bool hasLogic: {
        var flags = alarmPage.pulseLogic
        for (var i = 0; flags && i < flags.length; ++i) {
            if (flags[i])
                return true
        }
        return false
    }
    readonly property var entries: isPulse && hasLogic ? AlarmControl.allChName.concat(["Logic"])
                                                       : AlarmControl.allChName

    // The first channel is open when the page opens or the unit changes.
    function openFirst() {
        if (entries.length > 0 && entries.indexOf(AlarmControl.setupChName) < 0)
            AlarmControl.setupChName = entries[0]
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
            model: units.entries
            ScrollBar.vertical: Element.MyScrollBar {}
            delegate: Element.MyButton {
                objectName: "channel_" + modelData
                width: channelList.width - 8
                height: 32
                text: modelData === "Logic" ? qsTr("Logic") : modelData
                keyDown: AlarmControl.setupChName === modelData
                onClicked: AlarmControl.setupChName = modelData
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
        enabled: AlarmControl.setupChName !== "Logic"
        onClicked: copyPopup.open()
    }

    Loader {
        objectName: "settingLoader"
        anchors {
            left: listFrame.right
            leftMargin: 10
            right: parent.right
            top: parent.top
            bottom: parent.bottom
        }
        source: AlarmControl.setupChName === "Logic" ? "qrc:/ui/AlarmComponent/Logic.qml"
              : AlarmControl.setupChName !== "" ? "qrc:/ui/AlarmComponent/Setting.qml" : ""
    }

    Copy {
        id: copyPopup
        objectName: "copyPopup"
        x: (units.width - width) / 2
        y: (units.height - height) / 2
    }
}
