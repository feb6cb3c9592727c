import QtQuick
import Miravo.Widgets

// The operator's advertising over live TV: one image in a corner, now and
// then. It never takes clicks or keys; what lies under it works as if it
// were not there.
Item {
    id: layer
    property alias block: schedule.block
    enabled: false

    AdOverlayController {
        id: schedule
        // The same address again must load (and report) again: an Image
        // given the source it already has does nothing at all.
        onLoadRequested: (url) => {
            loader.source = ""
            loader.source = url
        }
    }

    // Loads the next image into the image cache before it is shown.
    Image {
        id: loader
        visible: false
        asynchronous: true
        cache: true
        onStatusChanged: {
            if (status === Image.Ready)
                schedule.imageLoaded(String(source), true)
            else if (status === Image.Error)
                schedule.imageLoaded(String(source), false)
        }
    }

    Image {
        id: ad
        objectName: "adImage"
        source: schedule.currentImage
        visible: schedule.currentImage !== ""
        cache: true
        readonly property rect place: schedule.placement(layer.width, layer.height, implicitWidth, implicitHeight)
        x: place.x
        y: place.y
        width: place.width
        height: place.height
        fillMode: Image.PreserveAspectFit
        opacity: schedule.shown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 400 } }
    }
}
