import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The general settings page ("General Setting").
Item {
    id: commPage
    objectName: "commSettingPage"

    // The self test "Button" asks the screen for the key-test popup.
    signal keyTestRequested()

    readonly property var initCaptions: [QT_TR_NOOP("Set \nParameters"),
        QT_TR_NOOP("Wifi Unit \nInformation"), QT_TR_NOOP("Waveform \nData"),
        QT_TR_NOOP("Communication")]
    readonly property var dateCaptions: [QT_TR_NOOP("Year"), QT_TR_NOOP("Month"),
        QT_TR_NOOP("Day"), QT_TR_NOOP("Hour"), QT_TR_NOOP("Min"), QT_TR_NOOP("Second")]
    readonly property var dateLimits: [[2000, 2099], [1, 12], [1, 31], [0, 23], [0, 59], [0, 59]]
    // The date being entered; written to the clock by the date row's button.
    property var pendingDate: SystemSetupControl.dateTime

    function setInitPart(index, on) {
        var parts = SystemSetupControl.initSetting.slice()
        parts[index] = on
        SystemSetupControl.initSetting = parts
    }

    function setDatePart(index, text) {
        var limits = dateLimits[index]
        var v = root.verification(text, true, false, limits[1], limits[0], "", "", true)
        if (v === "")
            return
        var date = pendingDate.slice()
        date[index] = Number(v)
        pendingDate = date
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: rows.height
        clip: true

        Column {
            id: rows
            x: 10
            spacing: 8

            SetupRow {
                caption: qsTr("Initialize Setting")
                height: 50
                Repeater {
                    model: commPage.initCaptions
                    Element.MyCheckBox {
                        objectName: "initPart" + index
                        width: 150
                        height: 50
                        text: qsTr(modelData)
                        checked: SystemSetupControl.initSetting[index] === true
                        onToggled: commPage.setInitPart(index, checked)
                    }
                }
                Element.MyButton {
                    objectName: "initButton"
                    width: 100
                    height: 40
                    text: qsTr("Setting")
                    // Not during a run or monitor mode: it switches channels
                    // off and changes the record interval. A touch then says
                    // why.
                    readonly property bool runLocked: true
                    enabled: !root.isbegins
                    onClicked: root.sigSysInitSet()
                }
            }

            SetupRow {
                caption: qsTr("Date")
                Repeater {
                    model: commPage.dateCaptions
                    Row {
                        spacing: 4
                        Text {
                            height: 40
                            verticalAlignment: Text.AlignVCenter
                            text: qsTr(modelData)
                            font.family: root.font
                            font.pointSize: 10
                            color: "#1E3543"
                        }
                        Element.MyTextInput {
                            objectName: "date" + index
                            width: index === 0 ? 70 : 46
                            height: 40
                            controltext: String(commPage.pendingDate[index])
                            onTextValChange: commPage.setDatePart(index, inputVal)
                        }
                    }
                }
                Element.MyButton {
                    objectName: "dateButton"
                    width: 100
                    height: 40
                    text: qsTr("Setting")
                    onClicked: SystemSetupControl.dateTime = commPage.pendingDate
                }
            }

            SetupRow {
                caption: qsTr("Self Test")
                Element.MyComobox {
                    objectName: "selfTestBox"
                    width: 200
                    height: 40
                    model: [QT_TR_NOOP("Button"), QT_TR_NOOP("Screen")]
                    currentIndex: SystemSetupControl.selfTest
                    onActivated: SystemSetupControl.selfTest = index
                }
                Element.MyButton {
                    objectName: "testButton"
                    width: 100
                    height: 40
                    text: qsTr("Test")
                    onClicked: {
                        if (SystemSetupControl.selfTest === 0)
                            commPage.keyTestRequested()
                        else
                            root.istouchcheck = true
                    }
                }
            }

            SetupRow {
                caption: qsTr("Auto Start MEAS")
                Element.MySwitch {
                    objectName: "autoStartSwitch"
                    checked: SystemSetupControl.autoStartMeas
                    onToggled: SystemSetupControl.autoStartMeas = checked
                }
            }

            SetupRow {
                caption: qsTr("LCD Turn Off")
                Element.MySwitch {
                    objectName: "lcdTurnOffSwitch"
                    checked: SystemSetupControl.lcdTurnOff
                    onToggled: SystemSetupControl.lcdTurnOff = checked
                }
            }

            SetupRow {
                caption: qsTr("LCD Auto Off")
                Element.MySwitch {
                    objectName: "lcdAutoOffSwitch"
                    checked: SystemSetupControl.lcdAutoOff
                    onToggled: SystemSetupControl.lcdAutoOff = checked
                }
            }

            SetupRow {
                caption: qsTr("Auto Off Time(min)")
                Element.MyTextInput {
                    objectName: "autoOffTimeInput"
                    width: 200
                    height: 40
                    controltext: String(SystemSetupControl.autoOffTime)
                    onTextValChange: {
                        var v = root.verification(inputVal, true, false, 1440, 1, "", "", true)
                        if (v !== "")
                            SystemSetupControl.autoOffTime = Number(v)
                    }
                }
            }

            SetupRow {
                caption: qsTr("Waveform Background")
                Element.MyComobox {
                    objectName: "waveBgBox"
                    width: 200
                    height: 40
                    model: [QT_TR_NOOP("Dark"), QT_TR_NOOP("Light")]
                    currentIndex: SystemSetupControl.waveBgColor
                    onActivated: SystemSetupControl.waveBgColor = index
                }
            }

            SetupRow {
                caption: qsTr("Brightness")
                Element.MyComobox {
                    objectName: "brightnessBox"
                    width: 200
                    height: 40
                    model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "10"]
                    currentIndex: SystemSetupControl.brightness - 1
                    onActivated: SystemSetupControl.brightness = index + 1
                }
            }

            SetupRow {
                caption: qsTr("Operation Error Prevention")
                Element.MySwitch {
                    objectName: "operationErrorSwitch"
                    checked: SystemSetupControl.operationError
                    onToggled: SystemSetupControl.operationError = checked
                }
            }

            SetupRow {
                caption: qsTr("Language")
                Element.MyComobox {
                    objectName: "languageBox"
                    width: 200
                    height: 40
                    model: [QT_TR_NOOP("Chinese"), QT_TR_NOOP("English")]
                    currentIndex: SystemSetupControl.language
                    onActivated: SystemSetupControl.language = index
                }
            }

            SetupRow {
                caption: qsTr("Power Freq Filter")
                Element.MyComobox {
                    objectName: "powerFilterBox"
                    // The units were set up with it: it stays while a run
                    // or monitor mode is active, and a touch says why.
                    readonly property bool runLocked: true
                    enabled: !root.isbegins
                    width: 200
                    height: 40
                    model: [QT_TR_NOOP("50 Hz"), QT_TR_NOOP("60 Hz")]
                    currentIndex: SystemSetupControl.powerFilter
                    onActivated: SystemSetupControl.powerFilter = index
                }
            }

            SetupRow {
                caption: qsTr("KESP")
                Element.MySwitch {
                    objectName: "kespSwitch"
                    checked: SystemSetupControl.gpsSwitch
                    onToggled: SystemSetupControl.gpsSwitch = checked
                }
            }
        }
    }

    Element.RunLockGuard {
        objectName: "commRunLock"
        flickable: flick
        onRefused: {
            if (item.objectName === "initButton")
                SystemSetupControl.promptInitLock()
            else
                SystemSetupControl.promptRunLock()
        }
    }
}
