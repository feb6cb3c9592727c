import QtQuick
import Miravo

// The banner of the channel on the air: its logo, number and name, what is
// on now with its times and progress, what comes next, and the keys. On a
// channel with archive it offers the programme on air from its start; over a
// programme of the archive, the way back to live.
Rectangle {
    id: bannerBox
    required property PlayerController controller
    width: 560
    height: bannerRow.implicitHeight + 28
    radius: 14
    color: Qt.rgba(Brand.panel.r, Brand.panel.g, Brand.panel.b, 0.92)
    readonly property var info: bannerBox.controller.banner
    readonly property string action: info.action || ""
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
            Item {
                width: parent.width
                height: Math.max(nameText.implicitHeight, actionButton.visible ? actionButton.height : 0)
                Text {
                    id: nameText
                    anchors.left: parent.left
                    anchors.right: actionButton.visible ? actionButton.left : parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: bannerBox.info.name || ""
                    color: "white"
                    font.pixelSize: 18
                    font.weight: Font.Black
                    elide: Text.ElideRight
                }
                OutlineButton {
                    id: actionButton
                    objectName: "bannerAction"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bannerBox.action !== ""
                    implicitHeight: 36
                    focusPolicy: Qt.NoFocus
                    text: bannerBox.action === "live" ? "En vivo" : "Desde el inicio"
                    iconName: bannerBox.action === "live" ? "live_tv" : "replay"
                    busy: bannerBox.controller.startingOver
                    onClicked: bannerBox.action === "live" ? bannerBox.controller.goLive()
                                                           : bannerBox.controller.startOver()
                }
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
                width: parent.width
                text: bannerBox.info.keys || ""
                color: Brand.mutedText
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
    }
}
