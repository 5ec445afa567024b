import QtQuick 2.12

// The main screen. Until its state, keys and bars are built it shows the
// waveform and value area over the whole screen, so start-up finds the
// waveform item "waveObj" below the root window.
Item {
    anchors.fill: parent

    WaveValue {
        anchors.fill: parent
    }
}
