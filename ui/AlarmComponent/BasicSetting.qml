import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
import "../ChannelComponent" as Channel

// The alarm switch, hold, buzzer, the rows the lists keep and how each
// alarm number combines its channels.
Flickable {
    id: basic
    objectName: "alarmBasic"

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

        Repeater {
            model: [
                { key: "alarmSwitch", label: qsTr("Alarm") },
                { key: "alarmHold", label: qsTr("Hold") },
                { key: "alarmBuzzer", label: qsTr("Buzzer") }
            ]
            Row {
                spacing: 10
                Element.MyLabel {
                    width: basic.labelWidth
                    height: basic.rowHeight
                    txt: modelData.label
                }
                Element.MySwitch {
                    objectName: modelData.key
                    height: basic.rowHeight
                    checked: AlarmControl[modelData.key]
                    onToggled: {
                        AlarmControl[modelData.key] = checked
                        checked = Qt.binding(function () { return AlarmControl[modelData.key] })
                    }
                }
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: basic.labelWidth
                height: basic.rowHeight
                txt: qsTr("History")
            }
            Channel.ChannelChoice {
                objectName: "historyBox"
                width: basic.fieldWidth
                height: basic.rowHeight
                byIndex: true
                choices: ["First 100", "Latest 100"]
                shown: [qsTr("First 100"), qsTr("Latest 100")]
                value: AlarmControl.alarmHistory === 0 ? 0 : 1
                onChosen: AlarmControl.alarmHistory = index
            }
        }

        Element.MyLabel {
            width: basic.labelWidth * 2 + basic.fieldWidth + 20
            height: basic.rowHeight
            isSubtag: true
            txt: qsTr("Condition")
        }

        Grid {
            columns: 4
            spacing: 10
            Repeater {
                model: 8
                Row {
                    id: numberRow
                    readonly property int number: index
                    spacing: 6
                    Text {
                        width: 50
                        height: basic.rowHeight
                        verticalAlignment: Text.AlignVCenter
                        text: "ALM" + (numberRow.number + 1)
                        color: "#1E3543"
                        font.family: root.font
                        font.pointSize: 10
                    }
                    Channel.ChannelChoice {
                        objectName: "condBox_" + numberRow.number
                        width: 110
                        height: basic.rowHeight
                        byIndex: true
                        choices: ["OR", "AND"]
                        shown: [qsTr("OR"), qsTr("AND")]
                        value: AlarmControl.alarmCond[numberRow.number] === 0 ? 0 : 1
                        onChosen: {
                            var list = []
                            for (var i = 0; i < 8; ++i)
                                list.push(AlarmControl.alarmCond[i])
                            list[numberRow.number] = index
                            AlarmControl.alarmCond = list
                        }
                    }
                }
            }
        }
    }
}
