import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Miravo

// TV en vivo: categories | filter and channels | preview with the guide.
// Draws LiveController's state and forwards input to it.
FocusScope {
    id: screen
    // The shell's navigation handle (its `current` page) and this page's index in it.
    property ShellNav nav: null
    property int pageIndex: 1
    property AppContext context
    property PageHost host
    property alias controller: live

    LiveController {
        id: live
        context: screen.context
        host: screen.host
    }

    Connections {
        target: screen.nav
        ignoreUnknownSignals: true
        function onChanged() { live.pageActive = screen.nav.current === screen.pageIndex }
    }

    Rectangle { anchors.fill: parent; color: Brand.background }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // 1. Categories.
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 250
            color: Brand.panel
            CategoryList {
                id: categories
                anchors.fill: parent
                entries: live.categories
                selectedId: live.selectedCategory
                onChosen: (id) => live.selectCategory(id)
            }
        }
        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: Brand.line }

        // 2. Filter and channels.
        Item {
            Layout.fillHeight: true
            Layout.preferredWidth: 360

            Rectangle {
                id: filterBox
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                height: 46
                radius: 12
                color: Brand.panel
                border.width: filterInput.activeFocus ? 2 : 1
                border.color: filterInput.activeFocus ? Brand.accent : Brand.line

                Icon {
                    id: searchIcon
                    name: "search"
                    size: 22
                    color: filterInput.activeFocus ? Brand.accent : Brand.mutedText
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
                TextInput {
                    id: filterInput
                    objectName: "liveFilter"
                    anchors.left: searchIcon.right
                    anchors.leftMargin: 10
                    anchors.right: clearButton.visible ? clearButton.left : parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    color: "white"
                    font.pixelSize: 15
                    clip: true
                    selectByMouse: true
                    selectionColor: Brand.accent
                    activeFocusOnTab: true
                    onTextChanged: live.setFilter(text)
                    Text {
                        text: "Buscar canal o número"
                        color: Brand.mutedText
                        font.pixelSize: 15
                        visible: filterInput.text.length === 0
                    }
                }
                AbstractButton {
                    id: clearButton
                    visible: live.filter.length > 0
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: 34
                    height: 34
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: filterInput.text = ""
                    background: Rectangle {
                        radius: 17
                        color: clearButton.hovered || clearButton.visualFocus ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                    }
                    contentItem: Icon { name: "close"; size: 20; color: "white"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                }
            }

            ListView {
                id: channelList
                objectName: "liveChannels"
                anchors.top: filterBox.bottom
                anchors.topMargin: 8
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                reuseItems: true
                cacheBuffer: 320
                boundsBehavior: Flickable.StopAtBounds
                model: live.channels
                visible: live.channels.count > 0
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                // Filtering and starring keep the place; a category jumps to the top.
                property real keptY: 0
                Connections {
                    target: live.channels
                    function onModelAboutToBeReset() { channelList.keptY = channelList.contentY }
                    function onModelReset() {
                        channelList.contentY = Math.max(channelList.originY,
                            Math.min(channelList.keptY, channelList.originY + channelList.contentHeight - channelList.height))
                    }
                }
                Connections {
                    target: live
                    function onScrollToTop() { channelList.positionViewAtBeginning() }
                }

                delegate: LiveChannelRow {
                    width: channelList.width
                    controller: live
                }
            }

            EmptyState {
                anchors.top: filterBox.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: live.channels.count === 0
                icon: live.emptyIcon
                text: live.emptyText
            }
        }
        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: Brand.line }

        // 3. Preview and guide.
        FocusScope {
            id: previewPanel
            objectName: "livePreviewPanel"
            Layout.fillHeight: true
            Layout.fillWidth: true

            // Enter anywhere in the panel opens the channel full-window.
            Keys.onPressed: (event) => {
                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && live.hasSelection) {
                    live.fullscreenSelected()
                    event.accepted = true
                }
            }

            EmptyState {
                anchors.fill: parent
                visible: !live.hasSelection
                icon: "live_tv"
                text: "Elige un canal para verlo aquí.\nDoble clic para pantalla completa."
            }

            LivePreview {
                anchors.fill: parent
                visible: live.hasSelection
                controller: live
            }
        }
    }
}
