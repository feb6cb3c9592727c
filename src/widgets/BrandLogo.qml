import QtQuick

// The wide logo at a given width; the height follows the image.
Image {
    property real logoWidth: 220
    source: "qrc:/Miravo/assets/logo_wide.png"
    width: logoWidth
    height: implicitHeight > 0 ? logoWidth * implicitHeight / implicitWidth : 0
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
}
