import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The cursor settings: cursors on or off, their kind, steps of cursor A and
// B (two sizes each way) and whether they move together.
FocusScope {
    id: page
    objectName: "waveCursorPage"

    property int labelWidth: 260
    property int rowHeight: 36

    Column {
        x: 30
        y: 20
        spacing: 16

        Row {
            spacing: 10
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("Cursor")
            }
            Element.MySwitch {
                objectName: "cursorSwitch"
                height: page.rowHeight
                focus: true
                checked: WaveControl.cursorSwitch
                onToggled: WaveControl.cursorSwitch = checked
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("Cursor Type")
            }
            Repeater {
                model: [QT_TR_NOOP("Horizontal"), QT_TR_NOOP("Vertical")]
                Element.MyRadioButton {
                    objectName: "cursorType" + index
                    height: page.rowHeight
                    text: qsTr(modelData)
                    checked: WaveControl.cursorType === index
                    onToggled: WaveControl.cursorType = index
                }
            }
        }

        Repeater {
            // The steps of a cursor's four buttons, left to right.
            model: [{ label: QT_TR_NOOP("Cursor A"), name: "cursorA" },
                    { label: QT_TR_NOOP("Cursor B"), name: "cursorB" }]

            Row {
                spacing: 10
                readonly property var cursorName: modelData.name
                Element.MyLabel {
                    width: page.labelWidth
                    height: page.rowHeight
                    txt: qsTr(modelData.label)
                }
                Repeater {
                    model: [{ text: "<<", step: -10 }, { text: "<", step: -1 },
                            { text: ">", step: 1 }, { text: ">>", step: 10 }]
                    Element.MyButton {
                        objectName: parent.cursorName + "Step" + modelData.step
                        width: 70
                        height: page.rowHeight
                        text: modelData.text
                        onClicked: WaveControl[parent.cursorName] = modelData.step
                    }
                }
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("Linkage")
            }
            Element.MySwitch {
                objectName: "linkageSwitch"
                height: page.rowHeight
                checked: WaveControl.linkageSwitch
                onToggled: WaveControl.linkageSwitch = checked
            }
        }
    }
}
