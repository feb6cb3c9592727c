import QtQuick
import Miravo.Widgets

// The frame of a modal dialog over the whole window: a dimmed backdrop that
// takes every click (a click outside closes the dialog only when
// `closeOnOutside`), and a centred dark card holding the dialog's content
// in a column.
FocusScope {
    id: frame
    property int cardWidth: 420
    property bool closeOnOutside: false
    default property alias content: column.data
    property alias spacing: column.spacing
    signal outsideClicked()
    anchors.fill: parent
    focus: true

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.62)
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onClicked: if (frame.closeOnOutside) frame.outsideClicked()
            onWheel: (wheel) => { wheel.accepted = true }
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: frame.cardWidth
        height: column.implicitHeight + 48
        radius: 16
        color: Brand.panel
        border.color: Brand.line
        // Clicks on the card do not reach the backdrop.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        Column {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24
            spacing: 14
        }
    }
}
