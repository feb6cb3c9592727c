import QtQuick
import QtQuick.Controls
import Miravo.Widgets

// A button of the detail pages: an icon and a label, filled in the accent
// colour or outlined. Focus is drawn like hover; Enter and Space press it.
AbstractButton {
    id: button
    property string iconName
    property bool filled: false
    property color iconColor: "white"
    readonly property bool active: hovered || visualFocus || activeFocus

    implicitHeight: 48
    implicitWidth: row.implicitWidth + 40
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    background: Rectangle {
        radius: 12
        color: button.filled ? Brand.accent : Qt.rgba(1, 1, 1, button.active ? 0.12 : 0.06)
        border.width: button.active ? 2 : 1
        border.color: button.active ? "white" : (button.filled ? Brand.accent : Qt.rgba(1, 1, 1, 0.24))
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "white"
            opacity: button.pressed ? 0.18 : (button.filled && button.active ? 0.1 : 0)
        }
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Icon {
                name: button.iconName
                size: 22
                color: button.iconColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: button.text
                color: "white"
                font.pixelSize: 15
                font.weight: Font.Bold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
