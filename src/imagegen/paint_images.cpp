// Paints every picture the window shows into the folder given as argument: the icon, the
// carbon band, the logo, the red line, one tile per catalogue entry and the three lamps. Each is
// painted twice, at the size it is shown at and at twice that size ("name@2x.png"), which the
// window uses on screens scaled above 100 %; the logo, painted at four times its size, serves
// every scale as it is.
// Given a second folder, the pictures of Assetto Corsa's in-game app too (tools/assetto_corsa/),
// at the one size the game shows them at.
// With --icon, writes the programs' Windows icon file instead.

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "core/catalogue.h"

namespace {

const QColor velmorane_red(0xd7, 0x0a, 0x1a);
const QColor graphite(0x26, 0x28, 0x2c);

QDir out_dir;
bool all_saved = true;
bool all_fit = true;  // every tile shows its whole name
int scale = 1;        // device pixels to a picture's pixel: 1, or 2 for the "@2x" pictures

// A transparent picture of `width` x `height` pixels at the current scale: painters draw on it
// in those pixels whatever the scale.
QImage canvas(int width, int height) {
    QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// Saves under `name`, "@2x" put before the extension at twice the size.
void save(const QImage& image, const QString& name) {
    QString file = name;
    if (scale != 1) file.insert(file.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(scale));
    const QString path = out_dir.filePath(file);
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG", 0)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        all_saved = false;
    }
}

QFont font(int pixel_size, int weight = QFont::Bold, bool italic = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixel_size);
    f.setWeight(weight);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The emblem: a "V", its left stroke graphite, its right stroke red.
void paint_emblem(QPainter& p, const QRectF& box) {
    auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * box.width(), box.top() + y * box.height()); };
    // From the top edge (outer and inner corner) down to the point, split at the middle.
    auto stroke = [&](qreal outer, qreal inner) {
        QPainterPath path;
        path.moveTo(at(outer, 0.08));
        path.lineTo(at(inner, 0.08));
        path.lineTo(at(0.50, 0.58));
        path.lineTo(at(0.50, 0.94));
        path.closeSubpath();
        return path;
    };
    p.fillPath(stroke(0.04, 0.30), graphite);
    p.fillPath(stroke(0.96, 0.70), velmorane_red);
}

// The icon's face, on a 256-pixel square.
void paint_icon_face(QPainter& p) {
    QLinearGradient back(0, 0, 0, 256);
    back.setColorAt(0, QColor(0xfa, 0xfa, 0xfa));
    back.setColorAt(1, QColor(0xe4, 0xe6, 0xe9));
    p.setPen(QPen(QColor(0xc8, 0xcb, 0xd0), 4));
    p.setBrush(back);
    p.drawRoundedRect(QRectF(4, 4, 248, 248), 44, 44);
    paint_emblem(p, QRectF(28, 34, 200, 188));
}

void paint_icon() {
    QImage image = canvas(256, 256);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint_icon_face(p);
    p.end();
    save(image, QStringLiteral("256.png"));
}

// A twill weave of dark fibres, 4 cells to a repeat.
void paint_carbon(QPainter& p, const QRect& area) {
    constexpr int cell = 7;
    for (int y = area.top(); y < area.bottom(); y += cell) {
        for (int x = area.left(); x < area.right(); x += cell) {
            const int i = x / cell, j = y / cell;
            const bool across = ((i + j) / 2) % 2 == 0;
            QLinearGradient fibre = across ? QLinearGradient(x, y, x, y + cell) : QLinearGradient(x, y, x + cell, y);
            fibre.setColorAt(0.0, QColor(0x1c, 0x1d, 0x20));
            fibre.setColorAt(0.5, QColor(0x3a, 0x3c, 0x41));
            fibre.setColorAt(1.0, QColor(0x15, 0x16, 0x18));
            p.fillRect(QRect(x, y, cell, cell), fibre);
        }
    }
}

