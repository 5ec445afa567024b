import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
import "../ChannelComponent" as Channel
import "../Component/EntryCheck.js" as Entry

// The eight alarms of the chosen channel: type, then the level with its
// direction, or the window, and the time a slope alarm looks back.
Flickable {
    id: setting
    objectName: "alarmSetting"

    readonly property var args: AlarmControl.alarmArgs
    readonly property string units: args.units === undefined ? "" : args.units
    readonly property int rowHeight: 34

    function value(number, key) {
        var v = args["alarm" + (number + 1) + key]
        return v === undefined ? "" : v
    }

    // Changes one key of the channel's alarms; the control applies the
    // whole object and stores it in the unit's file.
    function change(number, key, v) {
        var args = JSON.parse(JSON.stringify(AlarmControl.alarmArgs))
        args["alarm" + (number + 1) + key] = v
        AlarmControl.alarmArgs = args
    }

    function levelText(number, key) {
        var v = value(number, key)
        return v === "" ? "" : root.transExponential(String(v), "") + units
    }

    // A level or window edge within the channel's limits, a window's upper
    // edge not below its lower one; anything else is refused with a prompt.
    function enterLevel(number, key, inputVal) {
        var v = Entry.typedNumber(inputVal, units, args.decimalsPlace)
        if (v === undefined || !Entry.withinLimits(v, args.lowerLimit, args.upperLimit, units)
                || !Entry.edgeInOrder(key, v, value(number, "Upper"), value(number, "Lower")))
            return
        change(number, key, v)
    }

    function enterTime(number, key, inputVal, max) {
        var v = root.verification(inputVal, true, false, max, 0, "", "", true)
        if (v !== "")
            change(number, key, parseInt(v))
    }

    contentHeight: content.height + 20
    contentWidth: content.width + 20
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: Element.MyScrollBar {}

    Column {
        id: content
        x: 10
        y: 10
        spacing: 8

        Text {
            text: qsTr("Channel") + " " + AlarmControl.setupChName
            color: "#001F3D"
            font.family: root.font
            font.pointSize: 12
        }

        Row {
            spacing: 6
            Repeater {
                model: [
                    { w: 60, t: qsTr("Alarm") }, { w: 110, t: qsTr("Type") },
                    { w: 100, t: qsTr("Slope") + "/" + qsTr("State") },
                    { w: 120, t: qsTr("Level") + "/" + qsTr("Upper") }, { w: 120, t: qsTr("Lower") },
                    { w: 200, t: qsTr("Time") }
                ]
                Element.MyLabel {
                    width: modelData.w
                    height: setting.rowHeight
                    txt: modelData.t
                }
            }
        }

        Repeater {
            model: 8
            Row {
                id: alarmRow
                readonly property int number: index
                readonly property int type: setting.value(number, "Type") === "" ? 0 : setting.value(number, "Type")
                readonly property bool isWindow: type === 2
                spacing: 6

                Element.MyLabel {
                    width: 60
                    height: setting.rowHeight
                    isSubtag: true
                    txt: "ALM" + (alarmRow.number + 1)
                }
                Channel.ChannelChoice {
                    objectName: "typeBox_" + alarmRow.number
                    width: 110
                    height: setting.rowHeight
                    byIndex: true
                    choices: ["OFF", "Level", "Window", "Slope"]
                    shown: [qsTr("OFF"), qsTr("Level"), qsTr("Window"), qsTr("Slope")]
                    value: alarmRow.type
                    onChosen: setting.change(alarmRow.number, "Type", index)
                }
                Channel.ChannelChoice {
                    objectName: "directionBox_" + alarmRow.number
                    width: 100
                    height: setting.rowHeight
                    enabled: alarmRow.type !== 0
                    byIndex: true
                    choices: alarmRow.isWindow ? ["IN", "OUT"] : ["High", "Low"]
                    shown: alarmRow.isWindow ? [qsTr("IN"), qsTr("OUT")] : [qsTr("High"), qsTr("Low")]
                    value: (alarmRow.isWindow ? setting.value(alarmRow.number, "State")
                                              : setting.value(alarmRow.number, "Slope")) === 0 ? 0 : 1
                    onChosen: setting.change(alarmRow.number, alarmRow.isWindow ? "State" : "Slope", index)
                }
                Element.MyTextInput {
                    objectName: "levelInput_" + alarmRow.number
                    width: 120
                    height: setting.rowHeight
                    controlreadOnly: alarmRow.type === 0
                    unit: setting.units
                    controltext: setting.levelText(alarmRow.number, alarmRow.isWindow ? "Upper" : "Level")
                    onTextValChange: setting.enterLevel(alarmRow.number,
                                                        alarmRow.isWindow ? "Upper" : "Level", inputVal)
                }
                Element.MyTextInput {
                    objectName: "lowerInput_" + alarmRow.number
                    width: 120
                    height: setting.rowHeight
                    controlreadOnly: !alarmRow.isWindow
                    unit: setting.units
                    controltext: alarmRow.isWindow ? setting.levelText(alarmRow.number, "Lower") : ""
                    onTextValChange: setting.enterLevel(alarmRow.number, "Lower", inputVal)
                }
                Repeater {
                    model: [{ key: "TimeHour", max: 99 }, { key: "TimeMin", max: 59 }, { key: "TimeSec", max: 59 }]
                    Element.MyTextInput {
                        objectName: modelData.key + "_" + alarmRow.number
                        width: 62
                        height: setting.rowHeight
                        controlreadOnly: alarmRow.type !== 3
                        controltext: String(setting.value(alarmRow.number, modelData.key))
                        onTextValChange: setting.enterTime(alarmRow.number, modelData.key, inputVal, modelData.max)
                    }
                }
            }
        }
    }
}
