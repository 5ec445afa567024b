import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
import "../ChannelComponent" as Channel

// The pulse unit's logic trigger: how its logic channels combine and, per
// logic channel, the level that meets the start and the stop condition.
// These settings live in the unit object.
Flickable {
    id: logic
    objectName: "triggerLogic"

    readonly property var args: TriggerControl.setupData
    readonly property int rowHeight: 34

    contentHeight: content.height + 20
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: Element.MyScrollBar {}

    // The unit object changed; its logic settings are read again.
    function reread() {
        TriggerControl.setupChName = "Logic"
    }

    function listValue(key, index) {
        var list = args[key]
        return list && index < list.length ? list[index] : -1
    }

    Column {
        id: content
        x: 10
        y: 10
        spacing: 10

        Repeater {
            model: [
                { key: "logicStart", list: "startList", title: qsTr("Start Condition"), used: TriggerControl.trigTiming !== 1 },
                { key: "logicStop", list: "stopList", title: qsTr("Stop Condition"), used: TriggerControl.trigTiming !== 0 }
            ]
            Column {
                spacing: 8
                visible: modelData.used
                readonly property var part: modelData

                Row {
                    spacing: 10
                    Element.MyLabel {
                        width: 150
                        height: logic.rowHeight
                        txt: part.title
                    }
                    Channel.ChannelChoice {
                        objectName: part.key + "Box"
                        width: 160
                        height: logic.rowHeight
                        byIndex: true
                        choices: ["Not used", "OR", "AND"]
                        shown: [qsTr("Not used"), qsTr("OR"), qsTr("AND")]
                        value: logic.args[part.key] === 1 || logic.args[part.key] === 2 ? logic.args[part.key] : 0
                        onChosen: {
                            TriggerControl[part.key] = index
                            logic.reread()
                        }
                    }
                }
                Grid {
                    columns: 4
                    spacing: 8
                    Repeater {
                        model: 8
                        Row {
                            id: channelRow
                            readonly property int channel: index
                            spacing: 4
                            visible: logic.listValue(part.list, channel) >= 0
                            Text {
                                width: 30
                                height: logic.rowHeight
                                verticalAlignment: Text.AlignVCenter
                                text: "P" + (channelRow.channel + 1)
                                color: "#1E3543"
                                font.family: root.font
                                font.pointSize: 10
                            }
                            Channel.ChannelChoice {
                                objectName: part.key + "_P" + (channelRow.channel + 1)
                                width: 110
                                height: logic.rowHeight
                                byIndex: true
                                choices: ["Not used", "0", "1"]
                                shown: [qsTr("Not used"), "0", "1"]
                                value: Math.max(0, logic.listValue(part.list, channelRow.channel))
                                onChosen: {
                                    var text = "P" + (channelRow.channel + 1) + "-" + index
                                    if (part.key === "logicStart")
                                        TriggerControl.logicStartCond = text
                                    else
                                        TriggerControl.logicStopCond = text
                                    logic.reread()
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
