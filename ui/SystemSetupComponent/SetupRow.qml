import QtQuick 2.12
import "../Component" as Element

// One row of a setup page: the caption tile and, beside it, the row's inputs.
Row {
    id: row

    property alias caption: label.txt
    property int captionWidth: 220
    default property alias content: holder.data

    height: 40
    spacing: 12

    Element.MyLabel {
        id: label
        width: row.captionWidth
        height: row.height
    }
    Row {
        id: holder
        height: row.height
        spacing: 8
    }
}
