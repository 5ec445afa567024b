import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// A message of the main screen without buttons: a touch on it, or anywhere
// beside it, closes it.
Popup {
    id: message

    property string text: ""

    anchors.centerIn: Overlay.overlay
    modal: true

    contentItem: Element.MyLabel {
        implicitWidth: 420
        implicitHeight: 80
        txt: message.text

        MouseArea {
            objectName: "messageTap"
            // The popup's frame around the text is the message too.
            anchors.fill: parent
            anchors.margins: -message.padding
            onClicked: message.close()
        }
    }
}
