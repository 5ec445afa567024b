import QtQuick 2.12
import QIconImage 1.0
import "../Component" as Element

// The rows of the folder shown. A tap makes a row current, a double tap
// opens a folder; a row being renamed shows a text field in place of its
// name, and the keyboard's new name renames the entry.
ListView {
    id: table

    property var columnWidths: [60, 200, 100, 100, 200]
    // The row whose name is being edited, -1 when none.
    property int editingRow: -1
    // A rename asked for before the new row was shown.
    property bool renamePending: false

    function renameRow(row) {
        if (row < 0 || row >= FileTableModel.length)
            return
        currentIndex = row
        positionViewAtIndex(row, ListView.Contain)
        editingRow = row
    }

    // The model put a new folder on top; its name is edited at once.
    function renameFirstRow() {
        if (FileTableModel.length > 0)
            renameRow(0)
        else
            renamePending = true
    }

    function finishRename(row, oldName, newName, type) {
        editingRow = -1
        if (newName !== "" && newName !== oldName)
            root.renamefile(oldName, newName, type)
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: FileTableModel
    currentIndex: 0

    Connections {
        target: FileTableModel
        // The list is new: start at its top and end any edit of a row that
        // is gone.
        onDataChanged: {
            table.editingRow = -1
            table.currentIndex = FileTableModel.length > 0 ? 0 : -1
            if (table.renamePending) {
                table.renamePending = false
                table.renameFirstRow()
            }
        }
    }

    delegate: Rectangle {
        id: row

        readonly property bool isCurrent: ListView.isCurrentItem
        readonly property bool folder: type === "Folder" || type === "文件夹"
        readonly property string rowName: name
        readonly property string rowType: type
        // A row on its way out reads index -1, as "no row" does.
        readonly property bool editing: index >= 0 && table.editingRow === index

        // Named by the entry's full name, for the tests.
        objectName: "fileRow_" + (folder || type === "" ? name : name + "." + type)
        width: table.width
        height: 44
        color: isCurrent ? "#FC7E45" : (index % 2 ? "#D3DCE0" : "#F4F7F8")

        MouseArea {
            anchors.fill: parent
            onClicked: table.currentIndex = index
            onDoubleClicked: {
                table.currentIndex = index
                root.doubledirectory(row.rowName, row.rowType)
            }
        }

        Row {
            anchors.fill: parent

            Item {
                width: table.columnWidths[0]
                height: row.height
                Element.MyDirectory {
                    visible: row.folder
                    anchors.centerIn: parent
                    width: 36
                    height: 30
                }
                QIconImage {
                    visible: !row.folder
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    icon: ico
                }
            }
            Item {
                width: table.columnWidths[1]
                height: row.height
                Text {
                    visible: !row.editing
                    anchors.fill: parent
                    leftPadding: 6
                    text: row.rowName
                    elide: Text.ElideRight
                    font.family: root.font
                    font.pointSize: 10
                    verticalAlignment: Text.AlignVCenter
                }
                Loader {
                    anchors.fill: parent
                    anchors.margins: 4
                    active: row.editing
                    sourceComponent: Element.MyTextInput {
                        objectName: "renameField"
                        controltext: row.rowName
                        maxLen: 64
                        Component.onCompleted: requestKeyboard()
                        onTextValChange: table.finishRename(index, row.rowName, inputVal,
                                                            row.rowType)
                    }
                }
            }
            Repeater {
                model: [size, type, date]
                Text {
                    width: table.columnWidths[index + 2]
                    height: row.height
                    text: modelData
                    elide: Text.ElideRight
                    font.family: root.font
                    font.pointSize: 10
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
