import QtQuick 2.12

// How P1 to P8 are drawn: the display list of the card pages over the pulse
// unit's rows (a logic channel has no scale; the pulse unit has no zero
// adjustment).
Display {
    objectName: "pulseDisplay"
    pulseRows: true
}
