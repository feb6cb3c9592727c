import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Miravo.Widgets

// The filled accent button: white bold label, or a small spinner while busy.
// Focus is drawn like hover.
AbstractButton {
    id: button
    property bool busy: false
    property color fill: Brand.accent
    implicitHeight: 52
    implicitWidth: Math.max(160, label.implicitWidth + 44)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    background: Rectangle {
        radius: 12
        color: button.fill
        opacity: button.enabled || button.busy ? 1 : 0.5
        border.width: button.visualFocus || button.hovered ? 2 : 0
        border.color: "white"
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "white"
            opacity: button.pressed ? 0.18 : (button.hovered || button.visualFocus ? 0.08 : 0)
        }
    }
    contentItem: Item {
        Text {
            id: label
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            color: "white"
            font.pixelSize: 15
            font.weight: Font.Bold
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            width: 26
            height: 26
            Material.accent: "white"
        }
    }
}
