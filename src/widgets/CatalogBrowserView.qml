import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Miravo.Widgets

// The movie and series browser: categories | header (title, count, search,
// sort) over the poster grid. Draws a CatalogBrowser and forwards input.
FocusScope {
    id: root
    property CatalogBrowser browser
    readonly property var layout: browser ? browser.gridFor(gridArea.width)
                                          : { "columns": 2, "tileWidth": 0, "tileHeight": 0, "sideMargin": 28, "columnGap": 20, "rowGap": 18 }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // Categories.
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 250
            color: Brand.panel
            CategoryList {
                objectName: "browserCategories"
                anchors.fill: parent
                entries: root.browser ? root.browser.entries : []
                selectedId: root.browser ? root.browser.selectedCategory : ""
                onChosen: (id) => root.browser.selectCategory(id)
            }
        }
        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: Brand.line }

        Item {
            id: gridArea
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Header.
            Item {
                id: header
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: root.layout.sideMargin
                anchors.rightMargin: root.layout.sideMargin
                height: 96

                Column {
                    anchors.left: parent.left
                    anchors.right: tools.left
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        objectName: "browserHeading"
                        width: parent.width
                        text: root.browser ? root.browser.heading : ""
                        color: "white"
                        font.pixelSize: 26
                        font.weight: Font.Black
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        objectName: "browserCount"
                        text: root.browser ? root.browser.countText : ""
                        color: Brand.mutedText
                        font.pixelSize: 14
                    }
                }

                Row {
                    id: tools
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    // Search field.
                    Rectangle {
                        width: 260
                        height: 46
                        radius: 12
                        color: Brand.panel
                        border.width: searchInput.activeFocus ? 2 : 1
                        border.color: searchInput.activeFocus ? Brand.accent : Brand.line

                        Icon {
                            id: searchIcon
                            name: "search"
                            size: 22
                            color: searchInput.activeFocus ? Brand.accent : Brand.mutedText
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        TextInput {
                            id: searchInput
                            objectName: "browserSearch"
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
                            // A view made again shows the search it was left with.
                            Component.onCompleted: if (root.browser) text = root.browser.searchText
                            onTextChanged: root.browser.setSearch(text)
                            Keys.onEscapePressed: (event) => {
                                if (text.length > 0) {
                                    text = ""
                                    event.accepted = true
                                } else {
                                    event.accepted = false
                                }
                            }
                            Text {
                                text: root.browser ? root.browser.searchHint : ""
                                color: Brand.mutedText
                                font.pixelSize: 15
                                visible: searchInput.text.length === 0
                            }
                        }
                        AbstractButton {
                            id: clearButton
                            objectName: "browserSearchClear"
                            visible: root.browser && root.browser.searchText.length > 0
                            anchors.right: parent.right
                            anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            width: 34
                            height: 34
                            hoverEnabled: true
                            focusPolicy: Qt.StrongFocus
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            onClicked: searchInput.text = ""
                            background: Rectangle {
                                radius: 17
                                color: clearButton.hovered || clearButton.activeFocus ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                            }
                            contentItem: Icon {
                                name: "close"
                                size: 20
                                color: "white"
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }

                    // Sort menu button.
                    AbstractButton {
                        id: sortButton
                        objectName: "browserSort"
                        height: 46
                        implicitWidth: sortRow.implicitWidth + 28
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        readonly property bool lit: hovered || activeFocus || sortMenu.opened
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        onClicked: sortMenu.open()
                        ToolTip.visible: hovered && !sortMenu.opened
                        ToolTip.delay: 500
                        ToolTip.text: "Ordenar"
                        background: Rectangle {
                            radius: 12
                            color: sortButton.lit ? Brand.surface : Brand.panel
                            border.width: sortButton.activeFocus ? 2 : 1
                            border.color: sortButton.activeFocus ? Brand.accent : Brand.line
                        }
                        contentItem: Item {
                            Row {
                                id: sortRow
                                anchors.centerIn: parent
                                spacing: 8
                                Icon { name: "sort"; size: 20; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    text: root.browser ? root.browser.sortLabel : ""
                                    color: "white"
                                    font.pixelSize: 14
                                    font.weight: Font.DemiBold
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }

                        Popup {
                            id: sortMenu
                            objectName: "browserSortMenu"
                            y: sortButton.height + 6
                            x: sortButton.width - width
                            padding: 6
                            focus: true
                            background: Rectangle {
                                radius: 12
                                color: Brand.surface
                                border.color: Brand.line
                            }
                            onOpened: sortOptions.itemAt(root.browser.sort).forceActiveFocus()
                            contentItem: Column {
                                Repeater {
                                    id: sortOptions
                                    model: root.browser ? root.browser.sortLabels : []
                                    delegate: Hoverable {
                                        id: option
                                        required property string modelData
                                        required property int index
                                        objectName: "sortOption:" + modelData
                                        width: 230
                                        height: 42
                                        readonly property bool current: root.browser && index === root.browser.sort
                                        onTap: {
                                            root.browser.setSort(index)
                                            sortMenu.close()
                                        }
                                        Keys.onUpPressed: if (index > 0) sortOptions.itemAt(index - 1).forceActiveFocus()
                                        Keys.onDownPressed: if (index < sortOptions.count - 1) sortOptions.itemAt(index + 1).forceActiveFocus()
                                        Rectangle {
                                            anchors.fill: parent
                                            radius: 8
                                            color: option.active ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
                                        }
                                        Icon {
                                            id: check
                                            name: "check"
                                            size: 18
                                            color: Brand.accent
                                            visible: option.current
                                            anchors.left: parent.left
                                            anchors.leftMargin: 10
                                            anchors.verticalCenter: parent.verticalCenter
                                        }
                                        Text {
                                            anchors.left: parent.left
                                            anchors.leftMargin: 38
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: option.modelData
                                            color: option.current ? "white" : Qt.rgba(1, 1, 1, 0.82)
                                            font.pixelSize: 14
                                            font.weight: option.current ? Font.Bold : Font.Normal
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            GridView {
                id: grid
                objectName: "browserGrid"
                anchors.top: header.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                leftMargin: root.layout.sideMargin
                // The last column's gap falls in the margin; one pixel spare
                // keeps rounding from pushing a column onto the next row.
                rightMargin: root.layout.sideMargin - root.layout.columnGap - 1
                topMargin: 6
                bottomMargin: 28
                clip: true
                cellWidth: root.layout.tileWidth + root.layout.columnGap
                cellHeight: root.layout.tileHeight + root.layout.rowGap
                cacheBuffer: Math.round(cellHeight)
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                model: root.browser ? root.browser.items : null
                visible: count > 0
                activeFocusOnTab: false
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                // A new search keeps the place; a category jumps to the top.
                property real keptY: 0
                Connections {
                    target: root.browser ? root.browser.items : null
                    function onModelAboutToBeReset() { grid.keptY = grid.contentY - grid.originY }
                    // The view starts new rows at the top while it handles
                    // the reset itself, which may come after this handler:
                    // the kept place goes back once it has.
                    function onModelReset() { Qt.callLater(grid.restoreKeptY) } // qmllint disable type
                }
                function restoreKeptY() {
                    const top = grid.originY - grid.topMargin
                    const bottom = Math.max(top, grid.originY + grid.contentHeight + grid.bottomMargin - grid.height)
                    grid.contentY = Math.max(top, Math.min(grid.originY + grid.keptY, bottom))
                }
                Connections {
                    target: root.browser
                    function onScrollToTop() {
                        grid.keptY = -grid.topMargin // a pending restore goes to the top too
                        grid.positionViewAtBeginning()
                    }
                }

                // The browser keeps the place and the focused tile while this
                // view is gone; a view made again takes them back once its
                // rows are laid out.
                property int focusedTile: -1
                property bool placePending: true
                Component.onCompleted: Qt.callLater(grid.takeKeptPlace) // qmllint disable type
                onHeightChanged: if (placePending) Qt.callLater(grid.takeKeptPlace) // qmllint disable type
                onCellHeightChanged: if (placePending) Qt.callLater(grid.takeKeptPlace) // qmllint disable type
                onCountChanged: if (placePending) Qt.callLater(grid.takeKeptPlace) // qmllint disable type
                Component.onDestruction: {
                    if (!root.browser) return
                    root.browser.keptPlace = placePending ? root.browser.keptPlace : contentY - originY
                    const tile = focusedTile >= 0 ? itemAtIndex(focusedTile) : null
                    root.browser.keptTile = tile && tile.focus ? focusedTile : -1
                }
                function takeKeptPlace() {
                    if (!placePending || !root.browser || height <= 0 || cellHeight <= 0 || count === 0) return
                    placePending = false
                    if (root.browser.keptPlace !== 0) { // 0: never left, the view opens at its top
                        keptY = root.browser.keptPlace
                        restoreKeptY()
                    }
                    const index = root.browser.keptTile
                    const tile = index >= 0 && index < count ? itemAtIndex(index) : null
                    if (!tile) return
                    // Focus goes back down the chain without taking the
                    // keyboard from where it is now (the sidebar).
                    const chain = []
                    for (let item = tile; item && item !== root; item = item.parent) chain.unshift(item)
                    for (const item of chain) item.focus = true
                }

                // Arrow keys walk the tiles that Tab reaches one by one.
                function step(from, delta) {
                    const next = from + delta
                    if (next < 0 || next >= count) return false
                    positionViewAtIndex(next, GridView.Contain)
                    const item = itemAtIndex(next)
                    if (item) item.forceActiveFocus(Qt.TabFocusReason)
                    return item !== null
                }

                delegate: PosterCard {
                    id: tile
                    required property int index
                    required title
                    required image
                    required rating
                    required progress
                    required favourite
                    objectName: "poster:" + index
                    width: root.layout.tileWidth
                    onTap: root.browser.activate(index)
                    onActiveFocusChanged: if (activeFocus) {
                        grid.focusedTile = index
                        GridView.view.positionViewAtIndex(index, GridView.Contain)
                    }
                    Keys.onLeftPressed: (event) => { event.accepted = grid.step(index, -1) }
                    Keys.onRightPressed: (event) => { event.accepted = grid.step(index, 1) }
                    Keys.onUpPressed: (event) => { event.accepted = grid.step(index, -root.layout.columns) }
                    Keys.onDownPressed: (event) => { event.accepted = grid.step(index, root.layout.columns) }
                }
            }

            EmptyState {
                objectName: "browserEmpty"
                anchors.top: header.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 40
                visible: root.browser && root.browser.empty
                icon: "movie"
                text: root.browser ? root.browser.emptyMessage : ""
            }
        }
    }
}
