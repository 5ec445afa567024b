import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.12

TestCase {
    id: test
    name: "Widgets"
    when: windowShown

    property var win: null
    property var page: null
    property var keyboard: null

    function findMainLoader(item) {
        for (var i = 0; i < item.children.length; ++i) {
            var child = item.children[i]
            if (child.source !== undefined
                    && String(child.source) === "qrc:/ui/MainComponent/main.qml")
                return child
            var found = findMainLoader(child)
            if (found)
                return found
        }
        return null
    }

    // The key of the keyboard that shows `label`.
    function keyItem(label) {
        var pending = [keyboard.contentItem]
        while (pending.length) {
            var item = pending.shift()
            if (item.text === label && item.visible && item.cursorPosition === undefined) {
                var key = item.parent
                while (key && key.border === undefined)
                    key = key.parent
                // Keys rebuilt by Caps or Symbol are placed at the next frame;
                // a finger never comes sooner.
                if (key && key.parent && key.parent.forceLayout)
                    key.parent.forceLayout()
                return key
            }
            for (var i = 0; i < item.children.length; ++i)
                pending.push(item.children[i])
        }
        return null
    }

    function touch(label) {
        var key = keyItem(label)
        verify(key, "no key " + label)
        mouseClick(key)
    }

    function openKeyboardOn(input, text) {
        input.controltext = text
        mouseClick(input)
        verify(win.showkeyboard)
        tryVerify(function () { return keyboard.opened })
    }

    function initTestCase() {
        ScreenControl.keyFullScreen = false
        ScreenControl.rootVisible = true
        var component = Qt.createComponent("qrc:/ui/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        win = component.createObject(null)
        verify(win)
        var loader = findMainLoader(win.contentItem)
        verify(loader)
        loader.source = Qt.resolvedUrl("WidgetPage.qml")
        page = loader.item
        verify(page)
        keyboard = page.keyboard
        verify(keyboard)
        tryVerify(function () { return win.visible })
        win.requestActivate()
        tryVerify(function () { return win.active })
    }

    function cleanupTestCase() {
        win.destroy()
    }

    function init() {
        win.showkeyboard = false
        win.isshowfourkey = false
        page.lastValue = "<none>"
    }

    function test_readOnlyInputNeverOpensKeyboard() {
        mouseClick(page.readOnlyInput)
        compare(win.showkeyboard, false)
        compare(String(page.readOnlyInput.color), "#75acc1")
        page.readOnlyInput.isEdit = true
        compare(String(page.readOnlyInput.color), "#888889")
    }

    function test_inputWithoutKeyboardOnlyTakesFocus() {
        mouseClick(page.noKeyboardInput)
        compare(win.showkeyboard, false)
        compare(win.activeFocusItem.parent, page.noKeyboardInput)
    }

    function test_valueWithUnitIsEditedAsNumber() {
        openKeyboardOn(page.unitInput, "10V")
        compare(win.inputText, "10")
        compare(win.inputText2, "10V")
        compare(win.inputunit, "V")
        touch("5")
        compare(win.inputText, "105")
        touch("Enter")
        compare(win.showkeyboard, false)
        compare(page.lastValue, "105V")
        compare(win.inputText, "输入框初始化")
        compare(win.inputText2, "")

        // Unchanged it comes back as it was; empty it comes back empty,
        // without the unit.
        openKeyboardOn(page.unitInput, "10V")
        touch("Enter")
        compare(page.lastValue, "10V")
        openKeyboardOn(page.unitInput, "10V")
        touch("Clear")
        compare(win.inputText, "")
        touch("Enter")
        compare(page.lastValue, "")
    }

    // The keyboard's close key drops what was typed: nothing is handed
    // back and the input keeps its value.
    function test_cancelKeepsTheValue() {
        openKeyboardOn(page.unitInput, "10V")
        touch("5")
        compare(win.inputText, "105")
        var cancel = findChild(keyboard.contentItem, "keyboardCancel")
        verify(cancel, "no close key")
        verify(cancel.visible)
        mouseClick(cancel)
        compare(win.showkeyboard, false)
        tryVerify(function () { return !keyboard.visible })
        compare(page.lastValue, "<none>")
        compare(page.unitInput.controltext, "10V")
        compare(win.inputText, "输入框初始化")

        // The next opening hands back again.
        openKeyboardOn(page.unitInput, "10V")
        touch("Enter")
        compare(page.lastValue, "10V")
    }

    function test_textIsHandedBackAsTyped() {
        openKeyboardOn(page.input, "ab")
        touch("Caps")
        touch("Q")
        touch("Caps")
        touch("Symbol")
        touch("(")
        touch("Symbol")
        touch("")   // the space bar
        touch("q")
        touch("Enter")
        compare(page.lastValue, "abQ( q")
    }

    function test_the65thCharacterIsCut() {
        var text = ""
        for (var i = 0; i < 63; ++i)
            text += "a"
        openKeyboardOn(page.input, text)
        compare(win.inputText.length, 63)
        touch("q")
        touch("w")
        compare(win.inputText.length, 64)
        compare(win.inputText.charAt(63), "q")
        touch("Enter")
        compare(page.lastValue.length, 64)
    }

    function test_backspaceAtTheStartChangesNothing() {
        openKeyboardOn(page.input, "abc")
        // In the box: Ctrl+Left moves the cursor to the start.
        for (var i = 0; i < 5; ++i)
            keyClick(Qt.Key_Left, Qt.ControlModifier)
        keyClick(Qt.Key_Down)   // to the keys, row 1
        keyClick(Qt.Key_Down)   // row 2
        for (i = 0; i < 9; ++i)
            keyClick(Qt.Key_Right)
        compare(keyboard.currentKey, "backspace")
        keyClick(Qt.Key_Return)
        compare(win.inputText, "abc")

        // Back in the box, cursor to the end: now it removes one.
        keyClick(Qt.Key_Up)     // row 1
        keyClick(Qt.Key_Up)     // the box
        for (i = 0; i < 5; ++i)
            keyClick(Qt.Key_Right, Qt.ControlModifier)
        keyClick(Qt.Key_Down)   // row 1
        keyClick(Qt.Key_Down)   // row 2, still on backspace
        compare(keyboard.currentKey, "backspace")
        keyClick(Qt.Key_Return)
        compare(win.inputText, "ab")
    }

    function test_frontPanelNavigation() {
        openKeyboardOn(page.input, "")
        compare(keyboard.currentRow, 1)
        compare(keyboard.currentIndex, 0)
        compare(keyboard.currentKey, "q")
        keyClick(Qt.Key_Down)   // from the box to row 1
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)   // no row 5
        compare(keyboard.currentRow, 4)
        compare(keyboard.currentKey, "space")

        var rights = [["symbol", 6], ["clear", 7], ["0", 10], [".", 12], ["+", 13], ["+", 13]]
        for (var i = 0; i < rights.length; ++i) {
            keyClick(Qt.Key_Right)
            compare(keyboard.currentKey, rights[i][0])
            compare(keyboard.currentIndex, rights[i][1])
        }
        var lefts = [[".", 12], ["0", 10], ["clear", 7], ["symbol", 6], ["space", 0], ["space", 0]]
        for (i = 0; i < lefts.length; ++i) {
            keyClick(Qt.Key_Left)
            compare(keyboard.currentKey, lefts[i][0])
            compare(keyboard.currentIndex, lefts[i][1])
        }

        // Enter held marks the key; its release presses it.
        keyClick(Qt.Key_Up)     // row 3, cell 0: Caps
        compare(keyboard.currentKey, "isUpper")
        keyPress(Qt.Key_Return)
        verify(keyboard.keyDown)
        keyRelease(Qt.Key_Return)
        verify(!keyboard.keyDown)
        verify(keyboard.isUpper)
        keyClick(Qt.Key_Up)     // row 2
        keyClick(Qt.Key_Up)     // row 1
        compare(keyboard.currentKey, "Q")
        keyClick(Qt.Key_Return)
        compare(win.inputText, "Q")

        // Up from row 1 gives the box the keys again.
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_X)
        compare(win.inputText, "Qx")
    }

    function test_keyboardOpensFresh() {
        openKeyboardOn(page.input, "")
        touch("Symbol")
        touch("Caps")
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        touch("Enter")
        openKeyboardOn(page.input, "")
        verify(!keyboard.isSymbol)
        verify(!keyboard.isUpper)
        compare(keyboard.currentRow, 1)
        compare(keyboard.currentIndex, 0)
        verify(!keyboard.keyDown)
    }

    function test_comboListHeight() {
        var combo = page.combo2
        combo.popup.open()
        tryVerify(function () { return combo.popup.opened })
        compare(combo.popup.height, 2 * combo.height + 5)
        combo.popup.close()
        tryVerify(function () { return !combo.popup.visible })

        combo = page.combo10
        combo.popup.open()
        tryVerify(function () { return combo.popup.opened })
        compare(combo.popup.height, 4 * combo.height + 5)
        verify(combo.popup.contentItem.ScrollIndicator.vertical.visible)
        combo.popup.close()
        tryVerify(function () { return !combo.popup.visible })
    }

    function test_widgetsFollowTheirState() {
        // Pressed look from a front-panel key, faded when disabled.
        page.button.keyDown = true
        verify(page.button.showPressed)
        page.button.keyDown = false
        page.button.enabled = false
        compare(page.button.opacity, 0.3)
        page.button.enabled = true
        compare(page.button.contentItem.font.family, win.font)

        compare(String(page.checkBox.indicator.source), "qrc:/pic/checkbox.png")
        mouseClick(page.checkBox)
        verify(page.checkBox.checked)
        compare(String(page.checkBox.indicator.source), "qrc:/pic/activecheckbox.png")

        compare(String(page.letterSwitch.indicator.source), "qrc:/pic/opt.png")
        page.letterSwitch.checked = true
        compare(String(page.letterSwitch.indicator.source), "qrc:/pic/activeopt.png")
        page.letterSwitch.isletter = false
        compare(String(page.letterSwitch.indicator.source), "qrc:/pic/activeswitch.png")

        compare(page.radio.contentItem.color, "#1e3543")
        page.radio.enabled = false
        compare(page.radio.contentItem.color, "#888889")

        compare(String(page.label.color), "#5d97af")
        page.label.isSubtag = true
        compare(String(page.label.color), "#b8c3c7")
        compare(page.ellipsis.txt, "Unit1")
        compare(page.directory.txt, "LOCAL")
        compare(page.scrollBar.policy, ScrollBar.AlwaysOn)
        compare(page.scrollBar.width, 8)
        compare(page.corners.bottomLeft, 0)
        compare(page.corners.topRight, 5)
    }

    SignalSpy {
        id: movedSpy
        signalName: "moved"
    }

    function test_sliderTouch() {
        var slider = page.slider
        movedSpy.target = slider
        movedSpy.clear()
        // The handle's leading edge goes to the touch point.
        mouseClick(slider, 190, slider.height / 2)
        compare(movedSpy.count, 1)
        fuzzyCompare(slider.positionx, 190 / 380, 0.001)
        fuzzyCompare(movedSpy.signalArguments[0][0], 190 / 380, 0.001)
    }
}
