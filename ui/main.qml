import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12
import "Component" as Element

// The one top-level window of the touch interface. Pages share the state
// below through the id `root` and talk to the controls through its signals,
// which the controls connect by signature in their setRootObject.
Window {
    id: root

    // The flags first: the platform reads them when it places the window.
    flags: ScreenControl.keyFullScreen ? (Qt.Window | Qt.FramelessWindowHint) : Qt.Window
    width: ScreenControl.keyFullScreen ? Screen.desktopAvailableWidth : 1280
    height: ScreenControl.keyFullScreen ? Screen.desktopAvailableHeight : 800
    x: ScreenControl.keyFullScreen ? 0 : Screen.desktopAvailableWidth / 2 - 1280 / 2
    y: ScreenControl.keyFullScreen ? 0 : Screen.desktopAvailableHeight / 2 - 800 / 2
    minimumWidth: 1280
    minimumHeight: 800
    // Hidden until the boot splash ends.
    visible: ScreenControl.rootVisible
    color: "#000000"
    title: qsTr("korvanta")

    // Every page takes its font family from here.
    property alias font: nsc_m.name

    property var allcolor: [
        "#FFED00", "#00FF2F", "#ED95F5", "#27FFFC", "#E71F19", "#0070FF", "#ABFF93",
        "#F0E9E7", "#EA5F1B", "#E95786", "#7A2AD8", "#E6A84D", "#00A29A", "#EF9494",
        "#00A0E9", "#E3007E", "#7681BE", "#FABC9A", "#959664", "#956432", "#A8DEF1",
        "#F7ED87", "#8B483E", "#888889", "#AB539C", "#157339", "#DECCBA", "#8762C9",
        "#386B9E", "#5B9A68", "#98AFC0", "#C9A8CB", "#02E474", "#FBC02D", "#1DE9B6",
        "#954010", "#FF3D00", "#A1887F", "#F7C8C9", "#8BAAFF", "#D0E6DA", "#8D6E63",
        "#DECCBA", "#C6FF00", "#607D8B", "#F48FB1", "#8BC34A", "#E040FB"
    ]
    property bool monitorPopup: false
    property bool isasync: false
    property bool istouchcheck: false
    property string operatorFileObj: ""
    property bool isbegins: false
    property int saveIndex: 0
    property bool showWizard: false
    // The text input being edited and its texts, shared with the keyboards.
    property var inputId
    property string inputText: "输入框初始化"
    property string inputText2: ""
    property string inputunit: ""
    property bool showkeyboard: false
    property bool showcheckerror: false
    // What the failed check allows, shown with its prompt; empty for none.
    property string checkErrorText: ""
    property bool showpup: false
    property bool showisempty: false
    property bool isFullScreen: false
    property var fourinput
    property bool isshowfourkey: false
    property var fourkeyArray: []
    // A passing notice over the pages (a range change moved levels onto the
    // new limits, say); empty for none.
    property string noticeText: ""

    signal alarmcontrol(bool state)
    signal channelcontrol(bool state)
    signal filecontrol(bool state)
    signal measurecontrol(bool state)
    signal operationcontrol(bool state)
    signal savecontrol(bool state)
    signal systemsetupcontrol(bool state)
    signal triggercontrol(bool state)
    signal unitcontrol(bool state)
    signal wavecontrol(bool state)
    signal sigTrack()
    signal sigManualTrig()
    signal fullchange(bool state)
    signal sigDisplayIndex(int index)
    signal sigOpenUnitPage()
    signal clearalarm()
    signal handleunit(int state, string unitText)
    signal updateValChange(string name, string text)
    signal subunittype(string unitName, int state)
    signal zero()
    signal contchange(string unitName, string chName, string label, var price)
    signal numericalchange(var index, var label, var price)
    signal waveformchange(string name, string label, var val)
    signal changealms(int index, string parameter, var price)
    signal excuteclick()
    signal leftbtn()
    signal rightbtn()
    signal sigFormat()
    signal exituu()
    signal newfile()
    signal copyfile(string filename, string suffix)
    signal pastefile()
    signal shearfile(string filename, string suffix)
    signal delectfile(string filename, string suffix)
    signal confirmbtn()
    signal uploadfile(string filename, string suffix)
    signal downloadfile(string filename, string suffix)
    signal toExcrouter(string path)
    signal renamefile(string oldname, string newname, string suffix)
    signal doubledirectory(string filename, string suffix)
    signal sigPopup(string val)
    signal sigUpgrade()
    signal sigUpgradsPopup()
    signal sigOpenTcpIp()
    signal sigSysInitSet()
    signal dateSetting()
    signal selfTest(bool state)
    signal sigTcpip()
    signal sigEntry()
    signal sigConnect()
    signal sigDisconnect()
    signal sigApply()
    signal sigSyncNow()
    signal sigApplys()
    signal sigSystemTestBtnFocus()
    signal sigCloseFullScreen()
    signal toFile()
    signal savemanual()
    signal sigRecoverFocus()
    signal virtuallyrename()

    onIstouchcheckChanged: {
        if (!istouchcheck)
            selfTest(false)
    }
    onIsFullScreenChanged: {
        if (!isFullScreen)
            sigCloseFullScreen()
    }

    // The index of the first entry of arr loosely equal to price (so 5 finds
    // "5"); 0 when there is none.
    function texttoIndex(arr, price) {
        if (!arr)
            return 0
        var index = Array.prototype.findIndex.call(arr, function (entry) {
            return entry == price
        })
        return index < 0 ? 0 : index
    }

    function hasValue(v) {
        return v !== undefined && v !== null && v !== ""
    }

    // Checks an entered value and returns the value to store: the entry
    // itself, cut to Doubel decimals or held within Min and Max, or the value
    // before editing when the check fails (and showcheckerror is raised).
    function verification(Text, isInt, isDoubel, Max, Min, Doubel, Unit, isempty) {
        var pass = true
        var result = Text
        if (inputText === "输入框初始化")
            return ""
        if (isempty && !hasValue(Text)) {
            showisempty = true
            return inputText2
        }
        var number = Number(Text)
        if (hasValue(Unit))
            number = Number(String(Text).replace(Unit, ""))
        if ((isInt || isDoubel) && isNaN(number))
            pass = false
        if (isInt && pass && number % 1 !== 0)
            pass = false
        if (hasValue(Doubel) && pass) {
            var text = String(number)
            var point = text.indexOf(".")
            if (text.indexOf("e") < 0 && point >= 0 && text.length - point - 1 > Doubel) {
                result = Doubel > 0 ? text.substring(0, point + 1 + Number(Doubel))
                                    : text.substring(0, point)
            }
        }
        if (hasValue(Max) && hasValue(Min) && pass) {
            var unit = inputunit ? inputunit : ""
            if (number > Number(Max))
                result = Max + unit
            else if (number < Number(Min))
                result = Min + unit
        }
        if (!pass) {
            showcheckerror = true
            return inputText2
        }
        return result
    }

    // A number for display: beyond ±99999 in exponential form with four
    // decimals, otherwise at most five digits; the unit follows.
    function transExponential(textStr, unit) {
        var suffix = hasValue(unit) ? unit : ""
        var number = suffix ? Number(String(textStr).replace(suffix, "")) : Number(textStr)
        if (!hasValue(textStr) || isNaN(number))
            return textStr
        if (number > 99999 || number < -99999)
            return number.toExponential(4) + suffix
        var text = String(number)
        var point = text.indexOf(".")
        if (point >= 0 && text.indexOf("e") < 0) {
            var whole = text.substring(0, point)
            var wholeDigits = whole.replace("-", "").length
            var fraction = text.substring(point + 1)
            if (wholeDigits + fraction.length > 5) {
                if (wholeDigits >= 5)
                    return whole + suffix
                return whole + "." + fraction.substring(0, 5 - wholeDigits) + suffix
            }
        }
        return text + suffix
    }

    FontLoader {
        id: nsc_m
        source: "NotoSansCJKsc-Medium.otf"
    }

    Item {
        anchors.fill: parent

        Loader {
            id: mainId
            anchors.fill: parent
            source: "qrc:/ui/MainComponent/main.qml"
        }
        Loader {
            anchors.fill: parent
            source: root.istouchcheck ? "qrc:/ui/MainComponent/TouchCheck.qml" : ""
        }
    }

    Connections {
        target: ScreenControl
        onSigFullScreen: root.fullchange(state)
    }
    Connections {
        target: SaveControl
        onSigScreenShot: SaveControl.screenShot(root)
    }

    Element.Mykeyboard {
        id: virtualKeyboardroot
        visible: root.showkeyboard
        x: (root.width - width) / 2
        y: (root.height - height) / 2
    }

    Element.MyFourMath {
        id: fourMathKeyboardroot
        visible: root.isshowfourkey
        x: (root.width - width) / 2
        y: (root.height - height) / 2
    }

    // The next touch anywhere ends the notice, and only that: what lies
    // beneath is reached by the touch after. Unread it goes after a while.
    Rectangle {
        id: notice
        objectName: "notice"
        z: 900
        visible: root.noticeText !== ""
        enabled: false
        x: (root.width - width) / 2
        y: root.height / 3 - height / 2
        width: 560
        height: noticeLabel.implicitHeight + 24
        radius: 5
        color: "#5D97AF"
        border.width: 1
        border.color: "#001F3D"

        Text {
            id: noticeLabel
            anchors.centerIn: parent
            width: parent.width - 24
            text: root.noticeText
            color: "#FFF"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: root.font
            font.pointSize: 10
        }
    }
    MouseArea {
        objectName: "noticeEnd"
        z: 900
        anchors.fill: parent
        enabled: notice.visible
        // The press is taken here, so its release is too; the notice ends
        // with the release, while nothing beneath has seen the touch.
        onReleased: root.noticeText = ""
        onCanceled: root.noticeText = ""
    }
    Timer {
        running: notice.visible
        interval: 15000
        onTriggered: root.noticeText = ""
    }

    // While the instrument is operated remotely a transparent cover takes
    // every touch, and the keyboards close.
    Popup {
        id: remoteCover
        x: 0
        y: 0
        z: 1000
        width: root.width
        height: root.height
        padding: 0
        closePolicy: Popup.NoAutoClose
        visible: ScreenControl.remoteState
        background: Rectangle {
            color: "#00000000"
        }
        MouseArea {
            anchors.fill: parent
        }
        onVisibleChanged: {
            if (visible) {
                root.showkeyboard = false
                root.isshowfourkey = false
            }
        }
    }
}
