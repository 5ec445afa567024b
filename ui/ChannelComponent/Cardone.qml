import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The "Individual" page: one channel chosen by unit and channel, its switch
// and colour, then its input and display settings.
Item {
    id: individual
    objectName: "individualPage"

    readonly property int labelWidth: 150
    readonly property int fieldWidth: 200
    readonly property int rowHeight: 36

    function step(list, current, by) {
        var index = list.indexOf(current) + by
        return index >= 0 && index < list.length ? list[index] : ""
    }

    Flickable {
        id: flick
        anchors.fill: parent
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
                spacing: 10
                Element.MyLabel {
                    width: individual.labelWidth
                    height: individual.rowHeight
                    txt: qsTr("CH Select")
                }
                ChannelChoice {
                    objectName: "unitBox"
                    width: individual.fieldWidth
                    height: individual.rowHeight
                    choices: ChannelControl.allUnitName
                    value: ChannelControl.unitName
                    onChosen: ChannelControl.unitName = text
                }
                ChannelChoice {
                    objectName: "channelBox"
                    width: individual.fieldWidth
                    height: individual.rowHeight
                    choices: ChannelControl.allChNameOfUnit
                    value: ChannelControl.chName
                    onChosen: ChannelControl.chName = text
                }
            }

            Row {
                readonly property bool runLocked: true
                spacing: 10
                enabled: !root.isbegins
                opacity: enabled ? 1 : 0.5
                Element.MyLabel {
                    width: individual.labelWidth
                    height: individual.rowHeight
                    txt: qsTr("CH Switch")
                }
                Element.MySwitch {
                    objectName: "switchBox"
                    height: individual.rowHeight
                    checked: ChannelControl.chSwitch
                    onToggled: {
                        ChannelControl.chSwitch = checked
                        checked = Qt.binding(function () { return ChannelControl.chSwitch })
                    }
                }
            }

            Row {
                spacing: 10
                Element.MyLabel {
                    width: individual.labelWidth
                    height: individual.rowHeight
                    txt: qsTr("Color")
                }
                ChannelChoice {
                    objectName: "colorBox"
                    width: individual.fieldWidth
                    height: individual.rowHeight
                    iscolor: true
                    choices: root.allcolor
                    value: ChannelControl.chColor
                    onChosen: ChannelControl.chColor = text
                }
            }

            CardOneInput {
                labelWidth: individual.labelWidth
                fieldWidth: individual.fieldWidth
                rowHeight: individual.rowHeight
            }

            CardOneDisplay {
                labelWidth: individual.labelWidth
                fieldWidth: individual.fieldWidth
                rowHeight: individual.rowHeight
            }
        }
    }

    // Front-panel keys: the next or previous channel, or unit.
    Connections {
        target: ScreenControl
        onSigChannelAdd: {
            var next = individual.step(ChannelControl.allChNameOfUnit, ChannelControl.chName, 1)
            if (next !== "")
                ChannelControl.chName = next
        }
        onSigChannelSub: {
            var next = individual.step(ChannelControl.allChNameOfUnit, ChannelControl.chName, -1)
            if (next !== "")
                ChannelControl.chName = next
        }
        onSigUnitAdd: {
            var next = individual.step(ChannelControl.allUnitName, ChannelControl.unitName, 1)
            if (next !== "")
                ChannelControl.unitName = next
        }
        onSigUnitSub: {
            var next = individual.step(ChannelControl.allUnitName, ChannelControl.unitName, -1)
            if (next !== "")
                ChannelControl.unitName = next
        }
    }

    // A touch on a locked setting says why; a drag scrolls the page.
    Element.RunLockGuard {
        flickable: flick
        onRefused: ChannelControl.promptRunLock()
    }
}
