#pragma once
// Qt's own texts (standard buttons, the file dialog, the context menus of the fields) in French.

#include <QString>
#include <QStringList>

class QTranslator;

namespace velmorane::gui {

// The name of Qt's French translation file.
inline const QString qt_translation_file = QStringLiteral("qtbase_fr.qm");

// Where qt_translation_file is looked for, in order: the program folder's translations/ (the
// Windows program folder carries it there), then Qt's own translations folder (on Debian, from
// the package qttranslations5-l10n).
QStringList qt_translation_folders(const QString& program_folder);

// Loads qt_translation_file from the first of `folders` that holds a usable one and installs it
// on the application; the translator belongs to the application. Without one, Qt's texts stay in
// English and nothing else changes: returns nullptr.
QTranslator* install_qt_translation(const QStringList& folders);

}  // namespace velmorane::gui
