import QtQuick 2.12
import "../Component" as Element

// The external terminal's two voltage inputs.
Column {
    objectName: "externalPage"
    spacing: 8

    Repeater {
        model: [{ "caption": QT_TR_NOOP("Voltage Input 1"), "name": "voltage1Input" },
            { "caption": QT_TR_NOOP("Voltage Input 2"), "name": "voltage2Input" }]
        SetupRow {
            caption: qsTr(modelData.caption)
            Element.MyTextInput {
                objectName: modelData.name
                width: 200
                height: 40
                controltext: String(SystemExternal[modelData.name])
                onTextValChange: {
                    var v = parseInt(inputVal, 10)
                    if (!isNaN(v))
                        SystemExternal[modelData.name] = v
                }
            }
        }
    }
}
