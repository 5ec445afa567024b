import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The conditions of the chosen channel: the start condition, the stop
// condition or both, as the trigger timing uses them.
Flickable {
    id: setting
    objectName: "triggerSetting"

    contentHeight: content.height + 20
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: Element.MyScrollBar {}

    // Changes one key of the channel's settings; the control applies the
    // whole object and stores it in the unit's file.
    function change(key, value) {
        var data = JSON.parse(JSON.stringify(TriggerControl.setupData))
        data[key] = value
        TriggerControl.setupData = data
    }

    Column {
        id: content
        x: 10
        y: 10
        spacing: 14

        Text {
            text: qsTr("Channel") + " " + TriggerControl.setupChName
            color: "#001F3D"
            font.family: root.font
            font.pointSize: 12
        }

        SettingStart {
            visible: TriggerControl.trigTiming !== 1
        }

        SettingStop {
            visible: TriggerControl.trigTiming !== 0
        }
    }
}
