#pragma once
// The window's picture as the screen shows it, for the documentation and for the checks of the
// window at each display scale.

#include <QImage>
#include <QString>

class QWidget;

namespace velmorane::gui {

// The key of the picture's text that tells where the widgets are (QImage::text, a PNG text chunk
// once saved). One line for the window, "window WIDTH HEIGHT SCALE", then one line per visible
// named label, button, field or chooser, "NAME KIND X Y WIDTH HEIGHT", where KIND is "picture"
// (a label showing an image) or "text". Sizes and places are in the window's own units, which
// the screen's scale turns into the picture's pixels.
inline const QString layout_key = QStringLiteral("Velmorane layout");

// `window` drawn at the screen's resolution (its size is the window's times the scale), with its
// layout text.
QImage window_picture(QWidget& window);

}  // namespace velmorane::gui
