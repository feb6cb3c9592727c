import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Miravo.Widgets

// The kids PIN prompt. ask(message, done) opens it; done(true) is called only
// when the right PIN was entered, done(false) on "Cancelar", a click outside
// or Escape. A wrong PIN keeps it open with "PIN incorrecto".
Popup {
    id: dialog
    // The check and its texts (the page's).
    property KidPinPrompt prompt
    property var _done: null
    property bool _result: false

    function ask(message, done) {
        dialog.prompt.message = message || ""
        dialog.prompt.reset()
        pinInput.text = ""
        _result = false
        _done = done
        open()
    }
    function _accept() { dialog.prompt.submit(pinInput.text) }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 340
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24

    onOpened: pinInput.forceActiveFocus()
    onClosed: {
        const done = _done
        _done = null
        pinInput.text = ""
        if (done) done(_result)
    }

    Connections {
        target: dialog.prompt
        function onAccepted() { dialog._result = true; dialog.close() }
        function onClearEntry() { pinInput.text = "" }
    }

    Overlay.modal: Rectangle { color: "#99000000" }

    background: Rectangle {
        radius: 18
        color: Brand.panel
        border.color: Brand.kidsAmber
        border.width: 1
    }

    contentItem: ColumnLayout {
        spacing: 16
        RowLayout {
            spacing: 10
            Icon { name: "lock"; size: 24; color: Brand.kidsAmber }
            Text {
                text: "Perfil infantil"
                color: "white"
                font.pixelSize: 20
                font.weight: Font.ExtraBold
                Layout.fillWidth: true
            }
        }
        Text {
            text: dialog.prompt.message
            color: Brand.mutedText
            font.pixelSize: 14
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 60
            radius: 12
            color: Brand.background
            border.width: pinInput.activeFocus ? 2 : 1
            border.color: dialog.prompt.error.length > 0 ? Brand.danger : (pinInput.activeFocus ? Brand.kidsAmber : Brand.line)
            Text {
                anchors.centerIn: parent
                visible: pinInput.text.length === 0
                text: "PIN"
                color: Brand.mutedText
                opacity: 0.6
                font.pixelSize: 20
                font.letterSpacing: 6
            }
            TextInput {
                id: pinInput
                objectName: "pinField"
                anchors.fill: parent
                anchors.margins: 8
                horizontalAlignment: TextInput.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                color: "white"
                font.pixelSize: 26
                font.letterSpacing: 10
                echoMode: TextInput.Password
                passwordCharacter: "•"
                passwordMaskDelay: 0
                maximumLength: 12
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,12}/ }
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                selectionColor: Brand.kidsAmber
                onAccepted: dialog._accept()
                onTextEdited: if (dialog.prompt.error.length > 0 && text.length > 0) dialog.prompt.reset()
                KeyNavigation.tab: cancelButton
            }
        }
        Text {
            text: dialog.prompt.error
            visible: text.length > 0
            color: Brand.danger
            font.pixelSize: 13
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 10
            Item { Layout.fillWidth: true }
            DialogButton {
                id: cancelButton
                text: "Cancelar"
                onClicked: { dialog._result = false; dialog.close() }
                KeyNavigation.tab: acceptButton
            }
            DialogButton {
                id: acceptButton
                text: "Aceptar"
                fill: Brand.kidsAmber
                textColor: "black"
                onClicked: dialog._accept()
                KeyNavigation.tab: pinInput
            }
        }
    }
}
