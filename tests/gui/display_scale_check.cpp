// Checks pictures of the window taken at several display scales against the one taken at 100 %.
//
//     display_scale_check [--pictures-only] FOLDER
//
// FOLDER holds NAME-PERCENT.png pictures saved by the window (VELMORANE_SCREENSHOT, with the
// layout text of gui/window_picture.h): each NAME-PERCENT.png other than 100 is compared with
// NAME-100.png. At PERCENT %:
// - the window is the 100 % window times the scale: the same size in its own units, every widget
//   in the same place, and a picture of that size times the scale;
// - each picture (bands, logo, game tile, lamp) is the 100 % one scaled: brought back to 100 %,
//   it differs little from it; at 200 % it holds detail finer than a 100 % pixel (the "@2x"
//   pictures are used, not the 100 % ones enlarged);
// - each text (chooser, fields, buttons, console) is drawn as at 100 %: every line of ink at
//   100 % spans the same width in the window's units, and there is no other, so no text is cut
//   that is whole at 100 %.
// --pictures-only leaves the texts and the widgets' places out: under Wine the fonts at 96 dpi are
// others than at the higher DPIs (Wine's bitmap fonts exist at 96 dpi only).
// Prints a line per check and its figures, then "N passed, N failed"; exits 1 on a failure.

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Widget {
    QString kind;  // "picture" or "text"
    QRect place;   // in the window's units
};

struct Shot {
    QImage image;
    QSize size;  // the window's, in its own units
    double scale = 0;
    std::map<QString, Widget> widgets;
};

bool read_shot(const QString& file, Shot& shot) {
    shot.image = QImage(file).convertToFormat(QImage::Format_RGB32);
    const QStringList lines = shot.image.text(QStringLiteral("Velmorane layout")).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() == 4 && f[0] == QLatin1String("window")) {
            shot.size = QSize(f[1].toInt(), f[2].toInt());
            shot.scale = f[3].toDouble();
        } else if (f.size() == 6) {
            shot.widgets[f[0]] = {f[1], QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt())};
        }
    }
    return !shot.image.isNull() && shot.size.isValid() && shot.scale > 0;
}

int passed = 0;
int failed = 0;

void report(bool ok, const QString& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", qPrintable(what));
    ++(ok ? passed : failed);
}

int grey(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// Mean difference of two images of one size, over the three colours, in 0..255.
double mean_difference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x])) +
                   std::abs(qBlue(p[x]) - qBlue(q[x]));
    }
    return sum / (3.0 * a.width() * a.height());
}

// The share of 2 x 2 pixel blocks, at even places, whose pixels are not all alike: 0 for a
// picture enlarged twice from one of half its size.
double finer_detail(const QImage& image) {
    int blocks = 0, detailed = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const int g[] = {grey(image.pixel(x, y)), grey(image.pixel(x + 1, y)), grey(image.pixel(x, y + 1)),
                             grey(image.pixel(x + 1, y + 1))};
            ++blocks;
            if (*std::max_element(g, g + 4) - *std::min_element(g, g + 4) > 24) ++detailed;
        }
    }
    return blocks ? double(detailed) / blocks : 0;
}

// The pictures whose edges, at twice their size, fall between the pixels of the 100 % picture
// (the bands and red lines are as sharp enlarged).
bool drawn_finely(const QString& widget) {
    return widget == QLatin1String("sim_logo_lab") || widget == QLatin1String("game_img_lab") ||
           widget == QLatin1String("disp_lab");
}

