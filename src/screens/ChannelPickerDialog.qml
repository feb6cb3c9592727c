import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Miravo

// "Elegir canal": the live categories on the left, their channels or the
// search results on the right. Emits chosen(streamId) for a row, or
// dismissed() when it closes without a choice; then finished().
Popup {
    id: dialog
    objectName: "channelPicker"
    property alias catalog: picker.catalog
    property alias picker: picker
    property bool answered: false
    signal chosen(var streamId)
    signal dismissed()
    // Closed either way: whoever opened it takes the keys back.
    signal finished()

    width: 820
    height: 580
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    ChannelPicker { id: picker }

    function start() {
        answered = false
        picker.reset()
        search.text = ""
        list.currentIndex = 0
        list.positionViewAtBeginning()
        open()
    }
    function choose(row) {
        const id = picker.streamIdAt(row)
        if (id < 0)
            return
        answered = true
        chosen(id)
        close()
    }

    onOpened: search.forceActiveFocus()
    onClosed: {
        if (!answered)
            dismissed()
        finished()
    }

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }
    background: Rectangle {
        radius: 18
        color: Brand.panel
        border.color: Brand.line
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Header: title, search, close.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 18
            spacing: 16
            Text {
                text: "Elegir canal"
                color: "white"
                font.pixelSize: 20
                font.weight: Font.ExtraBold
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 44
                radius: 12
                color: Brand.background
                border.width: search.activeFocus ? 2 : 1
                border.color: search.activeFocus ? Brand.accent : Brand.line
                Icon {
                    id: searchIcon
                    name: "search"
                    size: 22
                    color: search.activeFocus ? Brand.accent : Brand.mutedText
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
                TextInput {
                    id: search
                    objectName: "pickerSearch"
                    anchors.left: searchIcon.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    color: "white"
                    font.pixelSize: 15
                    clip: true
                    selectByMouse: true
                    selectionColor: Brand.accent
                    activeFocusOnTab: true
                    onTextEdited: picker.query = text
                    Keys.onDownPressed: list.enter()
                    Keys.onReturnPressed: list.enter()
                    Keys.onEnterPressed: list.enter()
                    Text {
                        text: "Buscar canal…"
                        color: Brand.mutedText
                        font.pixelSize: 15
                        visible: search.text.length === 0
                    }
                }
                Connections {
                    target: picker
                    function onQueryChanged() { if (search.text !== picker.query) search.text = picker.query }
                }
            }
            AbstractButton {
                id: closeButton
                implicitWidth: 40
                implicitHeight: 40
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: dialog.close()
                background: Rectangle {
                    radius: 20
                    color: closeButton.hovered || closeButton.visualFocus ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                    border.width: closeButton.visualFocus ? 2 : 0
                    border.color: Brand.accent
                }
                contentItem: Icon { name: "close"; size: 22; color: "white"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Brand.line }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            CategoryList {
                Layout.preferredWidth: 250
                Layout.fillHeight: true
                entries: picker.categories
                selectedId: picker.highlighted
                onChosen: (id) => {
                    picker.chooseCategory(id)
                    list.positionViewAtBeginning()
                }
            }
            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Brand.line }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    id: list
                    objectName: "pickerChannels"
                    anchors.fill: parent
                    anchors.margins: 8
                    clip: true
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: picker.channels
                    visible: picker.channels.count > 0
                    keyNavigationEnabled: true
                    activeFocusOnTab: true
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                    function enter() {
                        if (count === 0)
                            return
                        if (currentIndex < 0)
                            currentIndex = 0
                        forceActiveFocus()
                    }
                    Keys.onReturnPressed: dialog.choose(currentIndex)
                    Keys.onEnterPressed: dialog.choose(currentIndex)
                    Keys.onSpacePressed: dialog.choose(currentIndex)
                    Keys.onUpPressed: (event) => {
                        if (currentIndex <= 0)
                            search.forceActiveFocus()
                        else
                            decrementCurrentIndex()
                    }

                    delegate: Item {
                        id: row
                        required property int index
                        required property string name
                        required property string logo
                        readonly property bool lit: hover.containsMouse || (ListView.isCurrentItem && list.activeFocus)
                        width: ListView.view.width
                        height: 56

                        Rectangle {
                            anchors.fill: parent
                            anchors.rightMargin: 10
                            radius: 10
                            color: row.lit ? Qt.rgba(0, 0, 0, 0.32) : "transparent"
                            border.width: row.ListView.isCurrentItem && list.activeFocus ? 1 : 0
                            border.color: Brand.accent
                        }
                        Row {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 14
                            ChannelLogo {
                                size: 36
                                url: row.logo
                                name: row.name
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: row.name
                                color: "white"
                                font.pixelSize: 15
                                elide: Text.ElideRight
                                width: row.width - 90
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        MouseArea {
                            id: hover
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: dialog.choose(row.index)
                        }
                    }
                }

                EmptyState {
                    anchors.centerIn: parent
                    visible: picker.channels.count === 0
                    icon: "tv_off"
                    text: "No hay canales aquí"
                }
            }
        }
    }
}
