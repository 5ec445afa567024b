import QtQuick 2.12
import QtQuick.Controls 2.12

// A switch drawn as one picture; isletter picks the lettered variant.
Switch {
    id: control

    property int controlwidth: 130
    property int controlheight: 30
    property bool isletter: false

    // The size the picture is drawn at, not the size of its file (twice
    // that): a switch given no height is as high as a row of the pages
    // (40) with the picture in its middle, level with the row's caption.
    topPadding: 5
    bottomPadding: 5
    implicitWidth: leftPadding + rightPadding + Math.max(controlwidth, contentItem.implicitWidth)
    implicitHeight: topPadding + bottomPadding + Math.max(controlheight, contentItem.implicitHeight)

    indicator: Image {
        width: control.controlwidth
        height: control.controlheight
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        source: control.isletter
                ? (control.checked ? "qrc:/pic/activeopt.png" : "qrc:/pic/opt.png")
                : (control.checked ? "qrc:/pic/activeswitch.png" : "qrc:/pic/switch.png")
    }

    contentItem: Text {
        text: control.text
        font.family: root.font
        font.pointSize: 10
        color: "#1E3543"
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.text !== "" ? control.indicator.width + control.spacing
                                         : control.indicator.width
    }
}
