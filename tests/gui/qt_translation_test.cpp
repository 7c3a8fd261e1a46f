// Qt's own texts in French: the translation looked for in the program folder, then in Qt's
// folder, and the program without any.
#include <QtTest>

#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include <memory>

#include "gui/qt_translation.h"
#include "support/window_fixture.h"

using namespace velmorane;
using namespace velmorane::testing;

namespace {

// The text of a dialog's Cancel button as the toolkit gives it now, mnemonic aside.
QString cancel_text() {
    // A new box for each call: standard buttons get their text when they are made, so an older box
    // would not show the translator installed now. "&Cancel" becomes "Cancel".
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
}

QString system_translation() {
    return QDir(QLibraryInfo::location(QLibraryInfo::TranslationsPath)).filePath(gui::qt_translation_file);
}

// Gives the program folder a translations/ holding `bytes` as the translation file.
bool put_translation(const QTemporaryDir& program_folder, const QByteArray& bytes) {
    // mkpath() also succeeds when the folder is already there. The size check catches a short
    // write, and the file is closed on return, before a caller tries to load it.
    if (!QDir(program_folder.path()).mkpath(QStringLiteral("translations"))) return false;
    QFile file(QDir(program_folder.path()).filePath(QStringLiteral("translations/") + gui::qt_translation_file));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class QtTranslationTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot of this name before each test; when a check fails here, that test is not
    // run.
    void init();
    void foldersProgramFolderFirst();
    void withoutATranslationQtStaysInEnglishAndTheWindowOpens();
    void fromQtsFolderCancelReadsAnnuler();
    void theProgramFoldersCopyComesFirst();
    void aBrokenCopyInTheProgramFolderIsPassedOver();

private:
    TemporaryStateFolder state_folder_;
};

void QtTranslationTest::init() {
    // Each test starts in English: whatever a test installed went with its translator.
    QCOMPARE(cancel_text(), QStringLiteral("Cancel"));
    // Checked up front because the tests below load or copy this file; without it they would fail
    // with nothing pointing to the package.
    QVERIFY2(QFile::exists(system_translation()),
             qPrintable(system_translation() + " is missing: install qttranslations5-l10n (scripts/install-deps.sh)"));
}

void QtTranslationTest::foldersProgramFolderFirst() {
    // The program folder here does not exist: the list is built without looking at the disk.
    QCOMPARE(gui::qt_translation_folders(QStringLiteral("/some/program")),
             (QStringList{QStringLiteral("/some/program/translations"),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath)}));
}

void QtTranslationTest::withoutATranslationQtStaysInEnglishAndTheWindowOpens() {
    QTemporaryDir empty, broken;
    QVERIFY(put_translation(broken, QByteArray("not a translation")));
    // Three ways to find nothing: a folder without the file, a folder that does not exist, and a
    // file that is no translation. None may stop the search with an error, and the result is a
    // null pointer.
    QCOMPARE(gui::install_qt_translation({empty.path(), QDir(empty.path()).filePath(QStringLiteral("translations")),
                                          QDir(broken.path()).filePath(QStringLiteral("translations"))}),
             nullptr);
    QCOMPARE(cancel_text(), QStringLiteral("Cancel"));
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("No"));

    auto w = open_window();
    QVERIFY(w->isVisible());
    // The missing translation is not mentioned in the console.
    QCOMPARE(console(*w), start_entries());
}

void QtTranslationTest::fromQtsFolderCancelReadsAnnuler() {
    QTemporaryDir program_folder;  // without translations/
    // The test owns the translator. Deleting it also removes it from the application, which brings
    // Qt back to English as init() requires for the next test.
    std::unique_ptr<QTranslator> translator(
        gui::install_qt_translation(gui::qt_translation_folders(program_folder.path())));
    QVERIFY(translator);
    // The path shows which candidate was loaded; the button's text alone would be the same for
    // either copy.
    QCOMPARE(translator->filePath(), system_translation());
    QCOMPARE(cancel_text(), QStringLiteral("Annuler"));
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Non"));

    // The window opens as ever, its own texts untouched.
    auto w = open_window();
    QCOMPARE(console(*w), start_entries());
}

void QtTranslationTest::theProgramFoldersCopyComesFirst() {
    QTemporaryDir program_folder;
    QFile system(system_translation());
    QVERIFY(system.open(QIODevice::ReadOnly));
    // A copy of the real file, so both folders hold a translation that loads and only their order
    // decides.
    QVERIFY(put_translation(program_folder, system.readAll()));
    std::unique_ptr<QTranslator> translator(
        gui::install_qt_translation(gui::qt_translation_folders(program_folder.path())));
    QVERIFY(translator);
    // The file name is spelled out here, which also pins the value of the constant used elsewhere.
    QCOMPARE(translator->filePath(), QDir(program_folder.path()).filePath(QStringLiteral("translations/qtbase_fr.qm")));
    QCOMPARE(cancel_text(), QStringLiteral("Annuler"));
}

void QtTranslationTest::aBrokenCopyInTheProgramFolderIsPassedOver() {
    QTemporaryDir program_folder;
    // The file is found and can be opened but holds no translation, so the search has to go on to
    // Qt's folder and not stop at the first file present.
    QVERIFY(put_translation(program_folder, QByteArray(64, '\0')));
    std::unique_ptr<QTranslator> translator(
        gui::install_qt_translation(gui::qt_translation_folders(program_folder.path())));
    QVERIFY(translator);
    QCOMPARE(translator->filePath(), system_translation());
    QCOMPARE(cancel_text(), QStringLiteral("Annuler"));
}

QTEST_MAIN(QtTranslationTest)
#include "qt_translation_test.moc"
