import QtQuick
import Miravo

// Películas: the browser over the line's movies.
FocusScope {
    id: page
    property AppContext context
    property PageHost host
    property alias controller: screen

    MoviesController {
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
