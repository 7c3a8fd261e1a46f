#include "display_scale.h"

#include <QApplication>

namespace velmorane::gui {

void scale_with_screen() {
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Pixmaps and icons drawn at the screen's resolution, not enlarged from 100 %.
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

}  // namespace velmorane::gui
