import QtQuick
import QtQuick.Controls
import Miravo

// The start-up visual: a violet-to-night radial gradient, the logo and an
// indeterminate bar, fading and growing in over 1100 ms.
Rectangle {
    id: splash
    color: Brand.background


    RadialBackdrop {
        anchors.fill: parent
        inner: Brand.splashViolet
        outer: Brand.background
        reach: 1.1
    }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 40
        opacity: 0
        scale: 0.85
        transformOrigin: Item.Center

        BrandLogo {
            logoWidth: 220
            anchors.horizontalCenter: parent.horizontalCenter
        }

        IndeterminateBar {
            width: 220
            height: 4
            anchors.horizontalCenter: parent.horizontalCenter
        }

        ParallelAnimation {
            running: true
            NumberAnimation { target: column; property: "opacity"; from: 0; to: 1; duration: 1100; easing.type: Easing.OutCubic }
            NumberAnimation { target: column; property: "scale"; from: 0.85; to: 1.0; duration: 1100; easing.type: Easing.OutCubic }
        }
    }
}
