import QtQuick
import Miravo.Widgets

// What an image shows while it loads or when it is missing: a surface box
// with a film-reel outline in the line colour.
Rectangle {
    color: Brand.surface
    Icon {
        anchors.centerIn: parent
        name: "movie"
        size: 36
        color: Brand.line
    }
}
