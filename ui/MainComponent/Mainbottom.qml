import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The status bar of the main screen: the run state and its start time, and
// the buttons for tracking, monitor mode, the manual trigger, full screen
// and the help manual.
Rectangle {
    id: bottom
    objectName: "mainBottom"

    signal helpClicked()

    color: "#031F3B"

    // Monitor mode cannot start while a run records; the screen says so.
    function toggleMonitor() {
        if (!ScreenControl.monitorState && root.isbegins) {
            root.monitorPopup = true
            return
        }
        ScreenControl.monitorState = !ScreenControl.monitorState
    }

    Connections {
        target: ScreenControl
        onSigMonitorBtn: bottom.toggleMonitor()
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16

        Text {
            objectName: "trigState"
            anchors.verticalCenter: parent.verticalCenter
            width: 150
            text: qsTr(ScreenControl.trigState)
            color: ScreenControl.trigState === "Stop" || ScreenControl.trigState === qsTr("Stop") ? "white" : "#00FF2F"
            font.family: root.font
            font.pixelSize: 16
        }
        Text {
            objectName: "trigTime"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Start") + ": " + ScreenControl.trigTime
            color: "white"
            font.family: root.font
            font.pixelSize: 14
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Element.MyButton {
            objectName: "trackButton"
            width: 110
            height: 34
            text: qsTr("TRACK")
            onClicked: root.sigTrack()
        }
        Element.MyButton {
            objectName: "monitorButton"
            width: 110
            height: 34
            text: qsTr("MONITOR")
            keyDown: ScreenControl.monitorState
            onClicked: bottom.toggleMonitor()
        }
        Element.MyButton {
            objectName: "manualTriggerButton"
            width: 150
            height: 34
            text: qsTr("MANUAL TRIGGER")
            onClicked: root.sigManualTrig()
        }
        Element.MyButton {
            objectName: "fullScreenButton"
            width: 110
            height: 34
            text: root.isFullScreen ? qsTr("EXIT FULL") : qsTr("FULL SCREEN")
            onClicked: root.isFullScreen = !root.isFullScreen
        }
        Element.MyButton {
            objectName: "helpButton"
            width: 80
            height: 34
            text: qsTr("HELP")
            onClicked: bottom.helpClicked()
        }
    }
}
