import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Miravo

// Guía: categories | the day chooser, the time ruler and the grid of
// channels and programmes, with the programme's panel over it. Draws
// GuideController's state and forwards input to it; the grid shows only
// the rows that fit, each over the hours in view.
FocusScope {
    id: page
    // The shell's navigation handle and this page's index in it.
    property ShellNav nav: null
    property int sectionIndex: 7
    property AppContext context
    property PageHost host
    property alias controller: guide
    readonly property real channelWidth: 220
    readonly property real rowHeight: 64
    readonly property real pps: guide.pixelsPerMinute / 60

    GuideController {
        id: guide
        context: page.context
        host: page.host
        timeWidth: Math.max(0, grid.width - page.channelWidth)
        pageRows: Math.max(1, Math.floor(grid.height / page.rowHeight))
    }

    // The shell hands the navigation over once the page is made, on its
    // first visit: the page is the one shown then.
    onNavChanged: follow()
    function follow() {
        if (!page.nav) return
        guide.pageActive = page.nav.current === page.sectionIndex
        if (guide.pageActive) page.takeKeys()
    }
    function takeKeys() {
        if (guide.detail.open) panel.forceActiveFocus()
        else grid.forceActiveFocus()
    }
    Connections {
        target: page.nav
        ignoreUnknownSignals: true
        function onChanged() { page.follow() }
    }
    Connections {
        target: guide.detail
        function onChanged() { page.takeKeys() }
    }
    Connections {
        target: guide
        function onPlayerClosed() { page.takeKeys() }
    }

    Rectangle { anchors.fill: parent; color: Brand.background }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // 1. Categories, as on the Live TV page.
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 250
            color: Brand.panel
            CategoryList {
                anchors.fill: parent
                entries: guide.categories
                selectedId: guide.selectedCategory
                onChosen: (id) => {
                    guide.selectCategory(id)
                    grid.forceActiveFocus()
                }
            }
        }
        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: Brand.line }

        // 2. Days, hours and the grid.
        ColumnLayout {
            Layout.fillHeight: true
            Layout.fillWidth: true
            spacing: 0

            // The day chooser and "Ahora".
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 72
                ListView {
                    id: dayList
                    objectName: "guideDays"
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: nowButton.left
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    height: 52
                    orientation: ListView.Horizontal
                    spacing: 8
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: guide.days
                    currentIndex: guide.dayIndex
                    onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
                    delegate: AbstractButton {
                        id: dayChip
                        required property var modelData
                        required property int index
                        readonly property bool chosen: index === guide.dayIndex
                        objectName: "guideDay:" + modelData.label
                        width: Math.max(76, dayColumn.implicitWidth + 24)
                        height: 52
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        onClicked: {
                            guide.chooseDay(index)
                            grid.forceActiveFocus()
                        }
                        background: Rectangle {
                            radius: 12
                            color: dayChip.chosen ? Brand.accent
                                                  : (dayChip.hovered || dayChip.visualFocus ? Brand.surface : Brand.panel)
                            border.width: dayChip.visualFocus ? 2 : 1
                            border.color: dayChip.visualFocus ? "white" : (dayChip.chosen ? Brand.accent : Brand.line)
                        }
                        contentItem: Item {
                            Column {
                                id: dayColumn
                                anchors.centerIn: parent
                                spacing: 1
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: dayChip.modelData.label
                                    color: "white"
                                    font.pixelSize: 14
                                    font.weight: Font.Bold
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: dayChip.modelData.date
                                    color: dayChip.chosen ? Qt.rgba(1, 1, 1, 0.85) : Brand.mutedText
                                    font.pixelSize: 12
                                }
                            }
                        }
                    }
                }
                OutlineButton {
                    id: nowButton
                    objectName: "guideNow"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Ahora"
                    iconName: "schedule"
                    onClicked: {
                        guide.jumpToNow()
                        grid.forceActiveFocus()
                    }
                }
            }

            // The guide is still coming, or could not be read.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: guide.guideLoading || guide.guideError.length > 0 ? 30 : 0
                visible: Layout.preferredHeight > 0
                IndeterminateBar {
                    visible: guide.guideLoading
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 16
                    anchors.top: parent.top
                    height: 4
                }
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 6
                    text: guide.guideLoading ? "Cargando la guía…" : guide.guideError
                    color: guide.guideLoading ? Brand.mutedText : Brand.starAmber
                    font.pixelSize: 13
                }
            }

            // The ruler: the day, then the half hours.
            Item {
                id: ruler
                objectName: "guideRuler"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                clip: true
                Rectangle { anchors.fill: parent; color: Brand.panel }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Brand.line }
                Text {
                    x: 16
                    width: page.channelWidth - 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: guide.rulerDay
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                Item {
                    x: page.channelWidth
                    width: parent.width - page.channelWidth
                    height: parent.height
                    clip: true
                    Repeater {
                        model: guide.ruler
                        delegate: Item {
                            required property var modelData
                            x: (modelData.time - guide.viewStart) * page.pps
                            height: ruler.height
                            Rectangle { width: 1; height: 10; anchors.bottom: parent.bottom; color: Brand.mutedText }
                            Text {
                                x: 6
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.day.length > 0 ? modelData.day + " " + modelData.label : modelData.label
                                color: modelData.day.length > 0 ? "white" : Brand.mutedText
                                font.pixelSize: 13
                                font.weight: modelData.day.length > 0 ? Font.Bold : Font.Normal
                            }
                        }
                    }
                }
            }

            // The grid.
            FocusScope {
                id: grid
                objectName: "guideGrid"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                focus: true
                activeFocusOnTab: true

                Keys.onPressed: (event) => {
                    if (guide.handleKey(event.key, event.modifiers)) event.accepted = true
                }

                Repeater {
                    model: guide.channelCount > 0 ? guide.pageRows + 1 : 0
                    delegate: GuideRow {
                        y: index * page.rowHeight
                        width: grid.width - 12
                        height: page.rowHeight
                        controller: guide
                        channelWidth: page.channelWidth
                    }
                }

                // Now.
                Rectangle {
                    objectName: "guideNowLine"
                    readonly property real at: (guide.now - guide.viewStart) * page.pps // qmllint disable type
                    visible: guide.channelCount > 0 && at >= 0 && at <= grid.width - page.channelWidth - 12
                    x: page.channelWidth + at - 1
                    width: 2
                    height: Math.min(grid.height, (guide.channelCount - guide.topRow) * page.rowHeight)
                    color: Brand.danger
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 10
                        height: 10
                        radius: 5
                        color: Brand.danger
                    }
                }

                ScrollBar {
                    id: scroller
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    orientation: Qt.Vertical
                    policy: guide.channelCount > guide.pageRows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    size: guide.channelCount > 0 ? Math.min(1, guide.pageRows / guide.channelCount) : 1
                    position: guide.channelCount > 0 ? guide.topRow / guide.channelCount : 0
                    onPositionChanged: if (pressed) guide.showRow(Math.round(position * guide.channelCount))
                }

                // The wheel scrolls the channels; with Shift, the hours.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    onWheel: (wheel) => {
                        guide.wheel(wheel.angleDelta.x, wheel.angleDelta.y, wheel.modifiers)
                        wheel.accepted = true
                    }
                }

                EmptyState {
                    anchors.fill: parent
                    visible: guide.channelCount === 0
                    icon: guide.emptyIcon
                    text: guide.emptyText
                }
            }
        }
    }

    GuideProgrammePanel {
        id: panel
        objectName: "guideProgrammePanel"
        visible: guide.detail.open
        detail: guide.detail
        onAct: (action) => guide.act(action)
        onClose: guide.closeDetail()
    }
}
