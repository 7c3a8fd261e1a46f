#pragma once
// The window on scaled screens: most Windows laptops run at 125, 150 or 200 %.

namespace velmorane::gui {

// To call before the application object exists. The whole window then scales with the screen
// it is on, as one: sizes, fonts and pictures (the pictures' "@2x" files from 125 % on). The
// screen's own factor is used as it is, 125 % and 150 % included, rather than rounded to a
// whole number; at 100 % nothing changes. Moving the window to a screen of another scale
// redraws it at that scale (on Windows, Qt's platform plug-in makes the process aware of each
// monitor's scale). The user's QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS,
// QT_SCALE_FACTOR_ROUNDING_POLICY or QT_ENABLE_HIGHDPI_SCALING=0 still decide when set.
void scale_with_screen();

}  // namespace velmorane::gui
