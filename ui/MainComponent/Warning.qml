import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The alarm list of the main screen: the eight alarm numbers coloured by
// whether they are active (with their AND/OR choice), the alarm log of the
// run, the choice of the numbers shown and "Alarm Clear". The page is
// opaque: the window is not cleared between frames, so whatever showed here
// before would stay around the alarm numbers.
Rectangle {
    id: warning
    objectName: "warningPage"
    anchors.fill: parent
    color: "#000000"

    readonly property color activeColor: "#E71F19"
    readonly property color idleColor: "#363636"
    readonly property var columns: [
        { title: qsTr("NO."), key: "id", width: 0.08 },
        { title: qsTr("ALM"), key: "alarm", width: 0.1 },
        { title: qsTr("Channel"), key: "chName", width: 0.14 },
        { title: qsTr("Error"), key: "error", width: 0.14 },
        { title: qsTr("Occurrence Time"), key: "startTime", width: 0.27 },
        { title: qsTr("Release Time"), key: "stopTime", width: 0.27 }
    ]

    function stateOf(index) {
        var states = AlarmControl.alarmState
        return states !== undefined && index < states.length && states[index] === true
    }
    function conditionText(index) {
        var conds = AlarmControl.alarmCond
        return conds !== undefined && index < conds.length && conds[index] !== 0
                ? qsTr("AND") : qsTr("OR")
    }
    // The log keeps the kind of alarm as a key ("level", "window", "slope",
    // "logic"); the list says it in the alarm page's words.
    function errorText(kind) {
        switch (kind) {
        case "level": return qsTr("Level")
        case "window": return qsTr("Window")
        case "slope": return qsTr("Slope")
        case "logic": return qsTr("Logic")
        default: return kind
        }
    }
    function cellText(row, key) {
        var value = row === undefined || row === null ? undefined : row[key]
        if (value === undefined || value === null)
            return ""
        return key === "error" ? errorText(String(value)) : String(value)
    }

    Column {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        Row {
            id: numbers
            spacing: 6

            Repeater {
                model: 8
                delegate: Rectangle {
                    objectName: "alarmLabel" + (index + 1)
                    readonly property bool active: warning.stateOf(index)
                    width: 70
                    height: 46
                    radius: 5
                    color: active ? warning.activeColor : warning.idleColor

                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 4
                        text: "ALM" + (index + 1)
                        color: "white"
                        font.family: root.font
                        font.pixelSize: 14
                    }
                    Text {
                        objectName: "alarmCond" + (index + 1)
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        text: warning.conditionText(index)
                        color: "#C0C0C0"
                        font.family: root.font
                        font.pixelSize: 11
                    }
                }
            }
        }

        Row {
            spacing: 10
            height: 36

            Text {
                height: parent.height
                text: qsTr("Display Alarms")
                color: "white"
                font.family: root.font
                font.pixelSize: 14
                verticalAlignment: Text.AlignVCenter
            }
            Element.MyComobox {
                objectName: "displayAlarms"
                width: 120
                height: parent.height
                model: [qsTr("All"), "ALM1", "ALM2", "ALM3", "ALM4", "ALM5", "ALM6", "ALM7",
                    "ALM8"]
                // The choice reaches the main screen's alarm display, which
                // picks the rows the list gets.
                currentIndex: ScreenControl.alarmDisplay
                onActivated: ScreenControl.alarmDisplay = index
            }
            Element.MyButton {
                objectName: "alarmClear"
                width: 120
                height: parent.height
                text: qsTr("Alarm Clear")
                onClicked: root.clearalarm()
            }
        }

        Rectangle {
            width: parent.width
            height: parent.height - numbers.height - 36 - 2 * parent.spacing
            color: "#031F3B"
            radius: 5

            Row {
                id: header
                width: parent.width
                height: 30
                Repeater {
                    model: warning.columns
                    delegate: Text {
                        width: header.width * modelData.width
                        height: header.height
                        text: modelData.title
                        color: "#4998B1"
                        font.family: root.font
                        font.pixelSize: 13
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                }
            }

            ListView {
                id: rows
                objectName: "alarmRows"
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: AlarmControl.alarmMessage
                ScrollBar.vertical: ScrollBar {}

                delegate: Row {
                    readonly property var entry: modelData
                    width: rows.width
                    height: 28
                    Repeater {
                        model: warning.columns
                        delegate: Text {
                            width: rows.width * modelData.width
                            height: 28
                            text: warning.cellText(parent.entry, modelData.key)
                            color: "white"
                            font.family: root.font
                            font.pixelSize: 12
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
