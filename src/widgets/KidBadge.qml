import QtQuick
import Miravo.Widgets

// The small "NIÑOS" label next to kids profiles; `size` is its font size.
Rectangle {
    id: badge
    property real size: 11
    implicitWidth: label.implicitWidth + size
    implicitHeight: label.implicitHeight + 0.3 * size
    width: implicitWidth
    height: implicitHeight
    radius: 4
    color: Brand.kidsAmber
    Text {
        id: label
        anchors.centerIn: parent
        text: "NIÑOS"
        color: "white"
        font.pixelSize: badge.size
        font.weight: Font.Black
        font.letterSpacing: 0.5
    }
}
