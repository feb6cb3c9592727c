import QtQuick

// The wide logo at a given width; the height follows the image.
Item {
    property real logoWidth: 220
    implicitWidth: logoWidth
    implicitHeight: image.implicitWidth > 0 ? logoWidth * image.implicitHeight / image.implicitWidth : 0
    Image {
        id: image
        anchors.fill: parent
        source: "qrc:/Miravo/assets/logo_wide.png"
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
}