void paint_band() {
    const QRect band(0, 0, 1000, 56);
    QImage image = canvas(band.width(), band.height());
    QPainter p(&image);
    paint_carbon(p, band);
    // A light sheen over the weave, and a red edge.
    QLinearGradient sheen(0, 0, 0, 56);
    sheen.setColorAt(0, QColor(255, 255, 255, 40));
    sheen.setColorAt(0.45, QColor(255, 255, 255, 0));
    sheen.setColorAt(1, QColor(0, 0, 0, 60));
    p.fillRect(band, sheen);
    p.end();
    save(image, QStringLiteral("cf_band.png"));
}

void paint_logo() {
    // Drawn at four times the size it is shown at (90 pixels high).
    constexpr int height = 360;
    const QString word = QStringLiteral("VELMORANE");
    const QFont letters = font(200, QFont::Black, true);
    const QFontMetrics metrics(letters);
    const int emblem = 300;
    const int text_width = metrics.horizontalAdvance(word);
    const int width = 30 + emblem + 40 + text_width + 30;

    QImage image = canvas(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint_emblem(p, QRectF(30, 30, emblem, emblem));
    p.setFont(letters);
    const int baseline = 30 + emblem / 2 + (metrics.capHeight()) / 2;
    p.setPen(graphite);
    p.drawText(30 + emblem + 40, baseline, word);
    // A red underline from the emblem's right stroke.
    p.fillRect(QRectF(30 + emblem + 44, baseline + 26, text_width * 0.55, 14), velmorane_red);
    p.end();
    save(image, QStringLiteral("Velmorane couleur hz@4x.png"));
}

void paint_red_line() {
    QImage image = canvas(1000, 25);
    QPainter p(&image);
    p.fillRect(QRect(0, 11, 1000, 3), velmorane_red);
    p.end();
    save(image, QStringLiteral("red_line.png"));
}

// The size of a laid-out text: its widest line and its lines' height.
struct NameLines {
    qreal width = 0;
    qreal height = 0;
};

// Lays `layout` out in lines of `width` pixels, one under the other on whole pixels, the font's
// leading between them.
NameLines lay_out(QTextLayout& layout, qreal width) {
    const qreal leading = QFontMetricsF(layout.font()).leading();
    NameLines lines;
    lines.height = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.height = std::ceil(lines.height + leading);
        line.setPosition(QPointF(0, lines.height));
        lines.height += line.height();
        lines.width = std::max(lines.width, line.naturalTextWidth());
    }
    layout.endLayout();
    return lines;
}

void paint_tile(const QString& name, const QString& key, bool placeholder) {
    QImage image = canvas(240, 80);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1, 1, 238, 78);
    if (placeholder) {
        p.setPen(QPen(QColor(0xb8, 0xbc, 0xc2), 2, Qt::DashLine));
        p.setBrush(QColor(0xf4, 0xf5, 0xf7));
    } else {
        QLinearGradient back(0, 0, 0, 80);
        back.setColorAt(0, QColor(0x34, 0x37, 0x3d));
        back.setColorAt(1, QColor(0x1b, 0x1c, 0x20));
        p.setPen(Qt::NoPen);
        p.setBrush(back);
    }
    p.drawRoundedRect(box, 10, 10);
    if (!placeholder) p.fillRect(QRectF(12, 16, 5, 48), velmorane_red);

    // The name on one line if it fits, else on two; the font shrinks until it fits. The layout
    // measured is the very one drawn.
    const QRectF text_box = placeholder ? QRectF(14, 8, 212, 64) : QRectF(28, 8, 200, 64);
    QTextLayout layout(name);
    QTextOption option(placeholder ? Qt::AlignHCenter : Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    bool fits = false;
    qreal height = 0;
    for (int size = 24; size > 10 && !fits; --size) {
        layout.setFont(font(size));
        const NameLines lines = lay_out(layout, text_box.width());
        height = lines.height;
        fits = layout.lineCount() <= 2 && lines.width <= text_box.width() && lines.height <= text_box.height();
    }
    if (!fits) {
        std::fprintf(stderr, "%s: the name does not fit its tile\n", qPrintable(name));
        all_fit = false;
    }
    p.setPen(placeholder ? QColor(0x6b, 0x70, 0x78) : Qt::white);
    layout.draw(&p, QPointF(text_box.left(), text_box.top() + (text_box.height() - height) / 2));
    p.end();
    save(image, key + QStringLiteral(".png"));
}

