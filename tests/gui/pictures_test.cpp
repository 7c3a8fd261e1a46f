// The pictures at twice their size ("name@2x.png"), and the window drawing them on a screen
// scaled to 200 %: these tests run with QT_SCREEN_SCALE_FACTORS=2.
#include <QtTest>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include "core/catalogue.h"
#include "gui/display_scale.h"
#include "gui/images.h"
#include "support/window_fixture.h"

using namespace velmorane;
using namespace velmorane::testing;

namespace {

QString image_folder() { return QDir(QString::fromUtf8(VELMORANE_PROGRAM_DIR)).filePath(QStringLiteral("img")); }

// Where Qt looks for the picture at twice the size: "@2x" before the extension, letter case kept.
QString twice_size_file(const QString& file) {
    return QString(file).insert(file.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
}

// Premultiplied, as painted: fully transparent pixels all alike whatever their colour.
QImage painted(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied).convertToFormat(QImage::Format_ARGB32);
}

// The mean difference over the four channels, in 0..255.
double mean_difference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * a.width() * a.height());
}

// Whether `picture` is the part of `drawn` at `at` (where they overlap), give or take 1 in each
// colour.
bool same_at(const QImage& drawn, const QImage& picture, QPoint at) {
    for (int y = std::max(0, -at.y()); y < picture.height() && y + at.y() < drawn.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        const auto* d = reinterpret_cast<const QRgb*>(drawn.constScanLine(y + at.y()));
        for (int x = std::max(0, -at.x()); x < picture.width() && x + at.x() < drawn.width(); ++x) {
            const QRgb a = p[x], b = d[x + at.x()];
            if (std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1 ||
                std::abs(qBlue(a) - qBlue(b)) > 1)
                return false;
        }
    }
    return true;
}

// Whether `drawn` shows `picture` pixel for pixel somewhere, the two overlapping on the whole of
// the smaller in each direction.
bool shows(const QImage& drawn, const QImage& picture) {
    const int x_from = std::min(0, drawn.width() - picture.width()),
              x_to = std::max(0, drawn.width() - picture.width());
    const int y_from = std::min(0, drawn.height() - picture.height()),
              y_to = std::max(0, drawn.height() - picture.height());
    for (int y = y_from; y <= y_to; ++y)
        for (int x = x_from; x <= x_to; ++x)
            if (same_at(drawn, picture, QPoint(x, y))) return true;
    return false;
}

// The picture of `file`, pixel for pixel: Qt reads "name@2x.png" as a picture of half its size.
QImage load(const QString& file) {
    QImage image(file);
    image.setDevicePixelRatio(1);
    return image;
}

// `picture` as painted on `background`.
QImage painted_on(const QImage& picture, const QColor& background) {
    QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(background);
    QPainter(&out).drawImage(0, 0, picture);
    return out.convertToFormat(QImage::Format_ARGB32);
}

// Every picture shown at its natural size: the file names as the window asks for them.
QStringList natural_size_pictures() {
    QStringList names{QStringLiteral("256.png"), QStringLiteral("cf_band.png"), QStringLiteral("red_line.png"),
                      QStringLiteral("red.png"), QStringLiteral("yellow.png"),  QStringLiteral("green.png")};
    for (const auto& entry : games()) names << QString::fromLatin1(entry.unit.image_key);
    return names;
}

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    void twiceSizePictures_data();
    void twiceSizePictures();
    void logoDrawnLargerThanShown();
    void windowIconAtTwiceTheSize();
    void labelsDrawTheTwiceSizePicture_data();
    void labelsDrawTheTwiceSizePicture();

private:
    TemporaryStateFolder state_folder_;
};

void PicturesTest::twiceSizePictures_data() {
    QTest::addColumn<QString>("name");
    for (const QString& name : natural_size_pictures()) QTest::newRow(qPrintable(name)) << name;
}

// Each picture has its "@2x" file, found where Qt looks for it, twice the size, and the same
// picture: brought back to the size of the first, it differs little from it.
void PicturesTest::twiceSizePictures() {
    QFETCH(QString, name);
    const QString file = gui::image_file(image_folder(), name);
    const QImage one = load(file);
    QVERIFY2(!one.isNull(), qPrintable(file));
    const QImage two = load(twice_size_file(file));
    QVERIFY2(!two.isNull(), qPrintable(twice_size_file(file)));
    QCOMPARE(two.size(), one.size() * 2);
    const double difference =
        mean_difference(painted(one), painted(two.scaled(one.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    QVERIFY2(difference < 6, qPrintable(QString::number(difference)));
}

// The logo is drawn at four times the 90 pixels of its height on screen: it is sharp at 200 %
// as it is, and has no "@2x" file.
void PicturesTest::logoDrawnLargerThanShown() {
    const QImage logo(gui::image_file(image_folder(), QStringLiteral("Velmorane couleur hz@4x.png")));
    QCOMPARE(logo.height(), 4 * 90);
}

void PicturesTest::windowIconAtTwiceTheSize() {
    auto w = open_window();
    QVERIFY(w->windowIcon().availableSizes().contains(QSize(512, 512)));
}

void PicturesTest::labelsDrawTheTwiceSizePicture_data() {
    QTest::addColumn<QString>("game");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("picture");
    for (const char* label : {"top_cf_lab", "top_cf_lab_2"}) QTest::newRow(label) << "" << label << "cf_band.png";
    for (const char* label : {"top_rl_lab", "bot_rl_lab"}) QTest::newRow(label) << "" << label << "red_line.png";
    for (const auto& entry : games())
        QTest::newRow(entry.unit.image_key)
            << QString::fromUtf8(entry.display_name) << "game_img_lab" << QString::fromLatin1(entry.unit.image_key);
    QTest::newRow("lamp") << "iRacing"
                          << "disp_lab"
                          << "red.png";
}

// At 200 % a label draws its "@2x" picture pixel for pixel, not the first one enlarged. The
// label may show only part of a wide picture.
void PicturesTest::labelsDrawTheTwiceSizePicture() {
    QFETCH(QString, game);
    QFETCH(QString, label);
    QFETCH(QString, picture);
    auto w = open_window();
    QCOMPARE(w->devicePixelRatioF(), 2.0);
    if (!game.isEmpty()) {
        w->select_game(game.toStdString());
        settle();
    }
    auto* shown = w->findChild<QLabel*>(label);
    QVERIFY(shown);
    const QImage drawn = shown->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(drawn.size(), shown->size() * 2);
    // The window and the lamp's label are white.
    const QString file = gui::image_file(image_folder(), picture);
    QVERIFY(shows(drawn, painted_on(load(twice_size_file(file)), Qt::white)));
    const QImage one = load(file);
    if (picture != QLatin1String("red_line.png"))  // a plain line is the same enlarged
        QVERIFY(!shows(drawn, painted_on(one.scaled(one.size() * 2), Qt::white)));
}

int main(int argc, char** argv) {
    qputenv("QT_SCREEN_SCALE_FACTORS", "2");
    velmorane::gui::scale_with_screen();
    QApplication app(argc, argv);
    PicturesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "pictures_test.moc"
#include "support/built_paths.h"
