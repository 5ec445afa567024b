import QtQuick 2.12
import "../Component" as Element

// The external terminal's start/stop inputs, trigger input and trigger
// output. The trigger input's start and stop follow the trigger timing.
Column {
    objectName: "externalInputPage"
    spacing: 8

    Repeater {
        model: [1, 2]
        SetupRow {
            id: inputRow
            readonly property string name: "extInput" + modelData
            caption: qsTr("External Input %1").arg(modelData)
            Element.MyComobox {
                objectName: inputRow.name
                width: 160
                height: 40
                model: [QT_TR_NOOP("Start"), QT_TR_NOOP("Stop"), QT_TR_NOOP("Start/Stop")]
                currentIndex: SystemExternal[inputRow.name]
                onActivated: SystemExternal[inputRow.name] = index
            }
            Repeater {
                model: ["Start", "Stop", "Start2", "Stop2"]
                Element.MySwitch {
                    objectName: inputRow.name + modelData
                    checked: SystemExternal[inputRow.name + modelData] !== 0
                    onToggled: SystemExternal[inputRow.name + modelData] = checked ? 1 : 0
                }
            }
        }
    }
    SetupRow {
        caption: qsTr("External Input 3")
        Element.MyLabel {
            width: 140
            height: 40
            txt: qsTr("Trigger Input")
        }
        Element.MySwitch {
            objectName: "extInput3Trigger"
            checked: SystemExternal.extInput3Trigger !== 0
            onToggled: SystemExternal.extInput3Trigger = checked ? 1 : 0
        }
        Element.MySwitch {
            objectName: "extInput3TriStart"
            visible: TriggerControl.trigTiming !== 1
            checked: SystemExternal.extInput3TriStart !== 0
            onToggled: SystemExternal.extInput3TriStart = checked ? 1 : 0
        }
        Element.MySwitch {
            objectName: "extInput3TriStop"
            visible: TriggerControl.trigTiming !== 0
            checked: SystemExternal.extInput3TriStop !== 0
            onToggled: SystemExternal.extInput3TriStop = checked ? 1 : 0
        }
    }
    SetupRow {
        caption: qsTr("External Output")
        Element.MyLabel {
            width: 140
            height: 40
            txt: qsTr("Trigger Output")
        }
        Element.MySwitch {
            objectName: "extOuputTrigger"
            checked: SystemExternal.extOuputTrigger !== 0
            onToggled: SystemExternal.extOuputTrigger = checked ? 1 : 0
        }
    }
}
