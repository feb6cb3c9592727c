import QtQuick
import Miravo

// The banner of the channel on the air: its logo, number and name, what is
// on now with its times and progress, what comes next, and the keys.
Rectangle {
    id: bannerBox
    required property PlayerController controller
    width: 520
    height: bannerRow.implicitHeight + 28
    radius: 14
    color: Qt.rgba(Brand.panel.r, Brand.panel.g, Brand.panel.b, 0.92)
    readonly property var info: bannerBox.controller.banner
    Row {
        id: bannerRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 14
        spacing: 14
        ChannelLogo { url: bannerBox.controller.logo; name: bannerBox.controller.title; size: 64 }
        Column {
            width: bannerRow.width - 64 - 14
            spacing: 4
            Text {
                width: parent.width
                text: bannerBox.info.name || ""
                color: "white"
                font.pixelSize: 18
                font.weight: Font.Black
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                text: bannerBox.info.now || ""
                color: "white"
                font.pixelSize: 14
                elide: Text.ElideRight
            }
            Row {
                visible: bannerBox.info.hasGuide === true
                spacing: 8
                Text { text: bannerBox.info.start || ""; color: Brand.mutedText; font.pixelSize: 12 }
                ProgressStrip { width: 200; value: bannerBox.info.progress || 0; anchors.verticalCenter: parent.verticalCenter }
                Text { text: bannerBox.info.end || ""; color: Brand.mutedText; font.pixelSize: 12 }
            }
            Text {
                visible: (bannerBox.info.next || "") !== ""
                width: parent.width
                text: bannerBox.info.next || ""
                color: Brand.mutedText
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            Text {
                text: "↑ ↓ cambiar canal  ·  L lista de canales"
                color: Brand.mutedText
                font.pixelSize: 12
            }
        }
    }
}
