import QtQuick
import QtQuick.Shapes

// A full-size radial gradient: `inner` at (cx, cy) (fractions of the size),
// reaching `outer` at `reach` times the shorter side. The scene graph draws
// it from two triangles and a small colour ramp: no picture of the window's
// size is ever painted or kept.
Shape {
    id: backdrop
    property color inner
    property color outer
    property real cx: 0.5
    property real cy: 0.5
    property real reach: 1.1

    ShapePath {
        strokeWidth: -1
        fillGradient: RadialGradient {
            centerX: backdrop.width * backdrop.cx
            centerY: backdrop.height * backdrop.cy
            centerRadius: Math.min(backdrop.width, backdrop.height) * backdrop.reach
            focalX: centerX
            focalY: centerY
            focalRadius: 0
            GradientStop { position: 0; color: backdrop.inner }
            GradientStop { position: 1; color: backdrop.outer }
        }
        startX: 0
        startY: 0
        PathLine { x: backdrop.width; y: 0 }
        PathLine { x: backdrop.width; y: backdrop.height }
        PathLine { x: 0; y: backdrop.height }
        PathLine { x: 0; y: 0 }
    }
}
