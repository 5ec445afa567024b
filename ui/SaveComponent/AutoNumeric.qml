import QtQuick 2.12
import "../Component" as Element

// The numeric results written when a run stops.
Column {
    spacing: 10
    Element.MyLabel {
        width: 220
        height: 36
        isSubtag: true
        txt: qsTr("Numerical Calc Results")
    }
    SaveRow {
        label: qsTr("Auto Save")
        Element.MySwitch {
            objectName: "autoNumericSwitch"
            height: 36
            checked: SaveControl.autoIsSaveCalcRes
            onToggled: SaveControl.autoIsSaveCalcRes = checked
        }
    }
}
