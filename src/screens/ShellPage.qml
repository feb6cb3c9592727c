import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Miravo

// The signed-in frame: the sidebar and the content area (the catalogue's
// loading or error view, then the pages).
Rectangle {
    id: shell
    color: Brand.background
    property AppContext context
    property PageHost host

    // Pages watch this to know when they are shown or left.
    readonly property ShellNav nav: controller.nav

    // Pages by section index.
    readonly property list<Component> pages: [
        Component { HomePage { context: shell.context; host: shell.host } },     // 0 Inicio
        Component { LivePage { context: shell.context; host: shell.host } },     // 1 TV en vivo
        Component { EventsPage { context: shell.context } },                     // 2 Eventos
        Component { MoviesPage { context: shell.context; host: shell.host } },   // 3 Películas
        Component { SeriesPage { context: shell.context; host: shell.host } },   // 4 Series
        Component { SearchPage { context: shell.context; host: shell.host } },   // 5 Buscar
        Component { SettingsPage { context: shell.context; host: shell.host } }, // 6 Ajustes
        Component { GuidePage { context: shell.context; host: shell.host } }     // 7 Guía, after TV en vivo in the sidebar
    ]

    ShellController {
        id: controller
        context: shell.context
        host: shell.host
        window: shell.Window.window
        onMessage: (text) => snack.show(text)
    }

    // A sidebar entry. Keyboard focus is drawn exactly like hover.
    component NavItem: AbstractButton {
        id: item
        property string iconName
        property bool selected: false
        readonly property bool lit: hovered || activeFocus
        implicitHeight: 48
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        background: Item {
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: Brand.background
                opacity: item.lit && !item.selected ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 140 } }
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                opacity: item.selected ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 140 } }
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Brand.accent }
                    GradientStop { position: 1; color: Brand.deepAccent }
                }
                border.width: item.lit ? 2 : 0
                border.color: Qt.rgba(1, 1, 1, 0.55)
            }
        }
        contentItem: Row {
            spacing: 14
            leftPadding: 14
            Icon {
                name: item.iconName
                size: 22
                anchors.verticalCenter: parent.verticalCenter
                color: item.selected || item.lit ? "white" : Brand.mutedText
                Behavior on color { ColorAnimation { duration: 140 } }
            }
            Text {
                text: item.text
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: 15
                font.weight: item.selected ? Font.ExtraBold : Font.Medium
                color: item.selected || item.lit ? "white" : Brand.mutedText
                Behavior on color { ColorAnimation { duration: 140 } }
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // ------------------------------------------------------------ sidebar
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 232
            color: Brand.panel

            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: Brand.line
                opacity: 0.6
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.topMargin: 22
                anchors.bottomMargin: 16
                spacing: 4

                BrandLogo {
                    logoWidth: 84
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: implicitWidth
                    Layout.preferredHeight: implicitHeight
                    Layout.bottomMargin: 22
                }

                Repeater {
                    model: controller.entries
                    delegate: NavItem {
                        required property var modelData
                        required property int index
                        objectName: "nav:" + modelData.label
                        Layout.fillWidth: true
                        text: modelData.label
                        iconName: modelData.icon
                        selected: !modelData.multi && modelData.index === controller.current
                        onClicked: controller.activate(index)
                    }
                }

                Item { Layout.fillHeight: true }

                Row {
                    visible: controller.refreshing
                    spacing: 10
                    Layout.leftMargin: 8
                    Layout.bottomMargin: 10
                    BusyIndicator {
                        width: 20
                        height: 20
                        padding: 0
                        running: parent.visible
                        anchors.verticalCenter: parent.verticalCenter
                        Material.accent: Brand.accent
                    }
                    Text {
                        text: "Actualizando contenido..."
                        color: Brand.mutedText
                        font.pixelSize: 12
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }

                // Profile switcher.
                AbstractButton {
                    id: switcher
                    objectName: "profileSwitcher"
                    visible: controller.hasProfile
                    Layout.fillWidth: true
                    implicitHeight: 64
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    readonly property bool lit: hovered || activeFocus
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: controller.openProfiles()

                    background: Rectangle {
                        radius: 14
                        color: switcher.lit ? Brand.background : Brand.surface
                        border.color: Brand.line
                        border.width: 1
                        Behavior on color { ColorAnimation { duration: 140 } }
                    }
                    contentItem: RowLayout {
                        spacing: 10
                        ProfileAvatar {
                            size: 40
                            Layout.leftMargin: 10
                            name: controller.profileName
                            color: controller.profileColor
                            imageUrl: controller.profileAvatar
                        }
                        ColumnLayout {
                            spacing: 3
                            Layout.fillWidth: true
                            Text {
                                text: controller.profileName
                                color: "white"
                                font.pixelSize: 14
                                font.bold: true
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Layout.fillWidth: true
                            }
                            KidBadge {
                                visible: controller.profileKid
                                size: 10
                            }
                            Text {
                                visible: !controller.profileKid
                                text: "Cambiar perfil"
                                color: Brand.mutedText
                                font.pixelSize: 12
                            }
                        }
                        Icon {
                            name: "swap_horiz"
                            size: 20
                            color: switcher.lit ? "white" : Brand.mutedText
                            Layout.rightMargin: 10
                        }
                    }
                }
            }
        }

        // ------------------------------------------------------- content area
        Item {
            id: content
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            // Catalogue loading.
            Column {
                visible: controller.contentState === ShellController.Loading
                anchors.centerIn: parent
                width: Math.min(parent.width - 80, 560)
                spacing: 18
                BusyIndicator {
                    width: 72
                    height: 72
                    running: parent.visible
                    anchors.horizontalCenter: parent.horizontalCenter
                    Material.accent: Brand.accent
                }
                Text {
                    width: parent.width
                    text: controller.loadingText
                    color: "white"
                    font.pixelSize: 18
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Text {
                    width: parent.width
                    text: "La primera vez tarda un poco más."
                    color: Brand.mutedText
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            // Catalogue error.
            Column {
                visible: controller.contentState === ShellController.Error
                anchors.centerIn: parent
                width: Math.min(parent.width - 80, 560)
                spacing: 14
                Icon {
                    name: "wifi_off"
                    size: 64
                    color: Brand.mutedText
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                Text {
                    width: parent.width
                    text: "No se pudo cargar el contenido"
                    color: "white"
                    font.pixelSize: 22
                    font.weight: Font.ExtraBold
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Text {
                    width: parent.width
                    text: controller.errorText
                    color: Brand.mutedText
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Item { width: 1; height: 6 }
                PrimaryButton {
                    id: retryButton
                    text: "Reintentar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    implicitWidth: retryRow.implicitWidth + 48
                    onClicked: controller.retry()
                    contentItem: Item {
                        Row {
                            id: retryRow
                            anchors.centerIn: parent
                            spacing: 8
                            Icon { name: "refresh"; size: 20; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                text: retryButton.text
                                color: "white"
                                font.pixelSize: 15
                                font.weight: Font.Bold
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }

            // The pages: all stacked, only the current one shown. A page is
            // built on its first visit and then stays alive; a page with a
            // `shown` property lets its view go while another one is shown.
            Repeater {
                model: shell.pages.length
                delegate: Loader {
                    required property int index
                    anchors.fill: content
                    readonly property bool ready: controller.contentState === ShellController.Pages
                    active: ready && controller.visited.indexOf(index) >= 0
                    visible: ready && index === controller.current
                    sourceComponent: shell.pages[index]
                    onLoaded: {
                        const section = controller.sections[index]
                        if (item.nav !== undefined) item.nav = controller.nav
                        if (item.shell !== undefined) item.shell = controller
                        if (item.sectionIndex !== undefined) item.sectionIndex = index
                        if (item.label !== undefined) item.label = section.label
                        if (item.icon !== undefined) item.icon = section.icon
                        if (item.shown !== undefined) item.shown = Qt.binding(() => controller.current === index)
                    }
                }
            }
        }
    }

    Snack {
        id: snack
        objectName: "shellSnack"
    }
}
