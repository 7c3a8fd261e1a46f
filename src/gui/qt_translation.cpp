#include "qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace velmorane::gui {

QStringList qt_translation_folders(const QString& program_folder) {
    return {QDir(program_folder).filePath(QStringLiteral("translations")),
            QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
}

QTranslator* install_qt_translation(const QStringList& folders) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : folders) {
        // That file and no other (QTranslator would go on to "qtbase.qm"); one that is there but
        // is not a translation is passed over like a missing one.
        const QString file = QDir(folder).filePath(qt_translation_file);
        if (QFileInfo(file).isFile() && translator->load(file) && QCoreApplication::installTranslator(translator))
            return translator;
    }
    delete translator;
    return nullptr;
}

}  // namespace velmorane::gui
