import QtQuick 2.12

// The key test: the front panel's keys and the two rotary encoders; a key
// turns orange once it was pressed in key-test mode.
Rectangle {
    id: panel

    readonly property color idleColor: "#5d97af"
    readonly property color pressedColor: "#f37132"
    // Each key with the key-test property that marks it.
    readonly property var keys: [
        { "name": "keyWave", "caption": qsTr("WAVE") },
        { "name": "keySet", "caption": qsTr("SET") },
        { "name": "keyPower", "caption": qsTr("POWER") },
        { "name": "keyFile", "caption": qsTr("FILE") },
        { "name": "keyEsc", "caption": qsTr("ESC") },
        { "name": "keySelect", "caption": qsTr("SELECT") },
        { "name": "keyUpShift", "caption": qsTr("UP") },
        { "name": "keyLeftShift", "caption": qsTr("LEFT") },
        { "name": "keyEnterShift", "caption": qsTr("ENTER") },
        { "name": "keyRightShift", "caption": qsTr("RIGHT") },
        { "name": "keyDownShift", "caption": qsTr("DOWN") },
        { "name": "keyMonitor", "caption": qsTr("MONITOR") },
        { "name": "keyQuick", "caption": qsTr("QUICK SET") },
        { "name": "keySave", "caption": qsTr("SAVE") },
        { "name": "keyStop", "caption": qsTr("STOP") },
        { "name": "keyStart", "caption": qsTr("START") },
        { "name": "keyUnitSub", "caption": "-" },
        { "name": "keyUnitAdd", "caption": "+" },
        { "name": "keyChSub", "caption": "-" },
        { "name": "keyChAdd", "caption": "+" },
        { "name": "keyLeftLeft", "caption": "«" },
        { "name": "keyLeft", "caption": "‹" },
        { "name": "keyRight", "caption": "›" },
        { "name": "keyRightRight", "caption": "»" }
    ]

    color: "#E3E9EC"
    radius: 5

    Text {
        id: title
        x: 20
        y: 10
        text: qsTr("Key Test")
        font.family: root.font
        font.pointSize: 14
        color: "#1E3543"
    }

    Grid {
        anchors {
            top: title.bottom
            left: parent.left
            margins: 20
        }
        columns: 6
        spacing: 16

        Repeater {
            model: panel.keys
            Rectangle {
                objectName: modelData.name
                width: 110
                height: 48
                radius: 5
                color: SystemSetupControl[modelData.name] ? panel.pressedColor : panel.idleColor
                Text {
                    anchors.centerIn: parent
                    text: modelData.caption
                    color: "white"
                    font.family: root.font
                    font.pointSize: 10
                }
            }
        }
    }
}
