import QtQuick
import Miravo.Widgets

// A NetImage cropped to fill its box, with round corners; until the picture
// is in, the placeholder rounds itself the same.
NetImage {
    id: box
    fit: Image.PreserveAspectCrop
    radius: 10
    placeholder: ImagePlaceholder { radius: box.radius }
}
