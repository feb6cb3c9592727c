import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Miravo.Widgets

// An outlined button with an icon before its label; while `busy`, a small
// progress ring takes the icon's place. Focus is drawn like hover.
AbstractButton {
    id: button
    property string iconName
    property bool busy: false
    readonly property bool lit: (hovered || visualFocus) && enabled
    implicitHeight: 46
    implicitWidth: row.implicitWidth + 36
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    background: Rectangle {
        radius: 12
        color: button.pressed ? Qt.rgba(1, 1, 1, 0.14) : (button.lit ? Qt.rgba(1, 1, 1, 0.08) : "transparent")
        border.width: button.lit ? 2 : 1
        border.color: button.lit ? "white" : Brand.line
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            Item {
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                visible: button.iconName !== "" || button.busy
                Icon {
                    anchors.centerIn: parent
                    visible: !button.busy
                    name: button.iconName
                    size: 20
                    color: button.enabled ? "white" : Brand.mutedText
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: button.busy
                    running: button.busy
                    width: 22
                    height: 22
                    padding: 0
                    Material.accent: Brand.accent
                }
            }
            Text {
                text: button.text
                color: button.enabled ? "white" : Brand.mutedText
                font.pixelSize: 14
                font.weight: Font.Bold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
