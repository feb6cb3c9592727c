import QtQuick
import Miravo.Widgets

// The thin watched-part bar: live cyan over white at 24 %.
Rectangle {
    id: strip
    property real value: 0
    readonly property real clamped: Math.max(0, Math.min(1, isNaN(value) ? 0 : value))
    implicitHeight: 4
    height: 4
    radius: 2
    color: Qt.rgba(1, 1, 1, 0.24)
    Rectangle {
        width: parent.width * strip.clamped
        height: parent.height
        radius: 2
        color: Brand.liveCyan
    }
}
