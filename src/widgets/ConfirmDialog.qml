import QtQuick
import Miravo.Widgets

// A yes-or-no question. The answer is true only when the confirming button
// was pressed; Escape, "Cancelar" and a click outside answer no.
ModalFrame {
    id: dialog
    property string title
    property string message
    property string cancelText: "Cancelar"
    property string confirmText: "Aceptar"
    closeOnOutside: true
    onOutsideClicked: answer(false)

    function answer(yes) {
        dialog.Hosted.done(yes)
    }

    Keys.onEscapePressed: answer(false)

    Text {
        width: parent.width
        text: dialog.title
        color: "white"
        font.pixelSize: 20
        font.weight: Font.ExtraBold
        wrapMode: Text.WordWrap
    }
    Text {
        width: parent.width
        text: dialog.message
        color: Brand.mutedText
        font.pixelSize: 15
        lineHeight: 1.15
        wrapMode: Text.WordWrap
    }
    Item { width: 1; height: 4 }
    Row {
        anchors.right: parent.right
        spacing: 10
        DialogButton {
            id: cancelButton
            objectName: "confirm:no"
            text: dialog.cancelText
            focus: true
            KeyNavigation.right: confirmButton
            KeyNavigation.tab: confirmButton
            onClicked: dialog.answer(false)
        }
        DialogButton {
            id: confirmButton
            objectName: "confirm:yes"
            text: dialog.confirmText
            fill: Brand.accent
            KeyNavigation.left: cancelButton
            KeyNavigation.tab: cancelButton
            onClicked: dialog.answer(true)
        }
    }
}
