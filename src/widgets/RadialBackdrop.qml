import QtQuick

// A full-size radial gradient: `inner` at (cx, cy) (fractions of the size),
// reaching `outer` at `reach` times the shorter side.
Canvas {
    property color inner
    property color outer
    property real cx: 0.5
    property real cy: 0.5
    property real reach: 1.1
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onInnerChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        const r = Math.min(width, height) * reach
        const g = ctx.createRadialGradient(width * cx, height * cy, 0, width * cx, height * cy, r)
        g.addColorStop(0, inner)
        g.addColorStop(1, outer)
        ctx.fillStyle = g
        ctx.fillRect(0, 0, width, height)
    }
}