// A three-light housing with one light lit.
void paint_lamp(int lit, const QString& name) {
    const QColor colours[] = {QColor(0xe5, 0x1b, 0x23), QColor(0xf5, 0xb8, 0x00), QColor(0x1f, 0xb8, 0x4a)};
    QImage image = canvas(117, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x0e, 0x0f, 0x11), 1));
    p.setBrush(QColor(0x2a, 0x2c, 0x31));
    p.drawRoundedRect(QRectF(0.5, 0.5, 116, 39), 19.5, 19.5);
    for (int i = 0; i < 3; ++i) {
        const QPointF centre(20 + i * 38.5, 20);
        const QColor c = colours[i];
        if (i == lit) {
            QRadialGradient glow(centre + QPointF(-3, -4), 15);
            glow.setColorAt(0, c.lighter(170));
            glow.setColorAt(0.6, c);
            glow.setColorAt(1, c.darker(130));
            p.setBrush(glow);
        } else {
            p.setBrush(QColor(c.red() / 4 + 16, c.green() / 4 + 16, c.blue() / 4 + 16));
        }
        p.setPen(QPen(QColor(0, 0, 0, 120), 1));
        p.drawEllipse(centre, 13, 13);
    }
    p.end();
    save(image, name);
}

// Assetto Corsa's in-game app (tools/assetto_corsa/): its logo, white, for the app's dark window
// (shown at 96 x 24), and its two icons for the game's taskbar, named after the app's window,
// lit (_ON) and unlit (_OFF).
void paint_assetto_corsa_app(const QDir& folder) {
    const QColor white(0xf4, 0xf5, 0xf7);
    {
        QImage image = canvas(192, 48);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The emblem's graphite stroke in white, for a dark background.
        QImage emblem = canvas(44, 44);
        QPainter e(&emblem);
        e.setRenderHint(QPainter::Antialiasing);
        paint_emblem(e, QRectF(0, 0, 44, 44));
        e.setCompositionMode(QPainter::CompositionMode_SourceIn);
        e.fillRect(QRectF(0, 0, 22, 44), white);
        e.end();
        p.drawImage(QPointF(2, 2), emblem);
        // The word as large as the rest of the width allows.
        const QString word = QStringLiteral("VELMORANE");
        int size = 30;
        while (size > 8 && QFontMetrics(font(size, QFont::Black, true)).horizontalAdvance(word) > 138) --size;
        const QFont letters = font(size, QFont::Black, true);
        const QFontMetrics metrics(letters);
        p.setFont(letters);
        p.setPen(white);
        const int baseline = 24 + metrics.capHeight() / 2;
        p.drawText(52, baseline, word);
        p.fillRect(QRectF(53, baseline + 4, metrics.horizontalAdvance(word) * 0.55, 3), velmorane_red);
        p.end();
        save(image, folder.absoluteFilePath(QStringLiteral("apps/python/Velmorane_exp/logo_w.png")));
    }
    for (const bool lit : {true, false}) {
        QImage image = canvas(64, 64);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint_emblem(p, QRectF(6, 6, 52, 52));
        // Lit: white and red; unlit: both strokes a dim grey.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        if (lit)
            p.fillRect(QRectF(0, 0, 32, 64), white);
        else
            p.fillRect(image.rect(), QColor(0x9a, 0x9e, 0xa6, 0xb0));
        p.end();
        const QString name =
            lit ? QStringLiteral("Velmorane expert_ON.PNG") : QStringLiteral("Velmorane expert_OFF.PNG");
        save(image, folder.absoluteFilePath(QStringLiteral("content/gui/icons/") + name));
    }
}

