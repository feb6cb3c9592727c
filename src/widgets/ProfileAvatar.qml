import QtQuick
import Miravo

// A viewer's avatar: the chosen image, or the first letter of the name on
// the profile's colour; a small amber mark for kids profiles.
Item {
    id: avatar
    property string name
    property string color
    property string imageUrl
    property bool kid: false
    property real size: 140
    width: size
    height: size

    Rectangle {
        id: face
        anchors.fill: parent
        radius: avatar.size * 0.16
        gradient: Gradient {
            GradientStop { position: 0; color: Helpers.hexColor(avatar.color) }
            GradientStop { position: 1; color: Qt.darker(Helpers.hexColor(avatar.color), 1.6) }
        }
        Text {
            anchors.centerIn: parent
            visible: image.status !== Image.Ready
            text: {
                const chars = Array.from(avatar.name.trim())
                return chars.length ? chars[0].toUpperCase() : "?"
            }
            color: "white"
            font.pixelSize: avatar.size * 0.45
            font.weight: Font.Black
        }
        Image {
            id: image
            anchors.fill: parent
            source: avatar.imageUrl.startsWith("http") ? avatar.imageUrl : ""
            sourceSize.width: avatar.size * 2
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            visible: status === Image.Ready
        }
    }
    Rectangle {
        visible: avatar.kid
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: -4
        width: avatar.size * 0.3
        height: width
        radius: width / 2
        color: Brand.kidsAmber
        border.color: Brand.background
        border.width: 3
        Icon { anchors.centerIn: parent; name: "child_care"; size: parent.width * 0.6; color: "black" }
    }
}
