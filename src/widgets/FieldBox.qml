import QtQuick
import QtQuick.Controls
import Miravo.Widgets

// A filled text field with a leading icon, a label that rises when the field
// holds text or focus, and a 1-pixel outline that turns into a 2-pixel accent
// one when focused.
FocusScope {
    id: field
    property alias text: input.text
    property string label
    property string hint
    property string icon
    property bool secret: false
    property alias input: input
    property Item trailing: null
    signal accepted()

    implicitHeight: 60
    implicitWidth: 320

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Brand.panel
        border.width: input.activeFocus ? 2 : 1
        border.color: input.activeFocus ? Brand.accent : Brand.line
    }

    Icon {
        id: leading
        name: field.icon
        size: 22
        color: input.activeFocus ? Brand.accent : Brand.mutedText
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
    }

    Text {
        id: labelText
        text: field.label
        color: input.activeFocus ? Brand.accent : Brand.mutedText
        readonly property bool raised: input.activeFocus || input.text.length > 0
        x: leading.x + leading.width + 12
        y: raised ? 8 : (field.height - height) / 2
        font.pixelSize: raised ? 12 : 16
        Behavior on y { NumberAnimation { duration: 120 } }
        Behavior on font.pixelSize { NumberAnimation { duration: 120 } }
    }

    Text {
        text: field.hint
        visible: input.activeFocus && input.text.length === 0
        color: Brand.mutedText
        opacity: 0.6
        font.pixelSize: 16
        x: input.x
        y: input.y
    }

    TextInput {
        id: input
        focus: true
        anchors.left: leading.right
        anchors.leftMargin: 12
        anchors.right: trailingHolder.left
        anchors.rightMargin: 8
        y: 28
        color: "white"
        font.pixelSize: 16
        selectByMouse: true
        selectionColor: Brand.accent
        clip: true
        echoMode: field.secret ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        onAccepted: field.accepted()
    }

    Item {
        id: trailingHolder
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: field.trailing ? field.trailing.width : 8
        height: parent.height
        children: field.trailing ? [field.trailing] : []
    }

    MouseArea {
        anchors.fill: parent
        anchors.rightMargin: trailingHolder.width + 8
        cursorShape: Qt.IBeamCursor
        onPressed: (mouse) => { input.forceActiveFocus(); mouse.accepted = false }
    }
}
