import QtQuick
import Miravo.Widgets

// The round back arrow at the top left of a full-window page.
Hoverable {
    id: button
    width: 46
    height: 46
    implicitWidth: 46
    implicitHeight: 46
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: button.active ? Brand.accent : Qt.rgba(0, 0, 0, 0.45)
        border.width: 1
        border.color: button.active ? Brand.accent : Qt.rgba(1, 1, 1, 0.22)
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    Icon {
        anchors.centerIn: parent
        name: "arrow_back"
        size: 24
        color: "white"
    }
}
