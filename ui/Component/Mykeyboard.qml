import QtQuick 2.12
import QtQuick.Controls 2.12

// The on-screen keyboard. It edits a copy of the touched input's text in its
// own box (root.inputText) and hands the result back to that input when it
// hides; cancelled (its close key or the panel's Esc) it hands back nothing
// and the input keeps its value. Front-panel arrows move over the keys,
// Enter presses the current key.
Popup {
    id: keyboard

    property bool isUpper: false
    property bool isSymbol: false
    property int keyWidth: 48
    property int keyHeight: 40
    property int interval: 8

    readonly property var symbol: ["(", ")", "[", "]", "{", "}", "<", ">", "~", "!",
        "@", "#", "$", "%", "^", "&", "\\", "|", "'"]
    readonly property var symbol2: ["\"", ":", ";", "?", "_", "=", ","]
    readonly property var letter1_lower: ["q", "w", "e", "r", "t", "y", "u", "i", "o", "p",
        "a", "s", "d", "f", "g", "h", "j", "k", "l"]
    readonly property var letter1_upper: ["Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P",
        "A", "S", "D", "F", "G", "H", "J", "K", "L"]
    readonly property var letter2_lower: ["z", "x", "c", "v", "b", "n", "m"]
    readonly property var letter2_upper: ["Z", "X", "C", "V", "B", "N", "M"]
    readonly property var digit: ["7", "8", "9", "4", "5", "6", "1", "2", "3"]
    readonly property var operator: ["/", "*", "-", "+"]

    // The four rows of 14 cells; a name repeated in neighbouring cells is one
    // wide key.
    readonly property var line1_lower: letter1_lower.slice(0, 10).concat(
        [digit[0], digit[1], digit[2], operator[0]])
    readonly property var line2_lower: letter1_lower.slice(10).concat(
        ["backspace", digit[3], digit[4], digit[5], operator[1]])
    readonly property var line3_lower: ["isUpper"].concat(letter2_lower).concat(
        ["Enter", "Enter", digit[6], digit[7], digit[8], operator[2]])
    readonly property var line1_upper: letter1_upper.slice(0, 10).concat(
        [digit[0], digit[1], digit[2], operator[0]])
    readonly property var line2_upper: letter1_upper.slice(10).concat(
        ["backspace", digit[3], digit[4], digit[5], operator[1]])
    readonly property var line3_upper: ["isUpper"].concat(letter2_upper).concat(
        ["Enter", "Enter", digit[6], digit[7], digit[8], operator[2]])
    readonly property var line1_symbol: symbol.slice(0, 10).concat(
        [digit[0], digit[1], digit[2], operator[0]])
    readonly property var line2_symbol: symbol.slice(10).concat(
        ["backspace", digit[3], digit[4], digit[5], operator[1]])
    readonly property var line3_symbol: ["isUpper"].concat(symbol2).concat(
        ["Enter", "Enter", digit[6], digit[7], digit[8], operator[2]])
    readonly property var line4: ["space", "space", "space", "space", "space", "space",
        "symbol", "clear", "clear", "clear", "0", "0", ".", "+"]

    // Front-panel position: row 1 to 4 and cell 0 to 13 of that row.
    property int currentRow: 1
    property int currentIndex: 0
    property string currentKey: line1_lower[0]
    // Enter is held on the current key.
    property bool keyDown: false
    // Closed without handing the edited text back.
    property bool cancelled: false

    readonly property int inputBoxHeight: 40
    readonly property int maxTextLength: 64

    width: 14 * keyWidth + 13 * interval + 100
    height: 4 * keyHeight + inputBoxHeight + 110
    padding: 0
    modal: true
    closePolicy: Popup.NoAutoClose

    function rowTable(row) {
        if (row === 4)
            return line4
        var set = isSymbol ? "symbol" : (isUpper ? "upper" : "lower")
        return keyboard["line" + row + "_" + set]
    }

    // The keys of a row: runs of equal names become one key.
    function rowKeys(table) {
        var keys = []
        for (var i = 0; i < table.length; ++i) {
            if (i > 0 && table[i] === table[i - 1])
                keys[keys.length - 1].span += 1
            else
                keys.push({ name: table[i], start: i, span: 1 })
        }
        return keys
    }

    function updateCurrentKey() {
        currentKey = rowTable(currentRow)[currentIndex]
    }

    function moveRight() {
        var table = rowTable(currentRow)
        var end = currentIndex
        while (end < table.length - 1 && table[end + 1] === table[currentIndex])
            ++end
        if (end < table.length - 1)
            currentIndex = end + 1
        updateCurrentKey()
    }

    function moveLeft() {
        var table = rowTable(currentRow)
        var start = currentIndex
        while (start > 0 && table[start - 1] === table[currentIndex])
            --start
        if (start > 0) {
            var index = start - 1
            while (index > 0 && table[index - 1] === table[index])
                --index
            currentIndex = index
        }
        updateCurrentKey()
    }

    function insertText(text) {
        var position = input.cursorPosition
        input.text = input.text.slice(0, position) + text + input.text.slice(position)
        input.cursorPosition = Math.min(position + text.length, input.text.length)
    }

    function performKey(name) {
        if (name === "space") {
            insertText(" ")
        } else if (name === "backspace") {
            var position = input.cursorPosition
            if (position > 0) {
                input.text = input.text.slice(0, position - 1) + input.text.slice(position)
                input.cursorPosition = position - 1
            }
        } else if (name === "clear") {
            input.text = ""
        } else if (name === "isUpper") {
            isUpper = !isUpper
            updateCurrentKey()
        } else if (name === "symbol") {
            isSymbol = !isSymbol
            updateCurrentKey()
        } else if (name === "Enter") {
            root.virtuallyrename()
            root.sigRecoverFocus()
            root.showkeyboard = false
        } else {
            insertText(name)
        }
    }

    // Closes the keyboard; the input keeps the value it had.
    function cancel() {
        if (!root.showkeyboard)
            return
        cancelled = true
        root.sigRecoverFocus()
        root.showkeyboard = false
    }

    function touchKey(row, start, name) {
        currentRow = row
        currentIndex = start
        currentKey = name
        performKey(name)
    }

    // The value handed back: a number gets its unit again.
    function handBackValue() {
        var text = root.inputText
        if (text === "" || isNaN(Number(text)))
            return text
        return String(Number(text)) + (root.inputunit ? root.inputunit : "")
    }

    onAboutToShow: {
        isSymbol = false
        isUpper = false
        currentRow = 1
        currentIndex = 0
        currentKey = line1_lower[0]
        keyDown = false
        cancelled = false

        // A value with its unit is edited as the bare number.
        var text = root.inputText
        if (text !== "" && isNaN(Number(text))) {
            if (root.inputunit) {
                var rest = text.replace(root.inputunit, "")
                text = rest !== "" && !isNaN(Number(rest)) ? String(Number(rest)) : rest
            }
        } else if (text !== "") {
            text = String(Number(text))
        }
        input.text = text
        input.cursorPosition = input.text.length
    }
    onOpened: input.forceActiveFocus()
    onAboutToHide: {
        if (!cancelled && root.inputId && root.inputId.textInputValChange)
            root.inputId.textInputValChange(handBackValue())
        root.inputText = "输入框初始化"
        root.inputText2 = null
    }

    background: Rectangle {
        radius: 5
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#031F3B" }
            GradientStop { position: 1.0; color: "#0A4684" }
        }
    }

    contentItem: Item {
        Rectangle {
            id: inputFrame
            x: 50
            y: 25
            width: keyboard.width - 100
            height: keyboard.inputBoxHeight
            radius: 4
            color: "#ffffff"
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? "#f37132" : "#6796a8"

            TextInput {
                id: input
                anchors.fill: parent
                leftPadding: 10
                rightPadding: 10
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                color: "#1E3543"
                font.family: root.font
                font.pixelSize: 20

                onTextChanged: {
                    if (text.length > keyboard.maxTextLength) {
                        text = text.substring(0, keyboard.maxTextLength)
                        return
                    }
                    root.inputText = text
                }

                Keys.onPressed: {
                    if (event.key === Qt.Key_Down) {
                        keyArea.forceActiveFocus()
                        event.accepted = true
                    } else if (event.modifiers & Qt.ControlModifier) {
                        if (event.key === Qt.Key_Left) {
                            cursorPosition = Math.max(0, cursorPosition - 1)
                            event.accepted = true
                        } else if (event.key === Qt.Key_Right) {
                            cursorPosition = Math.min(text.length, cursorPosition + 1)
                            event.accepted = true
                        }
                    }
                }
            }
        }

        // The way out without typing anything in.
        Rectangle {
            objectName: "keyboardCancel"
            x: keyboard.width - 46
            y: inputFrame.y
            width: 40
            height: keyboard.inputBoxHeight
            radius: 4
            color: cancelTouch.pressed ? "#fd7b47" : "#a59c8d"

            Text {
                anchors.centerIn: parent
                text: "\u00D7"
                color: "#ffffff"
                font.family: root.font
                font.pixelSize: 26
            }
            MouseArea {
                id: cancelTouch
                anchors.fill: parent
                onClicked: keyboard.cancel()
            }
        }

        FocusScope {
            id: keyArea
            x: 50
            y: inputFrame.y + inputFrame.height + 30
            width: keyboard.width - 100
            height: 4 * keyboard.keyHeight + 3 * keyboard.interval

            Keys.onPressed: {
                switch (event.key) {
                case Qt.Key_Up:
                    if (keyboard.currentRow === 1) {
                        input.forceActiveFocus()
                    } else {
                        keyboard.currentRow -= 1
                        keyboard.updateCurrentKey()
                    }
                    break
                case Qt.Key_Down:
                    if (keyboard.currentRow < 4) {
                        keyboard.currentRow += 1
                        keyboard.updateCurrentKey()
                    }
                    break
                case Qt.Key_Left:
                    keyboard.moveLeft()
                    break
                case Qt.Key_Right:
                    keyboard.moveRight()
                    break
                case Qt.Key_Return:
                case Qt.Key_Enter:
                    if (!event.isAutoRepeat)
                        keyboard.keyDown = true
                    break
                default:
                    return
                }
                event.accepted = true
            }
            Keys.onReleased: {
                if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                    return
                event.accepted = true
                if (event.isAutoRepeat || !keyboard.keyDown)
                    return
                keyboard.keyDown = false
                keyboard.performKey(keyboard.currentKey)
            }

            Column {
                spacing: keyboard.interval

                Repeater {
                    model: 4

                    Row {
                        id: keyRow

                        readonly property int row: index + 1

                        spacing: keyboard.interval

                        Repeater {
                            model: keyboard.rowKeys(keyboard.rowTable(keyRow.row))

                            Rectangle {
                                id: key

                                readonly property bool current: keyboard.currentRow === keyRow.row
                                        && keyboard.currentIndex >= modelData.start
                                        && keyboard.currentIndex < modelData.start + modelData.span

                                width: modelData.span * keyboard.keyWidth
                                       + (modelData.span - 1) * keyboard.interval
                                height: keyboard.keyHeight
                                radius: 4
                                color: touch.pressed || (key.current && keyboard.keyDown)
                                       ? "#fd7b47" : "#a59c8d"
                                border.width: key.current ? 2 : 0
                                border.color: "#ffffff"

                                Text {
                                    visible: modelData.name !== "backspace"
                                             && modelData.name !== "symbol"
                                    anchors.centerIn: parent
                                    text: modelData.name === "isUpper" ? "Caps"
                                          : modelData.name === "clear" ? "Clear"
                                          : modelData.name === "space" ? ""
                                          : modelData.name
                                    color: "#ffffff"
                                    font.family: root.font
                                    font.pixelSize: modelData.name.length > 1 ? 16 : 20
                                }
                                Column {
                                    visible: modelData.name === "symbol"
                                    anchors.centerIn: parent
                                    Text {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: "^_^"
                                        color: "#ffffff"
                                        font.pixelSize: 12
                                    }
                                    Text {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: "Symbol"
                                        color: "#ffffff"
                                        font.family: root.font
                                        font.pixelSize: 11
                                    }
                                }
                                // Only the backspace key draws its sign. A canvas, not a shape: Qt
                                // 5.15's software renderer of shapes was seen to crash when the keys
                                // are made anew.
                                Loader {
                                    active: modelData.name === "backspace"
                                    anchors.centerIn: parent
                                    sourceComponent: Canvas {
                                        width: 28
                                        height: 18
                                        onPaint: {
                                            var ctx = getContext("2d")
                                            ctx.reset()
                                            ctx.strokeStyle = "#ffffff"
                                            ctx.lineWidth = 2
                                            ctx.beginPath()
                                            ctx.moveTo(9, 1)
                                            ctx.lineTo(27, 1)
                                            ctx.lineTo(27, 17)
                                            ctx.lineTo(9, 17)
                                            ctx.lineTo(1, 9)
                                            ctx.closePath()
                                            ctx.moveTo(13, 5)
                                            ctx.lineTo(21, 13)
                                            ctx.moveTo(21, 5)
                                            ctx.lineTo(13, 13)
                                            ctx.stroke()
                                        }
                                    }
                                }
                                MouseArea {
                                    id: touch
                                    anchors.fill: parent
                                    onClicked: keyboard.touchKey(keyRow.row, modelData.start,
                                                                 modelData.name)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
