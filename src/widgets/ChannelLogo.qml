import QtQuick
import Miravo.Widgets

// A square channel logo, fitted without cropping; the channel's initials on
// a surface box while it loads or when it has none.
Item {
    id: root
    property string url
    property string name
    property real size: 48
    readonly property string initials: Helpers.initials(name)
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    NetImage {
        id: image
        anchors.fill: parent
        url: root.url
        fit: Image.PreserveAspectFit
        cacheWidth: Math.ceil(root.size * Screen.devicePixelRatio)
        cacheHeight: cacheWidth
        placeholder: Rectangle {
            color: Brand.surface
            radius: 8
            Text {
                anchors.centerIn: parent
                text: root.initials
                color: Brand.mutedText
                font.weight: Font.ExtraBold
                font.pixelSize: Math.max(1, 0.32 * root.size)
            }
        }
        radius: 8
    }
}
