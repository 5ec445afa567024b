import QtQuick 2.12
import "../Component" as Element

// The wired network page: DHCP or the static address, four octet fields per
// row; "Bind" stores and applies the static address.
Column {
    id: tcpPage
    objectName: "tcpIpPage"
    spacing: 8

    readonly property var rows: [
        { "caption": QT_TR_NOOP("IP Address"), "name": "tcpIp" },
        { "caption": QT_TR_NOOP("Subnet Mask"), "name": "tcpSubMask" },
        { "caption": QT_TR_NOOP("Gateway"), "name": "tcpGateway" },
        { "caption": QT_TR_NOOP("DNS Server1"), "name": "tcpDNS1" },
        { "caption": QT_TR_NOOP("DNS Server2"), "name": "tcpDNS2" }
    ]

    // One octet of a list entered: a whole number 0-255 replaces it.
    function setOctet(name, index, text) {
        var v = root.verification(text, true, false, 255, 0, "", "", true)
        if (v === "")
            return
        var list = SystemSetupControl[name].slice()
        while (list.length < 4)
            list.push("0")
        list[index] = String(Number(v))
        SystemSetupControl[name] = list
    }

    SetupRow {
        caption: qsTr("DHCP")
        Element.MySwitch {
            objectName: "dhcpSwitch"
            checked: SystemSetupControl.tcpDHCP
            onToggled: SystemSetupControl.tcpDHCP = checked
        }
    }

    Repeater {
        model: tcpPage.rows
        SetupRow {
            id: addressRow
            readonly property string listName: modelData.name
            caption: qsTr(modelData.caption)
            Repeater {
                model: 4
                Element.MyTextInput {
                    objectName: addressRow.listName + "_" + index
                    width: 70
                    height: 40
                    controltext: SystemSetupControl[addressRow.listName][index] || ""
                    onTextValChange: tcpPage.setOctet(addressRow.listName, index, inputVal)
                }
            }
        }
    }

    Element.MyButton {
        objectName: "bingButton"
        width: 120
        height: 40
        text: qsTr("Bind")
        onClicked: root.sigTcpip()
    }
}
