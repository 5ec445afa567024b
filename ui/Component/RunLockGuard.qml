import QtQuick 2.12

// While a run is active the settings it depends on keep their values: their
// controls, marked with a property `runLocked` set to true, are disabled by
// their page and look so. A disabled control takes no touch, so this cover
// over its parent takes the touches that land on one and answers with
// `refused`; the page then tells the user why. Every other touch goes on to
// what lies below.
MouseArea {
    id: guard

    property bool active: root.isbegins

    signal refused()

    // Whether `item`, or a visible item below it, is marked and lies under
    // its point p (this cover left out).
    function lockedUnder(item, p) {
        if (item.runLocked === true)
            return true
        var kids = item.children
        for (var i = 0; i < kids.length; ++i) {
            var kid = kids[i]
            if (kid === guard || !kid.visible)
                continue
            var q = item.mapToItem(kid, p.x, p.y)
            if (q.x >= 0 && q.y >= 0 && q.x < kid.width && q.y < kid.height
                    && lockedUnder(kid, q))
                return true
        }
        return false
    }

    anchors.fill: parent
    z: 1
    enabled: active

    onPressed: mouse.accepted = lockedUnder(parent, guard.mapToItem(parent, mouse.x, mouse.y))
    onClicked: refused()
}
