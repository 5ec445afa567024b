import QtQuick 2.12
import "../Component" as Element

// The instrument's FTP server account; "Apply" replaces the account with the
// one entered here.
Column {
    objectName: "ftpServerPage"
    spacing: 8

    SetupRow {
        caption: qsTr("Username")
        Element.MyTextInput {
            objectName: "ftpSerUser"
            width: 260
            height: 40
            controltext: SystemSetupControl.ftpSerLoginName
            onTextValChange: SystemSetupControl.ftpSerLoginName = inputVal
        }
    }
    SetupRow {
        caption: qsTr("Password")
        Element.MyTextInput {
            objectName: "ftpSerPassword"
            width: 260
            height: 40
            echoMode: TextInput.Password
            controltext: SystemSetupControl.ftpSerPassword
            onTextValChange: SystemSetupControl.ftpSerPassword = inputVal
        }
    }
    SetupRow {
        caption: qsTr("Time")
        Element.MyTextInput {
            objectName: "ftpSerTime"
            width: 260
            height: 40
            unit: "s"
            controltext: SystemSetupControl.ftpSerTimeOut + "s"
            onTextValChange: {
                var v = root.verification(inputVal, true, false, 3600, 1, "", "s", true)
                if (v !== "")
                    SystemSetupControl.ftpSerTimeOut = parseInt(v)
            }
        }
    }
    Element.MyButton {
        objectName: "entryButton"
        width: 120
        height: 40
        text: qsTr("Apply")
        onClicked: root.sigEntry()
    }
}
