#pragma once
// Pictures of the image folder, shown by labels as rich text.

#include <QString>

namespace velmorane::gui {

// The path of the file in `folder` named `name`, letter case aside ("red.png" finds
// "red.PNG"); a name without extension also finds "<name>.<any extension>". When nothing
// matches, the plain path: the label then shows the toolkit's missing-image mark.
QString image_file(const QString& folder, const QString& name);

// One paragraph holding one image; a size of 0 leaves that side to the image's proportions.
QString image_markup(const QString& file, bool centred = false, int width = 0, int height = 0);

}  // namespace velmorane::gui
