import QtQuick 2.12
import QtQuick.Controls 2.12
import "../ChannelComponent" as Channel

// The arithmetic keyboard of the calculation pages ("Four Arithmetic"): the
// four-arithmetic formula of the wave channel OperationControl names,
//   [(k1*ch1) op1 (k2*ch2) op2 (k3*ch3) op3 (k4*ch4)] op4 k5,
// edited as 13 tokens (k1, ch1, op1, ..., k4, ch4, op4, k5). It works on
// root.fourinput and root.fourkeyArray; "OK" hands the tokens and the
// formula text to the operation control.
Popup {
    id: fourMath
    objectName: "fourMath"

    // The operation screens' control; a window without it (a test of the
    // shared widgets) still shows the keyboard.
    readonly property var operations: typeof OperationControl === "undefined" ? null : OperationControl
    readonly property var operators: ["+", "-", "*", "/"]
    readonly property var defaultTokens: [1, "", "+", 1, "", "+", 1, "", "+", 1, "", "+", 0]
    // The channels a term may use ("" for none).
    readonly property var channels: {
        var list = operations ? operations.configFourOperArgs.allChName : undefined
        return [""].concat(list === undefined ? [] : list)
    }
    readonly property int rowHeight: 26

    // ---- the saved formulas ----
    // The formula list of the screen settings ("keyAllSaveData"), kept by
    // the main screen's control: equal entries once, at most 30, the oldest
    // dropped. Each entry is one object {formula text: tokens}.
    readonly property var savedFormulas: ScreenControl.keyAllSaveData

    function storeFormula(entry) {
        ScreenControl.keySaveData = entry
    }

    function dropFormula(name) {
        ScreenControl.delKeySaveData = name
    }

    // ---- the formula being edited ----
    function tokens() {
        return root.fourkeyArray && root.fourkeyArray.length === 13 ? root.fourkeyArray
                                                                    : defaultTokens
    }

    function setToken(i, value) {
        var list = tokens().slice()
        list[i] = value
        root.fourkeyArray = list
    }

    function formulaText(list) {
        var text = "["
        for (var i = 0; i < 4; ++i) {
            text += "(" + list[3 * i] + "*" + list[3 * i + 1] + ")"
            if (i < 3)
                text += list[3 * i + 2]
        }
        return text + "]" + list[11] + list[12]
    }

    function load() {
        var list = operations ? operations.configFourOperArgs.formulaArray : undefined
        root.fourkeyArray = list && list.length === 13 ? list.slice() : defaultTokens.slice()
    }

    function accept() {
        if (operations) {
            var chName = operations.chNameOfFourOper
            var list = tokens().slice()
            root.waveformchange(chName, "FormulaArray", list)
            root.waveformchange(chName, "Formula", formulaText(list))
            operations.pageField = "Formula"
        }
        closeKeyboard()
    }

    function closeKeyboard() {
        root.fourinput = null
        root.isshowfourkey = false
    }

    function enterNumber(i, inputVal) {
        var v = root.verification(inputVal, false, true, "", "", "", "", true)
        if (v !== "")
            setToken(i, Number(v))
    }

    width: 400
    height: 270
    modal: true
    closePolicy: Popup.NoAutoClose

    onVisibleChanged: {
        if (visible)
            load()
    }

    background: Rectangle {
        radius: 5
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#031F3B" }
            GradientStop { position: 1.0; color: "#0A4684" }
        }
    }

    contentItem: Item {
        Text {
            id: title
            anchors.horizontalCenter: parent.horizontalCenter
            y: 0
            text: qsTr("Four Arithmetic")
            color: "#ffffff"
            font.family: root.font
            font.pointSize: 12
        }

        Column {
            id: terms
            anchors.top: title.bottom
            anchors.topMargin: 6
            x: 4
            spacing: 4

            Repeater {
                model: 4
                Row {
                    id: term
                    readonly property int number: index
                    spacing: 4
                    MyTextInput {
                        objectName: "k" + (term.number + 1)
                        width: 70
                        height: fourMath.rowHeight
                        controltext: String(fourMath.tokens()[3 * term.number])
                        onTextValChange: fourMath.enterNumber(3 * term.number, inputVal)
                    }
                    Text {
                        height: fourMath.rowHeight
                        verticalAlignment: Text.AlignVCenter
                        text: "*"
                        color: "#ffffff"
                    }
                    Channel.ChannelChoice {
                        objectName: "ch" + (term.number + 1)
                        width: 130
                        height: fourMath.rowHeight
                        choices: fourMath.channels
                        value: fourMath.tokens()[3 * term.number + 1]
                        onChosen: fourMath.setToken(3 * term.number + 1, text)
                    }
                    Channel.ChannelChoice {
                        objectName: "op" + (term.number + 1)
                        width: 70
                        height: fourMath.rowHeight
                        choices: fourMath.operators
                        value: fourMath.tokens()[3 * term.number + 2]
                        onChosen: fourMath.setToken(3 * term.number + 2, text)
                    }
                }
            }
            Row {
                spacing: 4
                Text {
                    height: fourMath.rowHeight
                    verticalAlignment: Text.AlignVCenter
                    text: "k5"
                    color: "#ffffff"
                    font.family: root.font
                }
                MyTextInput {
                    objectName: "k5"
                    width: 70
                    height: fourMath.rowHeight
                    controltext: String(fourMath.tokens()[12])
                    onTextValChange: fourMath.enterNumber(12, inputVal)
                }
                MyButton {
                    objectName: "saveButton"
                    width: 120
                    height: fourMath.rowHeight
                    text: qsTr("Formula Save")
                    onClicked: savePopup.open()
                }
            }
        }

        Text {
            objectName: "formulaText"
            anchors.top: terms.bottom
            anchors.topMargin: 4
            width: parent.width
            elide: Text.ElideRight
            text: fourMath.formulaText(fourMath.tokens())
            color: "#ffffff"
            font.family: root.font
            font.pointSize: 9
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            spacing: 20

            MyButton {
                objectName: "okButton"
                width: 90
                height: 30
                text: qsTr("OK")
                onClicked: fourMath.accept()
            }
            MyButton {
                objectName: "cancelButton"
                width: 90
                height: 30
                text: qsTr("Cancel")
                onClicked: fourMath.closeKeyboard()
            }
        }
    }

    // "Formula Save": the saved formulas; one is taken by touching it.
    Popup {
        id: savePopup
        objectName: "savePopup"
        width: 380
        height: 240
        x: 0
        y: 10
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        background: Rectangle {
            radius: 5
            color: "#D8E1E4"
            border.color: "#216d8c"
        }

        contentItem: Item {
            Text {
                id: saveTitle
                text: qsTr("Formula Save")
                color: "#001F3D"
                font.family: root.font
                font.pointSize: 11
            }
            ListView {
                id: savedList
                objectName: "savedList"
                anchors {
                    top: saveTitle.bottom
                    topMargin: 6
                    left: parent.left
                    right: parent.right
                    bottom: saveButtons.top
                    bottomMargin: 6
                }
                clip: true
                spacing: 4
                model: fourMath.savedFormulas
                delegate: Row {
                    readonly property string name: Object.keys(modelData)[0]
                    spacing: 4
                    MyButton {
                        objectName: "saved_" + index
                        width: savedList.width - 70
                        height: 26
                        text: parent.name
                        onClicked: {
                            root.fourkeyArray = modelData[parent.name].slice()
                            savePopup.close()
                        }
                    }
                    MyButton {
                        objectName: "delete_" + index
                        width: 60
                        height: 26
                        text: qsTr("Delete")
                        onClicked: fourMath.dropFormula(parent.name)
                    }
                }
            }
            Row {
                id: saveButtons
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                spacing: 10
                MyButton {
                    objectName: "addButton"
                    width: 90
                    height: 28
                    text: qsTr("Add")
                    onClicked: {
                        var entry = {}
                        entry[fourMath.formulaText(fourMath.tokens())] = fourMath.tokens().slice()
                        fourMath.storeFormula(entry)
                    }
                }
                MyButton {
                    width: 90
                    height: 28
                    text: qsTr("Cancel")
                    onClicked: savePopup.close()
                }
            }
        }
    }

    // The virtual keyboard's Enter gives the focus back to the page that
    // opened it; while this keyboard is up that is this keyboard.
    Connections {
        target: root
        onSigRecoverFocus: {
            if (fourMath.visible)
                fourMath.forceActiveFocus()
        }
    }
}
