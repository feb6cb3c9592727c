import QtQuick
import Miravo.Widgets

// A viewer's avatar: the profile's colour with the first letter of its name,
// the chosen image over it once that has loaded, and the kids badge on
// avatars big enough to carry it.
Item {
    id: root
    property string name
    property string color
    // The address of the chosen picture; none for the letter alone.
    property string imageUrl
    property bool kid: false
    property real size: 140
    // True once the avatar's picture is on screen.
    readonly property bool pictureReady: picture.ready
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Item {
        id: face
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            radius: 0.14 * root.size
            color: Helpers.hexColor(root.color)
        }
        Text {
            anchors.centerIn: parent
            visible: !picture.ready
            text: Helpers.avatarInitial(root.name)
            color: "white"
            font.pixelSize: Math.max(1, 0.46 * root.size)
            font.weight: Font.Black
        }
        NetImage {
            id: picture
            anchors.fill: parent
            url: root.imageUrl
            fit: Image.PreserveAspectCrop
            cacheWidth: Math.round(2 * root.size)
            radius: 0.14 * root.size
            placeholder: Item {}
        }
    }

    KidBadge {
        visible: root.kid && root.size >= 60
        size: root.size >= 120 ? 13 : 11
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 0.05 * root.size
    }
}
