import QtQuick 2.12

// The main screen with all pages; an empty area until the screens are built.
Item {
    anchors.fill: parent
}
