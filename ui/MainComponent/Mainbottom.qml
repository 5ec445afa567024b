import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The status bar of the main screen: the run state (or monitor mode) and
// its start time, the result of the last clock synchronisation for a while,
// and the buttons for tracking, monitor mode, the manual trigger, full
// screen and the help manual.
Rectangle {
    id: bottom
    objectName: "mainBottom"

    signal helpClicked()

    // Monitor mode is on: asked for, and the instrument runs it.
    readonly property bool monitoring: ScreenControl.monitorState && root.isbegins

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
    // A clock synchronisation's result shows for half a minute.
    Timer {
        id: ntpShown
        interval: 30000
    }
    Connections {
        target: SystemSetupControl
        onSigNtpSyncResult: ntpShown.restart()
    }

    Row {
        id: states
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16

        Text {
            objectName: "trigState"
            anchors.verticalCenter: parent.verticalCenter
            width: 150
            text: bottom.monitoring ? qsTr("Monitoring") : qsTr(ScreenControl.trigState)
            color: !bottom.monitoring && (ScreenControl.trigState === "Stop"
                                         || ScreenControl.trigState === qsTr("Stop"))
                   ? "white" : "#00FF2F"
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
        Text {
            objectName: "ntpResult"
            anchors.verticalCenter: parent.verticalCenter
            visible: ntpShown.running
            text: SystemSetupControl.ntpSyncResult
            color: "#F5A623"
            font.family: root.font
            font.pixelSize: 13
        }
    }

    Row {
        id: buttons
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
            onClicked: ScreenControl.setFullScreen(!root.isFullScreen)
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
