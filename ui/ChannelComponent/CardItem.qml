import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The list page of a card slot or wireless unit: its channels with their
// input or display settings, and the copy of one channel to others.
Item {
    id: cardItem
    objectName: "cardItem"

    readonly property string unitName: channelPage.currentTab
    readonly property int subIndex: channelPage.listIndex

    Row {
        id: subBar
        spacing: 6

        Element.MyButton {
            objectName: "inputTab"
            width: 100
            height: 32
            text: qsTr("Input")
            keyDown: cardItem.subIndex === 0
            onClicked: channelPage.openSub(0)
        }
        Element.MyButton {
            objectName: "displayTab"
            width: 100
            height: 32
            text: qsTr("Display")
            keyDown: cardItem.subIndex === 1
            onClicked: channelPage.openSub(1)
        }
    }

    Element.MyButton {
        objectName: "copyButton"
        // A copy writes input settings: locked like them during a run.
        readonly property bool runLocked: true
        enabled: !root.isbegins
        anchors.right: parent.right
        width: 100
        height: 32
        text: qsTr("Copy to")
        onClicked: channelPage.openCopy()
    }

    Loader {
        objectName: "listLoader"
        anchors {
            left: parent.left
            right: parent.right
            top: subBar.bottom
            bottom: parent.bottom
            topMargin: 8
        }
        source: cardItem.subIndex === 0 ? "qrc:/ui/ChannelComponent/Input.qml"
                                        : "qrc:/ui/ChannelComponent/Display.qml"
    }
}
