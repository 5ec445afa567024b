import QtQuick 2.12
import QtQuick.Controls 2.12

// One unit's page of a settings screen: its channels (and "Logic" on the
// pulse unit when it has logic channels) on the left, the chosen one's
// settings on the right, "Copy to" below the list. The screen gives the
// channels and the pages and takes the choices.
Item {
    id: page

    property var channels: []
    // Per P1 to P8 whether the channel is a logic channel.
    property var logicFlags: []
    // The pulse unit's page: "Logic" is offered when it has logic channels.
    property bool pulseUnit: false
    property string current: ""
    property url channelSetting
    property url logicSetting

    signal picked(string name)
    signal copyRequested()

    readonly property bool hasLogic: {
        for (var i = 0; logicFlags && i < logicFlags.length; ++i) {
            if (logicFlags[i])
                return true
        }
        return false
    }
    readonly property var entries: pulseUnit && hasLogic ? channels.concat(["Logic"]) : channels

    // The first channel is open when the page opens or the unit changes.
    function openFirst() {
        if (entries.length > 0 && entries.indexOf(current) < 0)
            picked(entries[0])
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
            model: page.entries
            ScrollBar.vertical: MyScrollBar {}
            delegate: MyButton {
                objectName: "channel_" + modelData
                width: channelList.width - 8
                height: 32
                text: modelData === "Logic" ? qsTr("Logic") : modelData
                keyDown: page.current === modelData
                onClicked: page.picked(modelData)
            }
        }
    }

    MyButton {
        id: copyButton
        objectName: "copyButton"
        anchors.bottom: parent.bottom
        width: 150
        height: 34
        text: qsTr("Copy to")
        enabled: page.current !== "Logic"
        onClicked: page.copyRequested()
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
        source: page.current === "Logic" ? page.logicSetting
              : page.current !== "" ? page.channelSetting : ""
    }
}
