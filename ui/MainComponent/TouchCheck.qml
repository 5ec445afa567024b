import QtQuick 2.12

// The touch-screen test of the self test; an empty area until it is built.
Item {
    anchors.fill: parent
}
