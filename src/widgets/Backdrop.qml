import QtQuick
import Miravo.Widgets

// The full-page background of the detail pages: the picture cropped to fill
// at 45 % opacity (nothing while it loads or when it fails), darkened from
// the left and fading into the page colour at the bottom. An address that
// does not begin with "http" leaves only the gradients.
Item {
    id: root
    property string url

    Rectangle {
        anchors.fill: parent
        color: Brand.background
    }
    NetImage {
        anchors.fill: parent
        url: root.url
        fit: Image.PreserveAspectCrop
        cacheWidth: 1600
        opacity: 0.45
        placeholder: Component { Item {} }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Brand.background }
            GradientStop { position: 0.45; color: Qt.rgba(Brand.background.r, Brand.background.g, Brand.background.b, 0.92) }
            GradientStop { position: 1.0; color: Qt.rgba(Brand.background.r, Brand.background.g, Brand.background.b, 0.35) }
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.55; color: "transparent" }
            GradientStop { position: 1.0; color: Brand.background }
        }
    }
}
