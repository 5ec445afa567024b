import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The measure screen: record interval, repetitive recording and the
// recording length, with the forecast of the longest recording and of the
// samples per channel of the next run. While a run is active the interval and
// the recording length are those the run started with: they show, disabled,
// and a touch on them says why.
Rectangle {
    id: page
    objectName: "measurePage"

    property int labelWidth: 220
    property int fieldWidth: 200
    property int rowHeight: 36
    readonly property bool specified: MeasureControl.recordType === 0
    readonly property bool runActive: root.isbegins

    color: "#E6EBED"

    // The index of the stored interval in the list (-1 when absent).
    function intervalIndex() {
        var list = MeasureControl.allRecordInterval
        for (var i = 0; i < list.length; ++i) {
            if (list[i] === MeasureControl.recordInterval)
                return i
        }
        return -1
    }

    // A whole number from 0 to max typed into a time field; the stored value
    // stays when the entry is not one.
    function enteredTime(inputVal, max) {
        var v = root.verification(inputVal, true, false, max, 0, "", "", true)
        return v === "" ? -1 : parseInt(v)
    }

    Connections {
        target: MeasureControl
        // A refused interval is announced again: the box goes back to it.
        onSigRecordInterval: intervalBox.currentIndex = page.intervalIndex()
    }

    Column {
        x: 40
        y: 30
        spacing: 14

        Row {
            readonly property bool runLocked: true
            spacing: 10
            enabled: !page.runActive
            opacity: enabled ? 1 : 0.5
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("Recording Interval")
            }
            Element.MyComobox {
                id: intervalBox
                objectName: "intervalBox"
                width: page.fieldWidth
                height: page.rowHeight
                model: MeasureControl.allRecordInterval
                currentIndex: page.intervalIndex()
                onActivated: MeasureControl.recordInterval = MeasureControl.allRecordInterval[index]
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("Repetitive Recording")
            }
            Element.MySwitch {
                objectName: "repetitiveSwitch"
                height: page.rowHeight
                checked: MeasureControl.repetitiveRecord
                onToggled: MeasureControl.repetitiveRecord = checked
            }
        }

        Row {
            readonly property bool runLocked: true
            spacing: 10
            enabled: !page.runActive
            opacity: enabled ? 1 : 0.5
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("Recording Time")
            }
            Element.MyRadioButton {
                objectName: "specifiedTime"
                height: page.rowHeight
                text: qsTr("Specified Time")
                checked: page.specified
                onToggled: MeasureControl.recordType = 0
            }
            Element.MyRadioButton {
                objectName: "continuous"
                height: page.rowHeight
                text: qsTr("Continuous")
                checked: !page.specified
                onToggled: MeasureControl.recordType = 1
            }
        }

        // The specified time, edited on the root window's keyboard.
        Row {
            readonly property bool runLocked: true
            spacing: 10
            enabled: page.specified && !page.runActive
            opacity: enabled ? 1 : 0.5

            Repeater {
                model: [
                    { name: "dayInput", label: QT_TR_NOOP("Day"), max: 99999 },
                    { name: "hourInput", label: QT_TR_NOOP("Hour"), max: 23 },
                    { name: "minInput", label: QT_TR_NOOP("Min"), max: 59 },
                    { name: "secInput", label: QT_TR_NOOP("Second"), max: 59 }
                ]

                Row {
                    spacing: 6
                    Element.MyTextInput {
                        objectName: modelData.name
                        width: 90
                        height: page.rowHeight
                        controlreadOnly: !page.specified
                        controltext: index === 0 ? MeasureControl.recordTimeDay
                                   : index === 1 ? MeasureControl.recordTimeHour
                                   : index === 2 ? MeasureControl.recordTimeMin
                                   : MeasureControl.recordTimeSec
                        onTextValChange: {
                            var v = page.enteredTime(inputVal, modelData.max)
                            if (v < 0)
                                return
                            if (index === 0)
                                MeasureControl.recordTimeDay = v
                            else if (index === 1)
                                MeasureControl.recordTimeHour = v
                            else if (index === 2)
                                MeasureControl.recordTimeMin = v
                            else
                                MeasureControl.recordTimeSec = v
                        }
                    }
                    Text {
                        height: page.rowHeight
                        verticalAlignment: Text.AlignVCenter
                        text: qsTr(modelData.label)
                        color: "#1E3543"
                        font.family: root.font
                        font.pointSize: 10
                    }
                }
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("Max")
            }
            Text {
                objectName: "maxText"
                height: page.rowHeight
                verticalAlignment: Text.AlignVCenter
                readonly property var time: MeasureControl.maxRecordTime
                text: time[0] + " " + qsTr("Day") + " " + time[1] + " " + qsTr("Hour") + " "
                      + time[2] + " " + qsTr("Min") + " " + time[3] + " " + qsTr("Second")
                color: "#1E3543"
                font.family: root.font
                font.pointSize: 10
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("Number of data points")
            }
            Text {
                objectName: "pointsText"
                height: page.rowHeight
                verticalAlignment: Text.AlignVCenter
                text: String(MeasureControl.maxRecordNum)
                color: "#1E3543"
                font.family: root.font
                font.pointSize: 10
            }
        }
    }

    Element.RunLockGuard {
        objectName: "measureRunLock"
        onRefused: MeasureControl.promptRunLock()
    }
}
