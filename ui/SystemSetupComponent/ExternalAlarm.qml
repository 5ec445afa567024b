import QtQuick 2.12
import "../Component" as Element

// The external terminal's eight alarm outputs: "Low" 0, "High" 1.
Column {
    objectName: "externalAlarmPage"
    spacing: 8

    Repeater {
        model: 8
        SetupRow {
            id: alarmRow
            readonly property string name: "alarm" + (index + 1) + "Output"
            caption: qsTr("Alarm Output %1").arg(index + 1)
            Element.MyComobox {
                objectName: alarmRow.name
                width: 200
                height: 40
                model: [QT_TR_NOOP("Low"), QT_TR_NOOP("High")]
                currentIndex: SystemExternal[alarmRow.name]
                onActivated: SystemExternal[alarmRow.name] = index
            }
        }
    }
}
