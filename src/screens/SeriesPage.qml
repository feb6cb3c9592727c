import QtQuick
import Miravo

// Series: the browser over the line's series.
FocusScope {
    id: page
    property AppContext context
    property PageHost host
    property alias controller: screen

    SeriesController {
        id: screen
        context: page.context
        host: page.host
    }

    Rectangle { anchors.fill: parent; color: Brand.background }

    CatalogBrowserView {
        anchors.fill: parent
        focus: true
        browser: screen.browser
    }
}
