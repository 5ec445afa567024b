import QtQuick 2.12
import "../Component" as Element

// Where the auto save writes and how it names its files.
Column {
    id: section
    spacing: 10

    signal leaveRequested(string url)

    SaveRow {
        label: qsTr("Path")
        Element.MyTextInput {
            objectName: "autoPathText"
            width: 300
            height: 36
            controlreadOnly: true
            isshowkeyboard: false
            controltext: SaveControl.autoSavePath
        }
        Element.MyButton {
            objectName: "autoSelect"
            // The run writes into the folder it started with.
            readonly property bool runLocked: true
            enabled: !root.isbegins
            height: 36
            text: qsTr("Select")
            onClicked: {
                root.operatorFileObj = "AutoSave"
                section.leaveRequested("qrc:/ui/FileComponent/File.qml")
            }
        }
    }
    // The run names its file when it starts.
    SaveRow {
        runLocked: true
        label: qsTr("Auto Name")
        Element.MyRadioButton {
            objectName: "autoNameDate"
            height: 36
            text: qsTr("Date")
            checked: SaveControl.autoFileNameType === 0
            onToggled: SaveControl.autoFileNameType = 0
        }
        Element.MyRadioButton {
            objectName: "autoNameNumbering"
            height: 36
            text: qsTr("Numbering")
            checked: SaveControl.autoFileNameType === 1
            onToggled: SaveControl.autoFileNameType = 1
        }
        Element.MyRadioButton {
            objectName: "autoNameCustom"
            height: 36
            text: qsTr("File Name")
            checked: SaveControl.autoFileNameType === 2
            onToggled: SaveControl.autoFileNameType = 2
        }
        Element.MyTextInput {
            objectName: "autoNameInput"
            width: 160
            height: 36
            maxLen: 32
            controltext: SaveControl.autoCustomName
            // A refused name leaves the stored one; the field shows it again.
            onTextValChange: {
                SaveControl.autoCustomName = inputVal
                controltext = Qt.binding(function() { return SaveControl.autoCustomName })
            }
        }
    }
}
