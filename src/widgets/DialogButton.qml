import QtQuick
import QtQuick.Controls
import Miravo.Widgets

// A compact dialog button: filled when given a fill, otherwise text only.
// Focus is drawn like hover; Enter and Space press it.
AbstractButton {
    id: button
    property color fill: "transparent"
    property color textColor: "white"
    implicitHeight: 42
    implicitWidth: Math.max(96, label.implicitWidth + 32)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    readonly property bool active: hovered || visualFocus
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    background: Rectangle {
        radius: 10
        color: button.fill
        border.width: button.active ? 2 : (button.fill.a === 0 ? 1 : 0)
        border.color: button.active ? "white" : Brand.line
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "white"
            opacity: button.pressed ? 0.18 : (button.active ? 0.08 : 0)
        }
    }
    contentItem: Text {
        id: label
        text: button.text
        color: button.textColor
        font.pixelSize: 14
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
