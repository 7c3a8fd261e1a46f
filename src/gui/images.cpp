#include "images.h"

#include <QDir>
#include <QFileInfo>

namespace velmorane::gui {

QString image_file(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (dir.exists(name)) return dir.filePath(name);
    const bool bare = QFileInfo(name).suffix().isEmpty();
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files)) {
        const QString candidate = bare ? entry.completeBaseName() : entry.fileName();
        if (candidate.compare(name, Qt::CaseInsensitive) == 0) return entry.filePath();
    }
    return dir.filePath(name);
}

QString image_markup(const QString& file, bool centred, int width, int height) {
    QString img = QStringLiteral("<img src=\"%1\"").arg(file.toHtmlEscaped());
    if (width > 0) img += QStringLiteral(" width=\"%1\"").arg(width);
    if (height > 0) img += QStringLiteral(" height=\"%1\"").arg(height);
    img += QStringLiteral(" />");
    return centred ? QStringLiteral("<p align=\"center\">%1</p>").arg(img) : QStringLiteral("<p>%1</p>").arg(img);
}

}  // namespace velmorane::gui
