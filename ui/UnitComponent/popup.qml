import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// "Registration unit": the wireless units the last search found; "Add"
// registers one (the hub hands model and serial to the registration). An
// empty search says so; "Close" (or Esc, or a touch outside) closes it.
Popup {
    id: popup
    objectName: "registrationPopup"

    readonly property int rowHeight: 40
    readonly property var columnWidths: [200, 200, 110]

    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: 580
    height: 440
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        radius: 6
        color: "#D8E1E4"
        border.color: "#216d8c"
    }

    Column {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        Text {
            text: qsTr("Registration unit")
            color: "#001F3D"
            font.family: root.font
            font.pointSize: 12
        }

        Row {
            spacing: 2
            Element.MyLabel {
                width: popup.columnWidths[0]
                height: popup.rowHeight
                txt: qsTr("Model")
            }
            Element.MyLabel {
                width: popup.columnWidths[1]
                height: popup.rowHeight
                txt: qsTr("Serial NO.")
            }
        }

        ListView {
            id: list
            objectName: "registrationList"
            width: parent.width
            height: 260

            Text {
                objectName: "registrationEmpty"
                anchors.centerIn: parent
                visible: list.count === 0
                text: qsTr("No wireless unit found.")
                color: "#001F3D"
                font.family: root.font
                font.pointSize: 11
            }
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: UnitControl.allListData

            delegate: Row {
                id: entryRow
                readonly property var entry: modelData
                objectName: "registrationRow_" + index
                spacing: 2

                Repeater {
                    model: ["model", "serial"]
                    Rectangle {
                        width: popup.columnWidths[index]
                        height: popup.rowHeight
                        color: "#F4F7F8"
                        Text {
                            anchors.fill: parent
                            text: String(entryRow.entry[modelData])
                            color: "#001F3D"
                            font.family: root.font
                            font.pointSize: 10
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                    }
                }
                Element.MyButton {
                    objectName: "addButton_" + index
                    width: popup.columnWidths[2]
                    height: popup.rowHeight
                    text: qsTr("Add")
                    onClicked: UnitControl.addRemote = entryRow.entry.model + "-" + entryRow.entry.serial
                }
            }
        }

        Element.MyButton {
            objectName: "registrationClose"
            anchors.right: parent.right
            width: 110
            height: popup.rowHeight
            text: qsTr("Close")
            onClicked: popup.close()
        }
    }
}
