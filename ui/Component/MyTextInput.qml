import QtQuick 2.12

// The framed text field of the pages. Touching it opens the on-screen
// keyboard (or hands the field to the arithmetic keyboard while that is
// open); the keyboard hands the new value back through textValChange.
Rectangle {
    id: control

    property bool ispath: false
    property bool isshowkeyboard: true
    property bool isEdit: false
    property color controlcolor: "#031F3B"
    property string unit: ""
    property bool keyboardRequested: false

    property alias txtcolor: field.color
    property alias controltext: field.text
    property alias controlreadOnly: field.readOnly
    property alias controlfocus: field.focus
    property alias maxLen: field.maximumLength
    property alias textValidator: field.validator
    property alias cursorPos: field.cursorPosition
    property alias horizontalAlignment: field.horizontalAlignment
    // TextInput.Password shows a password as dots.
    property alias echoMode: field.echoMode

    signal changefocus()
    signal textValChange(string inputVal)

    radius: 4
    border.color: "#6796a8"
    color: field.readOnly ? (isEdit ? "#888889" : "#75acc1") : controlcolor
    clip: true

    function requestKeyboard() {
        keyboardRequested = true
        field.forceActiveFocus()
        if (root.isshowfourkey) {
            if (fourMathKeyboardroot.visible)
                fourMathKeyboardroot.forceActiveFocus()
        } else if (virtualKeyboardroot.visible) {
            virtualKeyboardroot.forceActiveFocus()
        }
    }

    function focusWithoutKeyboard() {
        keyboardRequested = false
        field.forceActiveFocus()
    }

    function gainedFocus() {
        changefocus()
        if (keyboardRequested && isshowkeyboard && !field.readOnly) {
            root.inputunit = unit === "" ? null : unit
            root.inputId = field
            root.inputText = field.text
            root.inputText2 = field.text
            root.showkeyboard = true
            keyboardRequested = false
        } else if (root.isshowfourkey && !root.fourinput) {
            root.fourinput = field
        }
    }

    TextInput {
        id: field

        // The value the keyboard handed back last.
        property string preInputVal: ""
        // Emitted by the keyboards when they close, with the new value.
        signal textInputValChange(string inputVal)

        anchors.fill: parent
        leftPadding: 5
        verticalAlignment: TextInput.AlignVCenter
        color: "white"
        font.family: root.font
        font.pointSize: 10
        maximumLength: 31
        clip: true

        onActiveFocusChanged: {
            if (activeFocus)
                control.gainedFocus()
        }
        onTextInputValChange: {
            preInputVal = inputVal
            control.textValChange(inputVal)
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: control.requestKeyboard()
    }
}
