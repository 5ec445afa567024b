import QtQuick 2.12
import "../Component" as Element

// The FTP server that the file manager connects to.
Column {
    objectName: "networkDrivePage"
    spacing: 8

    SetupRow {
        caption: qsTr("FTP Server")
        Element.MyTextInput {
            objectName: "ftpCliServer"
            width: 260
            height: 40
            controltext: SystemSetupControl.ftpCliServer
            onTextValChange: SystemSetupControl.ftpCliServer = inputVal
        }
        // Lit while the client is logged in.
        Rectangle {
            objectName: "ftpCliState"
            width: 20
            height: 20
            radius: 10
            anchors.verticalCenter: parent.verticalCenter
            color: SystemSetupControl.ftpCliConnState ? "#2EB872" : "#888889"
        }
    }
    SetupRow {
        caption: qsTr("Username")
        Element.MyTextInput {
            objectName: "ftpCliUser"
            width: 260
            height: 40
            controltext: SystemSetupControl.ftpCliLoginName
            onTextValChange: SystemSetupControl.ftpCliLoginName = inputVal
        }
    }
    SetupRow {
        caption: qsTr("Password")
        Element.MyTextInput {
            objectName: "ftpCliPassword"
            width: 260
            height: 40
            echoMode: TextInput.Password
            controltext: SystemSetupControl.ftpCliPassword
            onTextValChange: SystemSetupControl.ftpCliPassword = inputVal
        }
    }
    SetupRow {
        caption: qsTr("Passive")
        Element.MySwitch {
            objectName: "ftpCliPassive"
            checked: SystemSetupControl.ftpCliPassive
            onToggled: SystemSetupControl.ftpCliPassive = checked
        }
    }
    SetupRow {
        caption: qsTr("Time(Sec)")
        Element.MyTextInput {
            objectName: "ftpCliTime"
            width: 260
            height: 40
            controltext: String(SystemSetupControl.ftpCliTimeOut)
            onTextValChange: {
                var v = root.verification(inputVal, true, false, 300, 1, "", "", true)
                if (v !== "")
                    SystemSetupControl.ftpCliTimeOut = Number(v)
            }
        }
    }
    Row {
        spacing: 12
        Element.MyButton {
            objectName: "connectButton"
            width: 120
            height: 40
            text: qsTr("Connect")
            onClicked: root.sigConnect()
        }
        Element.MyButton {
            objectName: "disconnectButton"
            width: 120
            height: 40
            text: qsTr("Disconnect")
            onClicked: root.sigDisconnect()
        }
    }
}