// The Windows icon file (.ico): the icon drawn at each size Windows shows it at (title bar,
// taskbar, Explorer's views up to its largest), the small sizes as 32-bit bitmaps with their
// transparency mask and 256 as PNG, the form Windows' own icons take.
constexpr int windows_icon_sizes[] = {16, 24, 32, 48, 64, 256};

void put_u16(QByteArray& out, unsigned value) { out.append(char(value & 0xff)).append(char(value >> 8 & 0xff)); }

void put_u32(QByteArray& out, quint32 value) {
    put_u16(out, value & 0xffff);
    put_u16(out, value >> 16);
}

QImage icon_at(int size) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    paint_icon_face(p);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A bitmap icon entry: its header (twice the height: colours, then mask), the colour rows from the
// bottom up (B, G, R, A), then the mask's rows (a set bit is a transparent pixel, rows padded to 4
// bytes).
QByteArray icon_bitmap(const QImage& image) {
    const int size = image.width();
    const int mask_row = (size + 31) / 32 * 4;
    QByteArray out;
    put_u32(out, 40);
    put_u32(out, size);
    put_u32(out, 2 * size);
    put_u16(out, 1);   // planes
    put_u16(out, 32);  // bits per pixel
    put_u32(out, 0);   // no compression
    put_u32(out, size * size * 4 + mask_row * size);
    for (int i = 0; i < 4; ++i) put_u32(out, 0);  // resolution, palette
    for (int y = size - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) put_u32(out, row[x]);
    }
    for (int y = size - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray mask(mask_row, '\0');
        for (int x = 0; x < size; ++x)
            if (qAlpha(row[x]) == 0) mask[x / 8] = char(mask[x / 8] | 0x80 >> x % 8);
        out += mask;
    }
    return out;
}

QByteArray icon_png(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return out;
}

// The icon directory (type 1, the entry count), one 16-byte entry per picture (width and height,
// 0 meaning 256; no palette; 1 plane, 32 bits; the picture's length and offset), then the pictures.
bool write_windows_icon(const QString& path) {
    QByteArray pictures, entries;
    const int count = int(std::size(windows_icon_sizes));
    for (const int size : windows_icon_sizes) {
        const QImage image = icon_at(size);
        const QByteArray picture = size < 256 ? icon_bitmap(image) : icon_png(image);
        entries.append(char(size % 256)).append(char(size % 256)).append(2, '\0');
        put_u16(entries, 1);
        put_u16(entries, 32);
        put_u32(entries, picture.size());
        put_u32(entries, 6 + 16 * count + pictures.size());
        pictures += picture;
    }
    QByteArray header;
    put_u16(header, 0);
    put_u16(header, 1);
    put_u16(header, count);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header + entries + pictures) < 0 || !file.commit()) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc == 3 && argv[1] == std::string("--icon"))
        return write_windows_icon(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr,
                     "usage: paint_images FOLDER [ASSETTO_CORSA_APP_FOLDER]\n"
                     "       paint_images --icon FILE.ico\n");
        return 2;
    }
    out_dir = QDir(QString::fromLocal8Bit(argv[1]));
    if (!out_dir.mkpath(QStringLiteral("."))) return 1;

    paint_logo();
    for (const int s : {1, 2}) {
        scale = s;
        paint_icon();
        paint_band();
        paint_red_line();
        for (const auto& entry : velmorane::games())
            paint_tile(QString::fromUtf8(entry.display_name), QString::fromLatin1(entry.unit.image_key),
                       entry.unit.image_key == std::string("no_game"));
        paint_lamp(0, QStringLiteral("red.PNG"));
        paint_lamp(1, QStringLiteral("yellow.PNG"));
        paint_lamp(2, QStringLiteral("green.PNG"));
    }
    scale = 1;
    if (argc == 3) paint_assetto_corsa_app(QDir(QString::fromLocal8Bit(argv[2])));
    return all_saved && all_fit ? 0 : 1;
}
