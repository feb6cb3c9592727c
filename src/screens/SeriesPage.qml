import QtQuick
import Miravo

// Series: the browser over the line's series.
FocusScope {
    id: page
    property alias controller: screen

    SeriesController {
        id: screen
        context: typeof app !== "undefined" ? app : null
        place: page
    }

    Rectangle { anchors.fill: parent; color: Brand.background }

    CatalogBrowserView {
        anchors.fill: parent
        focus: true
        browser: screen.browser
    }
}
