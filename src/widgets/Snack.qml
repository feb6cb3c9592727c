import QtQuick
import Miravo.Widgets

// A short message at the bottom of its parent (the window), gone after 4 s.
// A second message replaces the first and starts the 4 s again.
Rectangle {
    id: snack
    function show(message) {
        label.text = message
        visible = true
        timer.restart()
    }
    readonly property string text: visible ? label.text : ""

    visible: false
    z: 1000
    anchors.bottom: parent.bottom
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottomMargin: 32
    width: Math.min(label.implicitWidth + 48, parent.width - 48)
    height: 48
    radius: 10
    color: Brand.surface
    border.width: 1
    border.color: Brand.line
    Text {
        id: label
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        color: "white"
        font.pixelSize: 15
    }
    Timer {
        id: timer
        interval: 4000
        onTriggered: snack.visible = false
    }
}
