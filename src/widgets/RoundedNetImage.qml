import QtQuick
import Qt5Compat.GraphicalEffects
import Miravo.Widgets

// A NetImage cropped to fill its box, with round corners; until the picture
// is in, the placeholder rounds itself the same.
Item {
    id: box
    property alias url: image.url
    property alias cacheWidth: image.cacheWidth
    property alias cacheHeight: image.cacheHeight
    property real radius: 10
    readonly property alias ready: image.ready

    NetImage {
        id: image
        anchors.fill: parent
        fit: Image.PreserveAspectCrop
        placeholder: ImagePlaceholder { radius: box.radius }
        // Only a picture needs the rounded mask.
        layer.enabled: image.ready
        layer.effect: OpacityMask { maskSource: mask }
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: box.radius
        visible: false
        layer.enabled: image.ready
    }
}
