import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Miravo

// The signed-in frame: the sidebar with its entries and the page area.
Rectangle {
    id: shell
    color: Brand.background
    property int page: 0
    readonly property var entries: [
        { icon: "home", label: "Inicio" },
        { icon: "live_tv", label: "TV en vivo" },
        { icon: "sports_soccer", label: "Eventos" },
        { icon: "movie", label: "Películas" },
        { icon: "video_library", label: "Series" },
        { icon: "search", label: "Buscar" },
        { icon: "settings", label: "Ajustes" }
    ]

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 240
            color: Brand.panel
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 6
                BrandLogo { logoWidth: 150; Layout.preferredWidth: implicitWidth; Layout.preferredHeight: implicitHeight; Layout.bottomMargin: 18; Layout.topMargin: 8 }
                Repeater {
                    model: shell.entries
                    delegate: AbstractButton {
                        id: entry
                        Layout.fillWidth: true
                        implicitHeight: 46
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        readonly property bool selected: shell.page === index
                        readonly property bool active: hovered || visualFocus
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        onClicked: shell.page = index
                        background: Rectangle {
                            radius: 12
                            color: entry.selected ? Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.18)
                                                  : (entry.active ? Qt.rgba(1, 1, 1, 0.06) : "transparent")
                            border.width: entry.visualFocus ? 2 : 0
                            border.color: Brand.accent
                        }
                        contentItem: Row {
                            spacing: 12
                            leftPadding: 12
                            Icon { name: modelData.icon; size: 22; color: entry.selected ? Brand.accent : (entry.active ? "white" : Brand.mutedText); anchors.verticalCenter: parent.verticalCenter }
                            Text { text: modelData.label; color: entry.selected || entry.active ? "white" : Brand.mutedText; font.pixelSize: 15; font.weight: entry.selected ? Font.Bold : Font.Normal; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }
                Item { Layout.fillHeight: true }
                Row {
                    spacing: 10
                    ProfileAvatar {
                        size: 40
                        name: app.profiles.name
                        color: app.profiles.color
                        kid: app.profiles.kid
                        imageUrl: app.profiles.avatarImage
                    }
                    Text { text: app.profiles.name; color: "white"; font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyPage {
                anchors.fill: parent
                icon: shell.entries[shell.page].icon
                text: shell.entries[shell.page].label + "\nEsta sección llega pronto."
            }
        }
    }
}
