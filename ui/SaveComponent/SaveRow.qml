import QtQuick 2.12
import "../Component" as Element

// One labelled row of the save pages: the label, then the row's controls.
Row {
    property alias label: title.txt
    property int rowHeight: 36
    spacing: 10
    Element.MyLabel {
        id: title
        width: 220
        height: parent.rowHeight
    }
}
