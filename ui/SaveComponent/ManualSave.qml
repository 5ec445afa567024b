import QtQuick 2.12
import "../Component" as Element

// The manual save: where, what and which part of the record, and the
// "Save" button.
Column {
    id: section
    spacing: 10

    signal leaveRequested(string url)

    SaveRow {
        label: qsTr("Path")
        Element.MyTextInput {
            objectName: "manualPathText"
            width: 300
            height: 36
            controlreadOnly: true
            isshowkeyboard: false
            controltext: SaveControl.manualSavePath
        }
        Element.MyButton {
            objectName: "manualSelect"
            height: 36
            text: qsTr("Select")
            onClicked: {
                root.operatorFileObj = "ManualSave"
                section.leaveRequested("qrc:/ui/FileComponent/File.qml")
            }
        }
    }
    SaveRow {
        label: qsTr("Save Key Setting")
        Element.MyRadioButton {
            objectName: "keySelectSave"
            height: 36
            text: qsTr("Select & Save")
            checked: SaveControl.manualSaveKeySet === 0
            onToggled: SaveControl.manualSaveKeySet = 0
        }
        Element.MyRadioButton {
            objectName: "keyQuickSave"
            height: 36
            text: qsTr("Quick Save")
            checked: SaveControl.manualSaveKeySet === 1
            onToggled: SaveControl.manualSaveKeySet = 1
        }
    }
    SaveRow {
        label: qsTr("Save Type")
        Element.MyComobox {
            objectName: "manualTypeBox"
            width: 260
            height: 36
            model: [qsTr("Waveform"), qsTr("Image"), qsTr("Numerical Calc Results")]
            currentIndex: SaveControl.manualSaveType
            onActivated: SaveControl.manualSaveType = index
        }
    }
    SaveRow {
        label: qsTr("Format")
        Element.MyRadioButton {
            objectName: "manualBinary"
            height: 36
            text: qsTr("Binary")
            checked: SaveControl.manualFileSaveType === 0
            onToggled: SaveControl.manualFileSaveType = 0
        }
        Element.MyRadioButton {
            objectName: "manualAscii"
            height: 36
            text: qsTr("ASCII")
            checked: SaveControl.manualFileSaveType === 1
            onToggled: SaveControl.manualFileSaveType = 1
        }
    }
    SaveRow {
        label: qsTr("Range")
        Element.MyComobox {
            objectName: "manualRangeBox"
            width: 260
            height: 36
            model: [qsTr("All"), qsTr("A-B"), qsTr("Start-A"), qsTr("Start-B"), qsTr("A-End"),
                qsTr("B-End")]
            currentIndex: SaveControl.manualSaveWaveRange
            onActivated: SaveControl.manualSaveWaveRange = index
        }
    }
    SaveRow {
        label: qsTr("Decimation")
        Element.MySwitch {
            objectName: "manualDecimationSwitch"
            height: 36
            checked: SaveControl.manualDecimation
            onToggled: SaveControl.manualDecimation = checked
        }
    }
    SaveRow {
        label: qsTr("Decimation Factor")
        Element.MyTextInput {
            objectName: "manualFactorInput"
            width: 120
            height: 36
            controltext: SaveControl.manualDecimationFactor
            onTextValChange: {
                var v = root.verification(inputVal, true, false, 10000, 1, "", "", true)
                if (v !== "" && parseInt(v) > 0)
                    SaveControl.manualDecimationFactor = parseInt(v)
            }
        }
    }
    Element.MyButton {
        objectName: "manualSaveButton"
        // A run's samples can be saved once it has ended: the button shows
        // disabled meanwhile, and a touch says why.
        readonly property bool runLocked: true
        enabled: !root.isbegins
        height: 40
        width: 160
        text: qsTr("Save")
        onClicked: root.savemanual()
    }
}
