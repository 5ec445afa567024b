import QtQuick 2.12
import "../Component" as Element

// The communication pages: TCP/IP, Wi-Fi, FTP server, network drive (FTP
// client) and NTP. Opening them shows the current network addresses.
Item {
    id: commsPage
    objectName: "communicationPage"

    readonly property var tabs: [QT_TR_NOOP("TCP/IP"), QT_TR_NOOP("Wifi Setting"),
        QT_TR_NOOP("FTP Server"), QT_TR_NOOP("Network Drive"), QT_TR_NOOP("NTP Setting")]
    readonly property var pages: ["qrc:/ui/SystemSetupComponent/TcpIp.qml",
        "qrc:/ui/SystemSetupComponent/WifiSetting.qml",
        "qrc:/ui/SystemSetupComponent/FtpServer.qml",
        "qrc:/ui/SystemSetupComponent/NetworkDrive.qml",
        "qrc:/ui/SystemSetupComponent/NtpSetting.qml"]
    property int currentIndex: 0

    Component.onCompleted: root.sigOpenTcpIp()

    Row {
        id: tabBar
        spacing: 6

        Repeater {
            model: commsPage.tabs
            Element.MyButton {
                objectName: "commsTab" + index
                width: 140
                height: 34
                text: qsTr(modelData)
                keyDown: commsPage.currentIndex === index
                onClicked: commsPage.currentIndex = index
            }
        }
    }

    Loader {
        objectName: "commsPageLoader"
        anchors {
            left: parent.left
            right: parent.right
            top: tabBar.bottom
            bottom: parent.bottom
            topMargin: 12
        }
        source: commsPage.pages[commsPage.currentIndex]
    }
}
