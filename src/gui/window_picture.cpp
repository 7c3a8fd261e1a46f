#include "window_picture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTextStream>
#include <QWidget>

namespace velmorane::gui {

namespace {

// "picture", "text", or empty for a widget that is neither.
QString kind_of(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text().contains(QLatin1String("<img")) ? QStringLiteral("picture") : QStringLiteral("text");
    if (qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QLineEdit*>(&widget) ||
        qobject_cast<const QComboBox*>(&widget))
        return QStringLiteral("text");
    return {};
}

}  // namespace

QImage window_picture(QWidget& window) {
    QImage picture = window.grab().toImage();
    QString layout;
    QTextStream out(&layout);
    out << "window " << window.width() << ' ' << window.height() << ' ' << window.devicePixelRatioF() << '\n';
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const QString kind = kind_of(*widget);
        if (kind.isEmpty() || widget->objectName().isEmpty() || !widget->isVisible()) continue;
        const QRect place(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        out << widget->objectName() << ' ' << kind << ' ' << place.x() << ' ' << place.y() << ' ' << place.width()
            << ' ' << place.height() << '\n';
    }
    picture.setText(layout_key, layout);
    return picture;
}

}  // namespace velmorane::gui
