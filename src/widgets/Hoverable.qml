import QtQuick

// Hover and keyboard-focus highlighting with click and keyboard activation.
// The content reads `active` (hovered or focused) and draws both the same
// way. A click emits tap, a double click doubleTap, and Enter or Space tap
// while it has the focus. The whole box, transparent parts included, takes
// the clicks.
FocusScope {
    id: root
    default property alias content: holder.data
    // Whether something listens to tap: the pointer shows the clicking hand.
    property bool tappable: true
    property bool autofocus: false
    readonly property bool hovered: mouse.containsMouse
    readonly property bool focused: activeFocus
    readonly property bool active: hovered || focused

    signal tap()
    signal doubleTap()

    activeFocusOnTab: true
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            if (!event.isAutoRepeat) root.tap()
            event.accepted = true
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tap()
        onDoubleClicked: root.doubleTap()
    }

    Component.onCompleted: if (autofocus) forceActiveFocus()
}
