import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The operation screen: the numerical calculation table and the wave-math
// channels; "Copy to" copies one wave channel's calculation to others. While a
// run or monitor mode is active the wave channels' switches and calculations
// are locked (the numerical table stays free).
Item {
    id: operationPage
    objectName: "operationPage"

    // The open tab: "Numerical" or "Waveform".
    property string currentTab: "Numerical"
    readonly property var tabs: ["Numerical", "Waveform"]

    function stepTab(step) {
        var index = tabs.indexOf(currentTab) + step
        if (index >= 0 && index < tabs.length)
            currentTab = tabs[index]
    }

    Component.onCompleted: root.operationcontrol(true)

    Rectangle {
        anchors.fill: parent
        color: "#E3E9EC"
    }

    Row {
        id: tabBar
        x: 10
        y: 8
        spacing: 6

        Element.MyButton {
            objectName: "tab_Numerical"
            width: 120
            height: 36
            text: qsTr("Numerical")
            keyDown: operationPage.currentTab === "Numerical"
            onClicked: operationPage.currentTab = "Numerical"
        }
        Element.MyButton {
            objectName: "tab_Waveform"
            width: 120
            height: 36
            text: qsTr("Waveform")
            keyDown: operationPage.currentTab === "Waveform"
            onClicked: operationPage.currentTab = "Waveform"
        }
    }

    Element.MyButton {
        objectName: "copyButton"
        readonly property bool runLocked: true
        enabled: !root.isbegins
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 8
        width: 120
        height: 36
        visible: operationPage.currentTab === "Waveform"
        text: qsTr("Copy to")
        onClicked: copyPopup.open()
    }

    Loader {
        id: pageLoader
        objectName: "operationPageLoader"
        anchors {
            left: parent.left
            right: parent.right
            top: tabBar.bottom
            bottom: parent.bottom
            margins: 10
        }
        source: operationPage.currentTab === "Numerical" ? "qrc:/ui/OperationComponent/Numerical.qml"
                                                        : "qrc:/ui/OperationComponent/Waveform.qml"
    }

    Copy {
        id: copyPopup
        objectName: "copyPopup"
        x: (operationPage.width - width) / 2
        y: (operationPage.height - height) / 2
    }

    Connections {
        target: ScreenControl
        onSigUnitAdd: operationPage.stepTab(1)
        onSigUnitSub: operationPage.stepTab(-1)
    }

    Element.RunLockGuard {
        objectName: "operationRunLock"
        onRefused: OperationControl.promptRunLock()
    }
}
