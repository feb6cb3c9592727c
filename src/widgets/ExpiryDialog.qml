import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Miravo.Widgets

// The account expiry notice over the whole window. An expired account's
// notice ignores clicks outside it; "Cerrar" (or Escape) always closes it.
FocusScope {
    id: dialog
    property bool expired: false
    property string title
    property string message
    property string phone
    property string prettyPhone
    property string chatMessage

    readonly property color tone: expired ? Brand.danger : Brand.starAmber
    anchors.fill: parent
    focus: true

    function close() { dialog.Hosted.done() }

    Keys.onEscapePressed: dialog.close()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.62)
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onClicked: if (!dialog.expired) dialog.close()
            onWheel: (wheel) => { wheel.accepted = true }
        }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 460
        height: column.implicitHeight + 56
        radius: 18
        color: "transparent"

        // Dark diagonal gradient, tinted by the notice's tone.
        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: Qt.rgba(dialog.tone.r, dialog.tone.g, dialog.tone.b, 0.45)
                strokeWidth: 1
                fillGradient: LinearGradient {
                    x1: 0; y1: 0
                    x2: card.width; y2: card.height
                    GradientStop { position: 0; color: Qt.tint(Brand.panel, Qt.rgba(dialog.tone.r, dialog.tone.g, dialog.tone.b, 0.22)) }
                    GradientStop { position: 0.55; color: Brand.panel }
                    GradientStop { position: 1; color: Brand.background }
                }
                startX: 18; startY: 0
                PathLine { x: card.width - 18; y: 0 }
                PathArc { x: card.width; y: 18; radiusX: 18; radiusY: 18 }
                PathLine { x: card.width; y: card.height - 18 }
                PathArc { x: card.width - 18; y: card.height; radiusX: 18; radiusY: 18 }
                PathLine { x: 18; y: card.height }
                PathArc { x: 0; y: card.height - 18; radiusX: 18; radiusY: 18 }
                PathLine { x: 0; y: 18 }
                PathArc { x: 18; y: 0; radiusX: 18; radiusY: 18 }
            }
        }
        // Swallows clicks so that they do not reach the backdrop.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 28
            spacing: 14

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: dialog.expired ? "⛔" : "⏰"
                font.pixelSize: 44
            }
            Text {
                Layout.fillWidth: true
                text: dialog.title
                color: dialog.tone
                font.pixelSize: 24
                font.weight: Font.ExtraBold
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                Layout.fillWidth: true
                // The phone number never breaks across lines.
                text: dialog.message.split(dialog.prettyPhone).join(dialog.prettyPhone.replace(/ /g, "\u00a0"))
                color: "white"
                font.pixelSize: 16
                lineHeight: 1.2
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
            Item { Layout.preferredHeight: 4 }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12

                PrimaryButton {
                    id: chat
                    focus: true
                    fill: Brand.chatGreen
                    text: "WhatsApp " + dialog.prettyPhone
                    implicitWidth: chatRow.implicitWidth + 40
                    onClicked: Helpers.openWhatsApp(dialog.phone, dialog.chatMessage)
                    KeyNavigation.right: closeButton
                    KeyNavigation.tab: closeButton
                    contentItem: Item {
                        Row {
                            id: chatRow
                            anchors.centerIn: parent
                            spacing: 8
                            Icon { name: "chat"; size: 20; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                text: chat.text
                                color: "white"
                                font.pixelSize: 15
                                font.weight: Font.Bold
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }

                AbstractButton {
                    id: closeButton
                    text: "Cerrar"
                    implicitHeight: 52
                    implicitWidth: closeLabel.implicitWidth + 40
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    readonly property bool lit: hovered || activeFocus
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    KeyNavigation.left: chat
                    KeyNavigation.tab: chat
                    onClicked: dialog.close()
                    background: Rectangle {
                        radius: 12
                        color: closeButton.lit ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
                        border.width: closeButton.lit ? 2 : 1
                        border.color: closeButton.lit ? "white" : Brand.line
                    }
                    contentItem: Text {
                        id: closeLabel
                        text: closeButton.text
                        color: "white"
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }
}
