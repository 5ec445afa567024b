import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
import "../ChannelComponent" as Channel

// The trigger's switch, timing, pre-trigger time, conditions and the
// external trigger input. A run takes the switch and the pre-trigger time
// when it starts: while it, or monitor mode, is active they show disabled
// and a touch on them says why; the timing and the conditions are read
// sample by sample and stay free.
Flickable {
    id: basic
    objectName: "triggerBasic"

    readonly property int labelWidth: 180
    readonly property int fieldWidth: 200
    readonly property int rowHeight: 36

    contentHeight: content.height + 20
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: Element.MyScrollBar {}

    Column {
        id: content
        x: 10
        y: 10
        spacing: 10

        Row {
            readonly property bool runLocked: true
            enabled: !root.isbegins
            opacity: enabled ? 1 : 0.5
            spacing: 10
            Element.MyLabel {
                width: basic.labelWidth
                height: basic.rowHeight
                txt: qsTr("Trigger")
            }
            Element.MySwitch {
                objectName: "trigSwitch"
                height: basic.rowHeight
                checked: TriggerControl.trigSwitch
                onToggled: {
                    TriggerControl.trigSwitch = checked
                    checked = Qt.binding(function () { return TriggerControl.trigSwitch })
                }
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: basic.labelWidth
                height: basic.rowHeight
                txt: qsTr("Timing")
            }
            Channel.ChannelChoice {
                objectName: "timingBox"
                width: basic.fieldWidth
                height: basic.rowHeight
                byIndex: true
                choices: ["Start", "Stop", "Start & Stop"]
                shown: [qsTr("Start"), qsTr("Stop"), qsTr("Start & Stop")]
                value: TriggerControl.trigTiming
                onChosen: TriggerControl.trigTiming = index
            }
        }

        Row {
            readonly property bool runLocked: true
            enabled: !root.isbegins
            opacity: enabled ? 1 : 0.5
            spacing: 10
            Element.MyLabel {
                width: basic.labelWidth
                height: basic.rowHeight
                txt: qsTr("Pre-trigger")
            }
            Repeater {
                model: [
                    { key: "preTrigDay", label: qsTr("Day") },
                    { key: "preTrigHour", label: qsTr("Hour") },
                    { key: "preTrigMin", label: qsTr("Min") },
                    { key: "preTrigSec", label: qsTr("Second") }
                ]
                Row {
                    spacing: 4
                    Element.MyTextInput {
                        objectName: modelData.key + "Input"
                        width: 70
                        height: basic.rowHeight
                        controltext: String(TriggerControl[modelData.key])
                        onTextValChange: {
                            var v = root.verification(inputVal, true, false, "", "", "", "", true)
                            if (v !== "")
                                TriggerControl[modelData.key] = parseInt(v)
                        }
                    }
                    Text {
                        height: basic.rowHeight
                        verticalAlignment: Text.AlignVCenter
                        text: modelData.label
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
                width: basic.labelWidth
                height: basic.rowHeight
                txt: qsTr("Max")
            }
            Text {
                objectName: "maxText"
                height: basic.rowHeight
                verticalAlignment: Text.AlignVCenter
                color: "#1E3543"
                font.family: root.font
                font.pointSize: 10
                text: {
                    var t = TriggerControl.preTrigMaxTime
                    return t[0] + " " + qsTr("Day") + " " + t[1] + " " + qsTr("Hour") + " "
                            + t[2] + " " + qsTr("Min") + " " + t[3] + " " + qsTr("Second")
                }
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: basic.labelWidth
                height: basic.rowHeight
                txt: qsTr("Condition")
            }
            Text {
                height: basic.rowHeight
                verticalAlignment: Text.AlignVCenter
                text: qsTr("Start")
                color: "#1E3543"
                font.family: root.font
                font.pointSize: 10
            }
            Channel.ChannelChoice {
                objectName: "startConditionBox"
                width: 120
                height: basic.rowHeight
                byIndex: true
                choices: ["OR", "AND"]
                shown: [qsTr("OR"), qsTr("AND")]
                value: TriggerControl.startConditon === 0 ? 0 : 1
                onChosen: TriggerControl.startConditon = index
            }
            Text {
                height: basic.rowHeight
                verticalAlignment: Text.AlignVCenter
                text: qsTr("Stop")
                color: "#1E3543"
                font.family: root.font
                font.pointSize: 10
            }
            Channel.ChannelChoice {
                objectName: "stopConditionBox"
                width: 120
                height: basic.rowHeight
                byIndex: true
                choices: ["OR", "AND"]
                shown: [qsTr("OR"), qsTr("AND")]
                value: TriggerControl.stopConditon === 0 ? 0 : 1
                onChosen: TriggerControl.stopConditon = index
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: basic.labelWidth
                height: basic.rowHeight
                txt: qsTr("Exterval Trigger")
            }
            Element.MySwitch {
                objectName: "extTrigSwitch"
                height: basic.rowHeight
                checked: TriggerControl.extTrigSwitch
                onToggled: {
                    TriggerControl.extTrigSwitch = checked
                    checked = Qt.binding(function () { return TriggerControl.extTrigSwitch })
                }
            }
            Channel.ChannelChoice {
                objectName: "extTrigSlopeBox"
                width: 120
                height: basic.rowHeight
                byIndex: true
                choices: ["High", "Low"]
                shown: [qsTr("High"), qsTr("Low")]
                value: TriggerControl.extTrigSlope === 0 ? 0 : 1
                onChosen: TriggerControl.extTrigSlope = index
            }
        }
    }

    // A touch on a locked setting says why; a drag scrolls the page.
    Element.RunLockGuard {
        objectName: "triggerRunLock"
        flickable: basic
        onRefused: TriggerControl.promptRunLock()
    }
}
