import QtQuick 2.12
import "../Component" as Element

// The system information page: what the instrument is, read once at
// start-up, and the way into the software upgrade.
Column {
    id: infoPage
    objectName: "systemInfoPage"
    spacing: 8

    // The setup screen opens its upgrade popup and takes the focus back.
    signal upgradeRequested()
    signal pageBarFocusRequested()

    readonly property var rows: [
        { "caption": QT_TR_NOOP("Instrument Model"), "name": "instrumentModel" },
        { "caption": QT_TR_NOOP("Memory"), "name": "memory" },
        { "caption": QT_TR_NOOP("Serial Number"), "name": "serialNumber" },
        { "caption": QT_TR_NOOP("MAC Address"), "name": "macAddress" },
        { "caption": QT_TR_NOOP("Firm Version"), "name": "firmVersion" },
        { "caption": QT_TR_NOOP("Drive Version"), "name": "driveVersion" },
        { "caption": QT_TR_NOOP("MCU Version"), "name": "mcuVersion" }
    ]

    Repeater {
        model: infoPage.rows
        SetupRow {
            caption: qsTr(modelData.caption)
            Element.MyTextInput {
                objectName: "info_" + modelData.name
                width: 300
                height: 40
                controlreadOnly: true
                isshowkeyboard: false
                controltext: SystemMessage[modelData.name]
            }
        }
    }

    Element.MyButton {
        id: upgradeButton
        objectName: "upgradeButton"
        width: 120
        height: 40
        text: qsTr("Upgrade")
        enabled: !root.isbegins
        focus: true
        onClicked: {
            root.sigUpgradsPopup()
            infoPage.upgradeRequested()
        }
        Keys.onEnterPressed: if (enabled) clicked()
        Keys.onReturnPressed: if (enabled) clicked()
        Keys.onUpPressed: infoPage.pageBarFocusRequested()
    }
}
