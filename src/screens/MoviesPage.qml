import QtQuick
import Miravo

// Películas: the browser over the line's movies.
FocusScope {
    id: page
    property alias controller: screen

    MoviesController {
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
