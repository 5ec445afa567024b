import QtQuick 2.12

// The system information page.
Item {
    objectName: "systemInfoPage"
}
