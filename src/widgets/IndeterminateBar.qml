import QtQuick
import Miravo.Widgets

// A thin indeterminate progress bar: a moving accent segment on a surface track.
Rectangle {
    id: bar
    radius: 4
    color: Brand.surface
    clip: true

    Rectangle {
        id: runner
        width: bar.width * 0.35
        height: bar.height
        radius: bar.radius
        color: Brand.accent
        // Hidden, it stops: a running animation makes the window draw every frame.
        SequentialAnimation on x {
            running: bar.visible
            loops: Animation.Infinite
            NumberAnimation { from: -runner.width; to: bar.width; duration: 1200; easing.type: Easing.InOutQuad }
        }
    }
}
