import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Miravo.Widgets

// The offer of a new version (UpdateDialog's state). A click outside never
// closes it, and while the image downloads nothing does.
ModalFrame {
    id: view
    required property UpdateDialog dialog
    cardWidth: 420

    function later() {
        if (!view.dialog.downloading)
            view.Hosted.done()
    }

    Keys.onEscapePressed: later()

    Row {
        spacing: 10
        Icon { name: "system_update"; size: 24; color: Brand.accent; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: view.dialog.title
            color: "white"
            font.pixelSize: 20
            font.weight: Font.ExtraBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Text {
        width: parent.width
        text: view.dialog.message
        color: "white"
        font.pixelSize: 15
        lineHeight: 1.15
        wrapMode: Text.WordWrap
    }
    Text {
        width: parent.width
        text: view.dialog.note
        color: Brand.mutedText
        font.pixelSize: 13
        wrapMode: Text.WordWrap
    }

    // The download.
    Item {
        visible: view.dialog.downloading
        width: parent.width
        height: 8
        Rectangle {
            anchors.fill: parent
            visible: view.dialog.progress >= 0
            radius: 4
            color: Brand.surface
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, view.dialog.progress))
                height: parent.height
                radius: 4
                color: Brand.accent
            }
        }
        IndeterminateBar {
            anchors.fill: parent
            visible: view.dialog.progress < 0
        }
    }
    Text {
        visible: view.dialog.downloading
        text: view.dialog.progressText
        color: Brand.mutedText
        font.pixelSize: 13
    }

    Text {
        visible: view.dialog.error !== ""
        width: parent.width
        text: view.dialog.error
        color: Brand.danger
        font.pixelSize: 14
        wrapMode: Text.WordWrap
    }

    Row {
        visible: !view.dialog.downloading
        anchors.right: parent.right
        spacing: 10
        DialogButton {
            id: laterButton
            objectName: "update:later"
            text: "Más tarde"
            KeyNavigation.right: nowButton
            KeyNavigation.tab: nowButton
            onClicked: view.later()
        }
        DialogButton {
            id: nowButton
            objectName: "update:now"
            text: "Actualizar ahora"
            fill: Brand.accent
            focus: true
            KeyNavigation.left: laterButton
            KeyNavigation.tab: laterButton
            onClicked: view.dialog.start()
        }
    }
    // When the buttons come back after a failure, the keys go to "Actualizar ahora".
    Connections {
        target: view.dialog
        function onChanged() {
            if (!view.dialog.downloading && !nowButton.activeFocus && !laterButton.activeFocus)
                nowButton.forceActiveFocus()
        }
    }
}
