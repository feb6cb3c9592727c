import QtQuick
import Miravo.Widgets

// A row of 160-pixel posters over a PosterRowModel, as Home and Search show
// them. Activating a poster emits open with its index.
HRow {
    id: row
    // A PosterRowModel.
    property var items: null
    signal open(int index)

    implicitHeight: 300
    model: items
    gap: 16
    horizontalMargin: 4
    verticalMargin: 6
    arrowSize: 38
    arrowBottomInset: 30
    wheel: false
    delegate: PosterCard {
        objectName: "poster:" + model.title
        width: 160
        title: model.title
        image: model.image
        rating: model.rating
        progress: model.progress
        favourite: model.favourite
        onTap: row.open(index)
    }
}
