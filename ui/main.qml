import QtQuick 2.12
import QtQuick.Window 2.12

Window {
    id: root
    width: 1280
    height: 800
    visible: true
    color: "black"
    title: "korvanta"
}
