import QtQuick
import Miravo.Widgets

// A short message at the bottom of its parent that goes away by itself.
Rectangle {
    id: bar
    property string text
    function show(message, ms) {
        bar.text = message
        hideTimer.interval = ms || 4000
        hideTimer.restart()
        bar.opacity = 1
    }

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 28
    width: label.implicitWidth + 48
    height: 48
    radius: 10
    color: Brand.surface
    border.color: Brand.line
    opacity: 0
    visible: opacity > 0
    z: 100
    Behavior on opacity { NumberAnimation { duration: 180 } }

    Text {
        id: label
        anchors.centerIn: parent
        text: bar.text
        color: "white"
        font.pixelSize: 15
    }
    Timer {
        id: hideTimer
        onTriggered: bar.opacity = 0
    }
}