// Ink: a pixel that stands out from its row's most frequent colour (the text on a field, a button or the
// console), by at least 40 % of what stands out most (greyed text is ink too). Frames are left
// out by the caller.
std::vector<std::vector<bool>> ink(const QImage& image) {
    std::vector<std::vector<int>> away(image.height(), std::vector<int>(image.width()));
    int most = 0;
    for (int y = 0; y < image.height(); ++y) {
        std::vector<int> row(image.width());
        for (int x = 0; x < image.width(); ++x) row[x] = grey(image.pixel(x, y));
        int count[256] = {};
        for (const int g : row) ++count[g];
        const int usual = int(std::max_element(count, count + 256) - count);
        for (int x = 0; x < image.width(); ++x) most = std::max(most, away[y][x] = std::abs(row[x] - usual));
    }
    const int threshold = std::max(12, most * 2 / 5);
    std::vector<std::vector<bool>> out(image.height(), std::vector<bool>(image.width()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) out[y][x] = away[y][x] >= threshold;
    return out;
}

struct Line {
    int top, bottom;  // rows, inclusive
};

// Runs of rows that hold ink.
std::vector<Line> ink_lines(const std::vector<std::vector<bool>>& ink) {
    std::vector<Line> lines;
    for (int y = 0; y < int(ink.size()); ++y) {
        const bool any = std::find(ink[y].begin(), ink[y].end(), true) != ink[y].end();
        if (!any) continue;
        if (!lines.empty() && lines.back().bottom == y - 1)
            lines.back().bottom = y;
        else
            lines.push_back({y, y});
    }
    return lines;
}

// The first and last columns with ink in rows top to bottom; {-1, -1} without ink.
std::pair<int, int> extent(const std::vector<std::vector<bool>>& ink, int top, int bottom) {
    int left = -1, right = -1;
    for (int y = std::max(top, 0); y <= bottom && y < int(ink.size()); ++y) {
        for (int x = 0; x < int(ink[y].size()); ++x) {
            if (!ink[y][x]) continue;
            if (left < 0 || x < left) left = x;
            right = std::max(right, x);
        }
    }
    return {left, right};
}

// A picture: brought back to 100 %, little different from the one at 100 %; at 200 %, finer
// than a 100 % pixel where its edges allow.
void check_picture(const QString& what, const QString& widget, const QRect& place, const Shot& base, const QImage& down,
                   const Shot& shot, int percent) {
    const double difference = mean_difference(base.image.copy(place), down.copy(place));
    QString line = QStringLiteral("%1 differs by %2 from 100 %").arg(what).arg(difference, 0, 'f', 2);
    bool ok = difference <= 6;
    if (percent == 200 && drawn_finely(widget)) {
        const double detail = finer_detail(shot.image.copy(QRect(place.topLeft() * 2, place.size() * 2)));
        line += QStringLiteral(", finer detail in %1 % of its blocks").arg(detail * 100, 0, 'f', 1);
        ok = ok && detail >= 0.01;
    }
    report(ok, line);
}

// A text, read at each picture's own resolution: frames left out, each line of ink at 100 % as
// wide at this scale, in the window's units, and no line more. Lines may sit a pixel higher or
// lower: line heights are whole pixels at each scale.
void check_text(const QString& what, const QRect& place, const Shot& base, const Shot& shot, double scale) {
    const QRect inside = place.adjusted(4, 4, -4, -4);
    const QRect inside_shot(qRound(inside.x() * scale), qRound(inside.y() * scale), qRound(inside.width() * scale),
                            qRound(inside.height() * scale));
    const auto ink_base = ink(base.image.copy(inside));
    const auto ink_shot = ink(shot.image.copy(inside_shot));
    const auto lines_base = ink_lines(ink_base);
    const auto lines_shot = ink_lines(ink_shot);
    // Each line at 100 % against the lines at this scale that lie across the same rows, a row
    // aside.
    int worst = 0;
    QString worst_line;
    std::vector<bool> matched(lines_shot.size());
    for (std::size_t i = 0; i < lines_base.size(); ++i) {
        const Line& l = lines_base[i];
        const auto [left0, right0] = extent(ink_base, l.top, l.bottom);
        int left1 = -1, right1 = -1;
        for (std::size_t j = 0; j < lines_shot.size(); ++j) {
            const double top = lines_shot[j].top / scale, bottom = (lines_shot[j].bottom + 1) / scale - 1;
            if (top > l.bottom + 1 || bottom < l.top - 1) continue;
            matched[j] = true;
            const auto [left, right] = extent(ink_shot, lines_shot[j].top, lines_shot[j].bottom);
            left1 = left1 < 0 ? left : std::min(left1, left);
            right1 = std::max(right1, right);
        }
        const int left = left1 < 0 ? -inside.width() : qRound(left1 / scale);
        const int right = qRound((right1 + 1) / scale) - 1;
        const int off = std::max(std::abs(left - left0), std::abs(right - right0));
        if (off > worst || worst_line.isEmpty()) {
            worst = off;
            worst_line = QStringLiteral("line %1: columns %2-%3 at 100 %, %4-%5")
                             .arg(i + 1)
                             .arg(left0)
                             .arg(right0)
                             .arg(left)
                             .arg(right);
        }
    }
    const auto unmatched = std::count(matched.begin(), matched.end(), false);
    report(!lines_base.empty() && unmatched == 0 && worst <= 3,
           QStringLiteral("%1: %2 lines of text, %3 more at this scale, widest gap %4 (%5)")
               .arg(what)
               .arg(lines_base.size())
               .arg(unmatched)
               .arg(worst)
               .arg(worst_line));
}

void check(const QString& name, const Shot& base, const Shot& shot, int percent, bool pictures_only) {
    const double scale = percent / 100.0;
    const QString at = QStringLiteral("%1 at %2 %:").arg(name).arg(percent);

    // The window: the same in its own units, its picture that times the scale.
    const QSize expected(qRound(base.image.width() * scale), qRound(base.image.height() * scale));
    const QSize got = shot.image.size();
    report(std::abs(shot.scale - scale) < 1e-3 && shot.size == base.size &&
               std::abs(got.width() - expected.width()) <= 1 && std::abs(got.height() - expected.height()) <= 1,
           QStringLiteral("%1 window %2 x %3 pixels (%4 x %5 at 100 %, scale %6)")
               .arg(at)
               .arg(got.width())
               .arg(got.height())
               .arg(base.image.width())
               .arg(base.image.height())
               .arg(shot.scale));

    const QImage down = shot.image.scaled(base.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const auto& [widget, w] : base.widgets) {
        if (pictures_only && w.kind != QLatin1String("picture")) continue;
        const QString what = at + QLatin1Char(' ') + widget;
        const auto other = shot.widgets.find(widget);
        if (other == shot.widgets.end()) {
            report(false, what + QStringLiteral(" missing"));
            continue;
        }
        const QRect a = w.place, b = other->second.place;
        if (std::abs(a.left() - b.left()) > 1 || std::abs(a.top() - b.top()) > 1 ||
            std::abs(a.right() - b.right()) > 1 || std::abs(a.bottom() - b.bottom()) > 1) {
            report(false, QStringLiteral("%1 moved: %2,%3 %4x%5 at 100 %, %6,%7 %8x%9")
                              .arg(what)
                              .arg(a.x())
                              .arg(a.y())
                              .arg(a.width())
                              .arg(a.height())
                              .arg(b.x())
                              .arg(b.y())
                              .arg(b.width())
                              .arg(b.height()));
        } else if (w.kind == QLatin1String("picture")) {
            check_picture(what, widget, a, base, down, shot, percent);
        } else {
            check_text(what, a, base, shot, scale);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool pictures_only = argc == 3 && argv[1] == std::string("--pictures-only");
    if (argc != 2 && !pictures_only) {
        std::fprintf(stderr, "usage: display_scale_check [--pictures-only] FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[argc - 1]));
    const QRegularExpression pattern(QStringLiteral("^(.+)-(\\d+)\\.png$"));
    for (const QString& file : folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        const auto match = pattern.match(file);
        if (!match.hasMatch() || match.captured(2) == QLatin1String("100")) continue;
        const QString name = match.captured(1);
        Shot base, shot;
        if (!read_shot(folder.filePath(name + QStringLiteral("-100.png")), base)) {
            report(false, QStringLiteral("%1: no readable %1-100.png to compare %2 with").arg(name, file));
            continue;
        }
        if (!read_shot(folder.filePath(file), shot)) {
            report(false, QStringLiteral("%1: no window picture with its layout").arg(file));
            continue;
        }
        check(name, base, shot, match.captured(2).toInt(), pictures_only);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
