import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
import "../ChannelComponent" as Channel

// The pulse unit's logic alarms: per alarm number how its logic channels
// combine and, per logic channel, the level that alarms. These settings
// live in the unit object.
Flickable {
    id: logic
    objectName: "alarmLogic"

    readonly property var numbers: AlarmControl.alarmArgs.array === undefined ? [] : AlarmControl.alarmArgs.array
    readonly property int rowHeight: 34

    // The unit object changed; its logic settings are read again.
    function reread() {
        AlarmControl.setupChName = "Logic"
    }

    contentHeight: content.height + 20
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: Element.MyScrollBar {}

    Column {
        id: content
        x: 10
        y: 10
        spacing: 8

        Repeater {
            model: logic.numbers.length
            Row {
                id: numberRow
                readonly property int number: index
                readonly property var settings: logic.numbers[number]
                spacing: 6

                Element.MyLabel {
                    width: 60
                    height: logic.rowHeight
                    isSubtag: true
                    txt: "ALM" + (numberRow.number + 1)
                }
                Channel.ChannelChoice {
                    objectName: "logicCond_" + numberRow.number
                    width: 110
                    height: logic.rowHeight
                    byIndex: true
                    choices: ["Not used", "OR", "AND"]
                    shown: [qsTr("Not used"), qsTr("OR"), qsTr("AND")]
                    value: numberRow.settings.cond === 1 || numberRow.settings.cond === 2 ? numberRow.settings.cond : 0
                    onChosen: {
                        AlarmControl.logicCondition = "ALMIndex-" + numberRow.number + "-" + index
                        logic.reread()
                    }
                }
                Repeater {
                    model: 8
                    Row {
                        id: channelRow
                        readonly property int channel: index
                        readonly property int pattern: numberRow.settings.pattern[channel]
                        visible: pattern >= 0
                        spacing: 2
                        Text {
                            width: 24
                            height: logic.rowHeight
                            verticalAlignment: Text.AlignVCenter
                            text: "P" + (channelRow.channel + 1)
                            color: "#1E3543"
                            font.family: root.font
                            font.pointSize: 10
                        }
                        Channel.ChannelChoice {
                            objectName: "logicPattern_" + numberRow.number + "_P" + (channelRow.channel + 1)
                            width: 80
                            height: logic.rowHeight
                            byIndex: true
                            choices: ["-", "0", "1"]
                            value: Math.max(0, channelRow.pattern)
                            onChosen: {
                                AlarmControl.logicPattern = "ALMIndex-" + numberRow.number + "-P"
                                        + (channelRow.channel + 1) + "-" + index
                                logic.reread()
                            }
                        }
                    }
                }
            }
        }
    }
}
