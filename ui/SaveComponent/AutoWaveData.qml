import QtQuick 2.12
import "../Component" as Element

// The auto save of the recorded waveform: format, decimation and the
// division of long runs into files.
Column {
    id: section
    spacing: 10

    function number(inputVal, max, min) {
        var v = root.verification(inputVal, true, false, max, min, "", "", true)
        return v === "" ? -1 : parseInt(v)
    }

    Element.MyLabel {
        width: 220
        height: 36
        isSubtag: true
        txt: qsTr("Wave Data")
    }
    // Whether the run saves, in which format, how thinned out and divided
    // is decided when it starts: all stay while it runs.
    SaveRow {
        runLocked: true
        label: qsTr("Auto Save")
        Element.MySwitch {
            objectName: "autoWaveSwitch"
            height: 36
            checked: SaveControl.autoIsSave
            onToggled: SaveControl.autoIsSave = checked
        }
    }
    SaveRow {
        runLocked: true
        label: qsTr("Format")
        Element.MyRadioButton {
            objectName: "autoBinary"
            height: 36
            text: qsTr("Binary")
            checked: SaveControl.autoFileSaveType === 0
            onToggled: SaveControl.autoFileSaveType = 0
        }
        Element.MyRadioButton {
            objectName: "autoAscii"
            height: 36
            text: qsTr("ASCII")
            checked: SaveControl.autoFileSaveType === 1
            onToggled: SaveControl.autoFileSaveType = 1
        }
    }
    SaveRow {
        runLocked: true
        label: qsTr("Decimation")
        Element.MySwitch {
            objectName: "autoDecimationSwitch"
            height: 36
            checked: SaveControl.autoDecimation
            onToggled: SaveControl.autoDecimation = checked
        }
    }
    SaveRow {
        runLocked: true
        label: qsTr("Decimation Factor")
        Element.MyTextInput {
            objectName: "autoFactorInput"
            width: 120
            height: 36
            controltext: SaveControl.autoDecimationFactor
            onTextValChange: {
                var v = section.number(inputVal, 10000, 1)
                if (v > 0)
                    SaveControl.autoDecimationFactor = v
            }
        }
    }
    SaveRow {
        runLocked: true
        label: qsTr("File Divide")
        Element.MySwitch {
            objectName: "autoDivideSwitch"
            height: 36
            checked: SaveControl.autoIsDivide
            onToggled: SaveControl.autoIsDivide = checked
        }
    }
    SaveRow {
        runLocked: true
        label: qsTr("Divide Time")
        enabled: SaveControl.autoIsDivide && !root.isbegins
        Repeater {
            model: [
                { name: "autoDivideDay", label: QT_TR_NOOP("Day"), max: 99999 },
                { name: "autoDivideHour", label: QT_TR_NOOP("Hour"), max: 23 },
                { name: "autoDivideMin", label: QT_TR_NOOP("Min"), max: 59 }
            ]
            Row {
                spacing: 6
                Element.MyTextInput {
                    objectName: modelData.name
                    width: 90
                    height: 36
                    controltext: SaveControl[modelData.name]
                    onTextValChange: {
                        var v = section.number(inputVal, modelData.max, 0)
                        if (v >= 0)
                            SaveControl[modelData.name] = v
                    }
                }
                Text {
                    height: 36
                    verticalAlignment: Text.AlignVCenter
                    text: qsTr(modelData.label)
                    color: "#1E3543"
                    font.family: root.font
                    font.pointSize: 10
                }
            }
        }
    }
}
