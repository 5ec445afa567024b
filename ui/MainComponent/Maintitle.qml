import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The title bar of the main screen: record interval, time per division and
// display choice on the left; the state indicators, the two battery gauges
// and the clock on the right.
Rectangle {
    id: title
    objectName: "mainTitle"

    // 0 "Wave", 1 "Value", 2 "Wave+Value", 3 "Alarm"; main.qml owns it.
    property int displayIndex: 0
    readonly property var displayNames: [qsTr("Wave"), qsTr("Value"), qsTr("Wave+Value"),
        qsTr("Alarm")]
    property bool monitorOn: ScreenControl.monitorState
    signal displayChosen(int index)

    color: "#031F3B"

    function indexIn(list, value) {
        if (!list)
            return -1
        for (var i = 0; i < list.length; ++i) {
            if (list[i] === value)
                return i
        }
        return -1
    }

    Connections {
        target: ScreenControl
        // The panel's wave key steps through the display choices.
        onSigShowWaveValue: title.displayChosen((title.displayIndex + 1) % title.displayNames.length)
        onSigMonitorState: title.monitorOn = ScreenControl.monitorState
    }

    Row {
        id: choices
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Interval")
            color: "white"
            font.family: root.font
            font.pixelSize: 14
        }
        Element.MyComobox {
            id: intervalBox
            objectName: "titleInterval"
            width: 120
            height: 32
            // The interval is the run's: it stays while a run or monitor
            // mode is active, and a touch then says why.
            readonly property bool runLocked: true
            enabled: !root.isbegins && !title.monitorOn
            model: MeasureControl.allRecordInterval
            currentIndex: title.indexIn(MeasureControl.allRecordInterval,
                                        MeasureControl.recordInterval)
            onActivated: MeasureControl.recordInterval = MeasureControl.allRecordInterval[index]
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Time/div")
            color: "white"
            font.family: root.font
            font.pixelSize: 14
        }
        Element.MyComobox {
            objectName: "titleTimeDiv"
            width: 100
            height: 32
            model: WaveControl.allTimeDiv
            currentIndex: title.indexIn(WaveControl.allTimeDiv, WaveControl.timeDiv)
            onActivated: WaveControl.timeDiv = WaveControl.allTimeDiv[index]
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Display")
            color: "white"
            font.family: root.font
            font.pixelSize: 14
        }
        Element.MyComobox {
            objectName: "titleDisplay"
            width: 130
            height: 32
            model: title.displayNames
            currentIndex: title.displayIndex
            onActivated: title.displayChosen(index)
        }
    }

    Row {
        id: indicators
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Image {
            objectName: "remoteIcon"
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/pic/remote.png"
            visible: ScreenControl.remoteState
        }
        Image {
            objectName: "wifiIcon"
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/pic/wifi.png"
            visible: ScreenControl.wifiState
        }
        Image {
            objectName: "lockIcon"
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/pic/lock.png"
            // The touch lock of the lock switch, or the front-panel keys
            // locked (lock switch or Esc held).
            visible: ScreenControl.isLock || ScreenControl.keyLock
        }
        Row {
            objectName: "sdIndicator"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            visible: ScreenControl.sdState
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/pic/sd.png"
            }
            Text {
                objectName: "sdText"
                anchors.verticalCenter: parent.verticalCenter
                text: Math.round(ScreenControl.sdPercentage) + "% " + ScreenControl.sdVal
                color: ScreenControl.sdPercentage >= 90 ? "#f5a623" : "white"
                font.family: root.font
                font.pixelSize: 12
            }
        }
        Text {
            objectName: "kespState"
            anchors.verticalCenter: parent.verticalCenter
            text: ScreenControl.kepsStateMsg
            color: "white"
            font.family: root.font
            font.pixelSize: 12
        }
        Repeater {
            model: 2
            delegate: Rectangle {
                id: gauge
                objectName: "battery" + (index + 1)
                readonly property int value: index === 0 ? ScreenControl.batteryVal1
                                                         : ScreenControl.batteryVal2
                readonly property bool onBattery: index === 0 ? ScreenControl.isBattery1
                                                              : ScreenControl.isBattery2
                // Green while the instrument runs on its batteries, orange
                // while they are charged.
                readonly property color fillColor: onBattery ? "#9fc930" : "#f5a623"
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 20
                radius: 3
                color: "transparent"
                border.color: "white"
                border.width: 1

                Rectangle {
                    objectName: "fill"
                    x: 2
                    y: 2
                    height: parent.height - 4
                    width: (parent.width - 4) * Math.max(0, Math.min(100, gauge.value)) / 100
                    radius: 2
                    color: gauge.fillColor
                }
                Text {
                    anchors.centerIn: parent
                    text: gauge.value + "%"
                    color: "white"
                    font.family: root.font
                    font.pixelSize: 11
                }
            }
        }
        Image {
            objectName: "plugIcon"
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/pic/plug.png"
            visible: !ScreenControl.isBattery1
        }
        Image {
            objectName: "selectIcon"
            anchors.verticalCenter: parent.verticalCenter
            // The move keys act on the waveform or on the cursors.
            source: ScreenControl.keySelect ? "qrc:/pic/scr.png" : "qrc:/pic/cur.png"
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "curDate"
                text: ScreenControl.curDate
                color: "white"
                font.family: root.font
                font.pixelSize: 12
            }
            Text {
                objectName: "curTime"
                text: ScreenControl.curTime
                color: "white"
                font.family: root.font
                font.pixelSize: 12
            }
        }
    }

    Element.RunLockGuard {
        objectName: "titleRunLock"
        active: root.isbegins || title.monitorOn
        onRefused: MeasureControl.promptRunLock()
    }
}
