import QtQuick 2.12
import QtQuick.Controls 2.12

// The styled choice box. Entries show translated when the translation knows
// them (the calculation words below are listed for that); with iscolor the
// entries are colour texts shown as swatches.
ComboBox {
    id: control

    property color controlbgcolor: "#031F3B"
    property color controliconcolor: "#4998B1"
    property bool iscolor: false
    property bool istitle: false
    property var trans: [
        qsTr("Average"), qsTr("P-P"), qsTr("Maximum"), qsTr("Minimum"),
        qsTr("Time to max"), qsTr("Time to min"), qsTr("Aggregation"), qsTr("Integration"),
        qsTr("Usage Ratio"), qsTr("ON Time"), qsTr("OFF Time"), qsTr("ON Count"),
        qsTr("OFF Count"), qsTr("Total"), qsTr("Positive"), qsTr("Negative"), qsTr("ABS"),
        qsTr("Four Arithmetic"), qsTr("Simple Average"), qsTr("Moving Average"),
        qsTr("Trigger position"), qsTr("Disable"), qsTr("Enable"), qsTr("Time")
    ]

    readonly property int visibleRows: Math.min(count, 4)

    // The text takes all the room left of the arrow.
    leftPadding: 0
    rightPadding: indicator.width

    function entryText(entry) {
        return entry === undefined || entry === null ? "" : qsTr(String(entry))
    }

    delegate: ItemDelegate {
        id: row
        width: control.width
        height: control.iscolor ? 20 : control.height
        padding: 0
        highlighted: control.highlightedIndex === index

        readonly property var entry: control.textRole
                                     ? (Array.isArray(control.model) ? modelData[control.textRole]
                                                                     : model[control.textRole])
                                     : modelData

        contentItem: Item {
            Rectangle {
                visible: control.iscolor
                anchors.fill: parent
                anchors.margins: 2
                color: control.iscolor ? String(row.entry) : "transparent"
                scale: row.highlighted ? 1.1 : 1
            }
            Text {
                visible: !control.iscolor
                anchors.fill: parent
                text: control.entryText(row.entry)
                color: "white"
                font.family: root.font
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
        background: Rectangle {
            color: control.iscolor ? "#363636" : (row.highlighted ? "#FC7E45" : "#363636")
        }
    }

    indicator: Item {
        x: control.width - width
        width: control.height
        height: control.height

        RadiusRectangle {
            visible: !control.istitle
            anchors.fill: parent
            color: control.controliconcolor
            cornersRadius: [0, 5, 5, 0]
        }
        Image {
            anchors.centerIn: parent
            width: parent.width / 2
            height: width
            fillMode: Image.PreserveAspectFit
            source: control.popup.visible ? "qrc:/pic/canvass.png" : "qrc:/pic/canvas.png"
        }
    }

    contentItem: Text {
        leftPadding: 5
        rightPadding: 5
        text: control.iscolor ? "" : control.entryText(control.displayText)
        color: "white"
        font.family: root.font
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 5
        color: control.iscolor ? control.currentText
                               : (control.enabled ? control.controlbgcolor : "#888889")
        border.width: control.istitle ? 2 : 0
        border.color: "#216d8c"
    }

    popup: Popup {
        y: control.height + 1
        width: control.width
        height: control.visibleRows * control.height + 5
        padding: 0

        contentItem: ListView {
            id: list
            clip: true
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds

            ScrollIndicator.vertical: ScrollIndicator {
                visible: control.count > 4
            }
        }

        background: Rectangle {
            color: "#363636"
        }
    }
}
