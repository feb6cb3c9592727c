import QtQuick
import Miravo.Widgets

// A network image that never shows a broken state. Only "http…" addresses
// load; anything else shows the placeholder. The placeholder stays until the
// first frame arrives and comes back when loading fails. When the address
// changes, the previous picture stays until the new one has arrived.
Item {
    id: root
    property string url
    property int fit: Image.PreserveAspectCrop
    // Decode size in device pixels; 0 leaves that side to the image's own
    // proportions (both 0: its own size). Give the size it is drawn at, so a
    // picture holds no more pixels than the screen shows of it.
    property int cacheWidth: 0
    property int cacheHeight: 0
    property Component placeholder: defaultPlaceholder
    // Corners rounded off the picture (the placeholder rounds itself).
    property real radius: 0
    // True while a picture (not the placeholder) is on screen.
    readonly property bool ready: front.status === Image.Ready

    // Two layers: the one on screen and the one loading behind it.
    property int current: 0
    readonly property Image front: current === 0 ? first : second
    readonly property Image back: current === 0 ? second : first

    function _load() {
        // Read here, not through a binding: a handler may run before a
        // binding on the same change has been brought up to date.
        if (!url.startsWith("http")) {
            first.source = ""
            second.source = ""
            return
        }
        if (front.source == url) {
            back.source = ""
            return
        }
        back.source = url
        _settle()
    }
    function _settle() {
        if (back.source == "" || back.status === Image.Loading) return
        if (back.status === Image.Ready) {
            const old = front
            current = 1 - current
            old.source = ""
        } else if (back.status === Image.Error) {
            // A failed new picture: the placeholder, not the stale one.
            back.source = ""
            front.source = ""
        }
    }

    onUrlChanged: _load()
    Component.onCompleted: _load()

    Loader {
        anchors.fill: parent
        active: !root.ready
        sourceComponent: root.placeholder
    }

    Image {
        id: first
        anchors.fill: parent
        visible: root.radius <= 0 && root.current === 0 && status === Image.Ready
        fillMode: root.fit
        asynchronous: true
        cache: true
        sourceSize.width: Math.max(0, root.cacheWidth)
        sourceSize.height: Math.max(0, root.cacheHeight)
        onStatusChanged: if (root.current !== 0) root._settle()
    }
    Image {
        id: second
        anchors.fill: parent
        visible: root.radius <= 0 && root.current === 1 && status === Image.Ready
        fillMode: root.fit
        asynchronous: true
        cache: true
        sourceSize.width: Math.max(0, root.cacheWidth)
        sourceSize.height: Math.max(0, root.cacheHeight)
        onStatusChanged: if (root.current !== 1) root._settle()
    }

    // A rounded picture is its Image's own texture drawn by a shader that
    // cuts the corners: no offscreen copy of the picture, and nothing more
    // held than the Image holds. It covers the painted picture (bigger than
    // the box when cropped, smaller when fitted); the corners are the box's.
    ShaderEffect {
        readonly property Image shown: root.front
        visible: root.radius > 0 && root.ready
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: shown.paintedWidth
        height: shown.paintedHeight
        property variant source: shown
        property point boxOrigin: Qt.point(-x, -y)
        property size boxSize: Qt.size(root.width, root.height)
        property real radius: root.radius
        supportsAtlasTextures: true
        vertexShader: "shaders/rounded_picture.vert.qsb"
        fragmentShader: "shaders/rounded_picture.frag.qsb"
    }

    Component {
        id: defaultPlaceholder
        ImagePlaceholder {}
    }
}
