/*
 * Runs one game's adapter against real files in a temporary tree and checks three results: the
 * console entries, the success flag and the bytes left on disk. Most tests lay out an archive, a
 * game folder and a Documents folder, call the fixture's install(), then compare each settings
 * file byte for byte. What passes from one install() to the next is on disk alone, which is how
 * repeated installation, restoring the originals and the link check are exercised. The layout has
 * to be in place before install(), and tests that loop over a table must clear what the previous
 * case left. The last test handles path strings alone and touches no file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/games/assetto_corsa/assetto_corsa.h"
#include "core/link_check.h"
#include "core/platform/documents.h"
#include "core/settings/backups.h"
#include "support/fake_host.h"
#include "support/scratch_state_folder.h"
#include "support/settings_support.h"
#include "support/zip_archive.h"

namespace velmorane {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::crlf_lines;
using testing::put_file;
using testing::unit_of;
using testing::ZipEntry;

// The cast is needed because the preferred separator is a wide character on Windows, while the
// expected paths here are narrow strings.
constexpr char sep = static_cast<char>(fs::path::preferred_separator);

const std::string archive_missing =
    "le fichier Velmorane_exp.zip n'a pas \u00e9t\u00e9 trouv\u00e9 dans le dossier tools:";
const std::string archive_damaged = "le fichier Velmorane_exp.zip du dossier tools est endommag\u00e9 ou illisible :";
const std::string reinstall = "R\u00e9installez le Configurateur Velmorane, puis cliquez de nouveau sur Configurer.";
// A prefix: the tests append the app folder to it to form one entry. The archive messages above
// differ, as their path follows as an entry of its own.
const std::string device_missing = "Fichier device.ini introuvable \u00e0 l'emplacement: ";
const std::string installed =
    "Le plug-in permettant \u00e0 votre simulateur de vous faire ressentir le relief a \u00e9t\u00e9 install\u00e9 "
    "avec "
    "succ\u00e9s.";
const std::string good_road = "Bonne route ;)";
// Opens with two line ends and closes with none, and the tests expect it appended exactly so.
// After a text that ends its last line it leaves two blank lines, after one that does not it
// leaves one, and a file made from nothing starts with the two empty lines.
const std::string block = "\r\n\r\n[VELMORANE_EXP]\r\nACTIVE=1";

// The app as its archive holds it: folders given or not, scripts, settings, binaries.
const std::vector<ZipEntry> app = {
    {"apps/python/Velmorane_exp/", "", ZipEntry::folder},
    {"apps/python/Velmorane_exp/Velmorane_exp.py", "import ac\r\nimport acsys\r\n"},
    {"apps/python/Velmorane_exp/device.ini", "[SIMU]\r\nip_simu = 0.0.0.0\r\n"},
    {"apps/python/Velmorane_exp/logo_w.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    {"apps/python/Velmorane_exp/dll/_ctypes.pyd", "MZ\x90\x03"},
    {"apps/python/Velmorane_exp/dll64/_ctypes.pyd", std::string("MZ\x90\0\x04", 5)},
    {"content/gui/icons/Velmorane expert_ON.PNG", "on"},
    {"content/gui/icons/Velmorane expert_OFF.PNG", "off"},
};

// The game's own cfg/python.ini, as the game ships it.
const std::string game_settings =
    crlf_lines({"[ALL]", "ENABLE=1", "", "[CAMERA_MANAGER]", "ACTIVE=0", "", "[SECTORS]", "ACTIVE=1"});
// The user's, as the game writes it in Documents.
const std::string user_settings =
    crlf_lines({"[CAMERA_MANAGER]", "ACTIVE=0", "", "[SECTORS]", "ACTIVE=1", "", "[VELMORANE_EXP]", "ACTIVE=0", ""});

// One installation on a tree of its own: a program folder (with or without the archive), a game
// folder (not in a Steam library) and a Documents folder.
class AssettoCorsa : public ::testing::Test {
protected:
    // What one install() call leaves to check, apart from the files themselves.
    struct Run {
        std::vector<std::string> console;  // but where the originals are kept
        std::optional<std::string> kept;   // that last entry
        // Empty when the adapter reports no result, so comparing it with true or false also fails
        // in that case.
        std::optional<bool> ok;
        std::string output;  // standard output
    };

    // Does one complete "Configurer" with a new host and a new adapter, so no memory of an earlier
    // call can influence the result. The Documents folder is handed in as a function returning the
    // fixture's path. Only the address can be varied; the executable is the fixture's own, which
    // is why the Steam library test builds its adapter itself.
    Run install(const std::string& ip = "192.168.1.52") {
        testing::FakeHost host;
        host.state().app_dir = program;
        host.state().unit = &assetto_corsa_unit;
        const auto adapter = std::make_shared<AC1_Func>([this] { return documents; });
        host.state().core = adapter;
        adapter->init(host);
        Run run;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(adapter->edit_setups("Assetto Corsa", exe, ip), std::nullopt);
        // GoogleTest allows one capture of standard output at a time, so it is closed here before
        // another install() can open the next.
        run.output = ::testing::internal::GetCapturedStdout();
        run.console = host.lines;
        // rfind with position 0 is a "starts with" test. The entry is taken out so that tests can
        // compare the rest of the console exactly without knowing where the copies went. Only the
        // last entry is looked at, and a run that kept nothing leaves `kept` empty.
        if (!run.console.empty() && run.console.back().rfind("Copie d", 0) == 0) {
            run.kept = run.console.back();
            run.console.pop_back();
        }
        run.ok = adapter->last_edit_ok();
        return run;
    }

    void put_archive(const std::vector<ZipEntry>& entries) { put_file(archive, testing::zip_archive(entries)); }

    // The archive in place, the game's app settings file as shipped, the user's settings folder.
    void ready() {
        // Neither the user's python.ini nor gameplay.ini is written or removed here. A test that
        // calls this once per case has to delete those itself if the case is to start without
        // them.
        put_archive(app);
        put_file(game_ini, game_settings);
        fs::create_directories(fs::u8path(user_cfg));
    }

    testing::ScratchStateFolder state;  // where the originals go
    // Has to stay above the path strings: members are initialised in order of declaration, and
    // each path below is built from this folder or from a string before it.
    testing::TempFolder folder;
    const std::string program = folder / "Configurateur Velmorane";
    const std::string archive = program + sep + "tools" + sep + "Velmorane_exp.zip";
    const std::string game = folder / "Jeux/assettocorsa";
    const std::string exe = fs::u8path(game + "/AssettoCorsa.exe").generic_u8string();
    const std::string game_folder = fs::u8path(game).generic_u8string();  // as the dialog gives it
    // Joined with the platform's separator onto a folder written with "/", so on Windows the
    // string mixes both, as in ".../assettocorsa\apps\python\...". The console entries are
    // compared as text, so another spelling of the same path would fail.
    const std::string app_folder = game_folder + sep + "apps" + sep + "python" + sep + "Velmorane_exp";
    const std::string device = app_folder + sep + "device.ini";
    const std::string game_ini = game_folder + sep + "cfg" + sep + "python.ini";
    const std::string documents = folder / "Documents";
    // This folder decides whether anything is installed: without it the adapter stops before its
    // first step.
    const std::string user_cfg = documents + sep + "Assetto Corsa" + sep + "cfg";
    const std::string user_ini = user_cfg + sep + "python.ini";
    const std::string gameplay_ini = user_cfg + sep + "gameplay.ini";
};

TEST_F(AssettoCorsa, TheInstructionsAlertAndDialogNameTheExecutable) {
    testing::FakeHost host;
    ::testing::internal::CaptureStdout();
    // Selects the adapter by the game's name, where the other tests construct it directly. It runs
    // inside the capture so that its line and the one from search_file() are checked together and
    // in order.
    refresh_game(host, "Assetto Corsa");
    host.dialog_answer = exe;
    EXPECT_EQ(host.state().core->search_file(), exe);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "INIT AC1 FUNC\nSEARCH FILE\n");

    EXPECT_EQ(host.state().method, Method::udp);
    EXPECT_EQ(host.state().file_name, "AssettoCorsa.exe");
    // Hides the fixture's `folder` for the rest of this test: here it is the usual location shown
    // to the user, not the temporary tree.
    const std::string folder = "C:/Program Files (x86)/Steam/steamapps/common/assettocorsa";
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{
                  "Pour Assetto Corsa, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :", folder,
                  spacer}));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].advice, "Localisation du fichier AssettoCorsa.exe pour Assetto Corsa");
    EXPECT_EQ(host.dialogs[0].searched_file, "AssettoCorsa.exe");
    EXPECT_EQ(host.dialogs[0].file_path, folder);

    // Cleared so that the comparison below sees the entries of alert_msg() alone.
    host.lines.clear();
    host.state().core->alert_msg();
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{"Veuillez s\u00e9lectionner le fichier de configuration \u00e0 modifier.",
                                        "Appuyez sur \"Rechercher\", et s\u00e9lectionner le fichier suivant:",
                                        "\"AssettoCorsa.exe\"", spacer}));
}

TEST_F(AssettoCorsa, AFullInstallationUnpacksTheAppGivesItTheAddressAndSwitchesItOn) {
    ready();
    put_file(user_ini, user_settings);
    const Run run = install();

    EXPECT_EQ(run.console, (std::vector<std::string>{installed, good_road}));
    EXPECT_EQ(run.ok, true);
    // Folder entries have no bytes to compare, and device.ini is left out because installation
    // changes its address; it is checked by itself below.
    for (const ZipEntry& entry : app) {
        if (entry.kind == ZipEntry::file && entry.name != "apps/python/Velmorane_exp/device.ini") {
            EXPECT_EQ(bytes_of(game + "/" + entry.name), entry.bytes) << entry.name;
        }
    }
    EXPECT_EQ(bytes_of(device), "[SIMU]\r\nip_simu = 192.168.1.52\r\n");
    // The game's file lacks the section, so its text is untouched and the block is added at the
    // end. The user's file has the section, so it is parsed and written anew, which turns
    // "ACTIVE=0" into "ACTIVE = 0" even in sections that keep their value.
    EXPECT_EQ(bytes_of(game_ini), game_settings + block);
    EXPECT_EQ(bytes_of(user_ini), crlf_lines({"[CAMERA_MANAGER]", "ACTIVE = 0", "", "[SECTORS]", "ACTIVE = 1", "",
                                              "[VELMORANE_EXP]", "ACTIVE = 1", ""}));
    // The dictionary is printed as it was read: the app's section still shows "0" here although
    // the file ends up at 1.
    EXPECT_NE(run.output.find("DATA DICT : {\"CAMERA_MANAGER\":{\"ACTIVE\":\"0\"},\"SECTORS\":{\"ACTIVE\":\"1\"},"
                              "\"VELMORANE_EXP\":{\"ACTIVE\":\"0\"}}\n"),
              std::string::npos)
        << run.output;
}

TEST_F(AssettoCorsa, TheOriginalsOfBothSettingsFilesAreKeptAndComeBack) {
    ready();
    put_file(user_ini, user_settings);
    const Run run = install();
    ASSERT_TRUE(run.kept);
    EXPECT_EQ(run.kept->rfind("Copie des fichiers avant modification conservée dans : ", 0), 0u) << *run.kept;
    EXPECT_NE(bytes_of(game_ini), game_settings);
    EXPECT_NE(bytes_of(user_ini), user_settings);

    // Three files are counted: the two python.ini files, which get their old bytes back, and
    // gameplay.ini, which the installation created and which is therefore removed.
    const auto restored = settings::restore_latest(unit_of("Assetto Corsa"));
    ASSERT_TRUE(restored);
    // The app's own device.ini is no game file; gameplay.ini was not there.
    EXPECT_EQ(restored->files.size(), 3u);
    EXPECT_EQ(bytes_of(game_ini), game_settings);
    EXPECT_EQ(bytes_of(user_ini), user_settings);
    EXPECT_FALSE(fs::exists(fs::u8path(gameplay_ini)));

    // Once installed, installing again changes neither file: nothing more is kept.
    install();
    // Counted after the reinstallation above, which had changes to make again after the restore.
    // Comparing with this number isolates the last install(), whatever sets already existed.
    const auto sets = settings::copy_sets(unit_of("Assetto Corsa")).size();
    EXPECT_FALSE(install().kept);
    EXPECT_EQ(settings::copy_sets(unit_of("Assetto Corsa")).size(), sets);
}

TEST_F(AssettoCorsa, WithoutTheArchiveTheOtherStepsStillRunAndTheEndEntriesComeLast) {
    put_file(game_ini, game_settings);
    fs::create_directories(fs::u8path(user_cfg));
    const Run run = install();

    // The closing entries appear although two steps failed, so they are no sign of success; the
    // flag checked below is. The device.ini entry names the folder that was looked in, not the
    // file.
    EXPECT_EQ(run.console,
              (std::vector<std::string>{archive_missing, archive, device_missing + app_folder, installed, good_road}));
    EXPECT_EQ(run.ok, false);
    EXPECT_FALSE(fs::exists(fs::u8path(app_folder)));
    EXPECT_EQ(bytes_of(game_ini), game_settings + block);
    EXPECT_EQ(bytes_of(user_ini), block);

    // With the app folder in place from an earlier installation, only the archive is missed.
    fs::create_directories(fs::u8path(app_folder));
    EXPECT_EQ(install().console, (std::vector<std::string>{archive_missing, archive, installed, good_road}));
    // The folder was empty, so device.ini was created from nothing with its section and address.
    EXPECT_EQ(bytes_of(device), "[SIMU]\r\nip_simu = 192.168.1.52\r\n");
}

// The game's file is searched as text: a line counts only if it is exactly the section header
// followed by its line end, with the same case and no blanks around it. Its mere presence is
// enough, so a section at ACTIVE=0 or without the key is left alone. The user's file is treated
// differently, as the next test shows.
TEST_F(AssettoCorsa, TheGameSettingsGetTheBlockUnlessALineIsExactlyTheSectionWithItsLineEnd) {
    const std::string header_last = crlf_lines({"[ALL]", "ENABLE=1", "", "[VELMORANE_EXP]"}, false);
    const struct {
        const char* what;
        std::string before;
        // Empty means the file must stay as it was. This is unambiguous because no case expects an
        // empty file: even the empty one receives the block.
        std::string after;
    } cases[] = {
        {"without the section", game_settings, game_settings + block},
        {"with the section at 0", game_settings + crlf_lines({"", "[VELMORANE_EXP]", "ACTIVE=0"}, false), ""},
        {"with the section, line feeds only", "[ALL]\nENABLE=1\n[VELMORANE_EXP]\nACTIVE=0\n", ""},
        {"with the section, no key under it", crlf_lines({"[VELMORANE_EXP]", "[ALL]"}), ""},
        {"with the section last, with its line end", crlf_lines({"[ALL]", "[VELMORANE_EXP]"}), ""},
        {"with the section as last line without a line end", header_last, header_last + block},
        {"with the section in other case", crlf_lines({"[velmorane_exp]", "ACTIVE=1"}),
         crlf_lines({"[velmorane_exp]", "ACTIVE=1"}) + block},
        {"with the section and blanks", crlf_lines({" [VELMORANE_EXP]", "[VELMORANE_EXP] ", "ACTIVE=1"}),
         crlf_lines({" [VELMORANE_EXP]", "[VELMORANE_EXP] ", "ACTIVE=1"}) + block},
        {"empty", "", block},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the shipped game file first, which the case's own text then replaces. The user's
        // file from the previous case stays, and its content is not checked here.
        ready();
        put_file(game_ini, c.before);
        const Run run = install();
        EXPECT_EQ(run.ok, true);
        EXPECT_EQ(bytes_of(game_ini), c.after.empty() ? c.before : c.after);
    }
}

// With the section present the file is parsed and written anew: comment lines disappear, "DELAY:
// 2" becomes "DELAY = 2", sections are parted by one blank line, and text after a value, such as
// "; sectors", stays as part of it. ACTIVE is changed where it stands, or added after the
// section's other keys. Without the exact header the text is kept and the block appended.
TEST_F(AssettoCorsa, TheUserSettingsGetActiveAtOneOrTheBlock) {
    const struct {
        const char* what;
        std::optional<std::string> before;  // none: no file
        std::string after;
    } cases[] = {
        {"with the section at 0, rewritten whole",
         crlf_lines({"; the user's own", "[CAMERA_MANAGER]", "ACTIVE=0", "", "[VELMORANE_EXP]", "ACTIVE=0", "DELAY: 2",
                     "", "[EMPTY]", "[SECTORS]", "ACTIVE=1 ; sectors"}),
         crlf_lines({"[CAMERA_MANAGER]", "ACTIVE = 0", "", "[VELMORANE_EXP]", "ACTIVE = 1", "DELAY = 2", "", "[EMPTY]",
                     "", "[SECTORS]", "ACTIVE = 1 ; sectors", ""})},
        {"with the section and no ACTIVE key", crlf_lines({"[VELMORANE_EXP]", "DELAY=2", "[X]"}),
         crlf_lines({"[VELMORANE_EXP]", "DELAY = 2", "ACTIVE = 1", "", "[X]", ""})},
        {"without the section", crlf_lines({"[CAMERA_MANAGER]", "ACTIVE=0"}, false),
         crlf_lines({"[CAMERA_MANAGER]", "ACTIVE=0"}, false) + block},
        {"without the section, in other case", crlf_lines({"[velmorane_exp]", "ACTIVE=0"}),
         crlf_lines({"[velmorane_exp]", "ACTIVE=0"}) + block},
        {"absent, its folder present", std::nullopt, block},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ready();
        // Without this the "absent" case would find the file written by the case before it.
        // Removing a file that is not there is no error.
        fs::remove(fs::u8path(user_ini));
        if (c.before) put_file(user_ini, *c.before);
        const Run run = install();
        EXPECT_EQ(run.console, (std::vector<std::string>{installed, good_road}));
        EXPECT_EQ(run.ok, true);
        EXPECT_EQ(bytes_of(user_ini), c.after);
    }
}

// Unlike a failed unpacking, a failure here ends the run: the single entry replaces the closing
// ones. What the earlier steps wrote stays, so the app and its address are in place each time.
TEST_F(AssettoCorsa, AFailureAtStepThreeOrFourStopsWithAnEntryAndUndoesNothing) {
    const std::string stopped = "Installation interrompue : ";
    const std::string unreadable = crlf_lines({"[VELMORANE_EXP]", "ACTIVE=0", "ACTIVE=0"});
    const struct {
        const char* what;
        bool game_settings;               // the game's python.ini is there, else a folder of that name
        std::optional<std::string> user;  // the user's python.ini
        std::string entry;
        bool user_read;  // "DATA DICT" on standard output
    } cases[] = {
        {"the game's file not a file", false, user_settings, "impossible de lire le fichier " + game_ini, false},
        {"the user's file with a key given twice", true, unreadable,
         "le fichier suivant n'est pas un fichier INI lisible, il n'a pas \u00e9t\u00e9 modifi\u00e9 : " + user_ini,
         false},
        {"the user's file with a key before any section", true, "ACTIVE=1\r\n[VELMORANE_EXP]\r\n",
         "le fichier suivant n'est pas un fichier INI lisible, il n'a pas \u00e9t\u00e9 modifi\u00e9 : " + user_ini,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole tree goes, since an earlier case may have left a folder where this one needs
        // the game's python.ini as a file.
        fs::remove_all(folder.path());
        put_archive(app);
        if (c.game_settings)
            put_file(game_ini, game_settings);
        else
            fs::create_directories(fs::u8path(game_ini));  // a folder in its place
        // Also creates the user's settings folder, as ready() is not called here. Without that
        // folder the run would end with a different entry, before any step.
        if (c.user) put_file(user_ini, *c.user);
        const Run run = install();

        EXPECT_EQ(run.console, std::vector<std::string>{stopped + c.entry});
        EXPECT_EQ(run.ok, false);
        EXPECT_EQ(bytes_of(device), "[SIMU]\r\nip_simu = 192.168.1.52\r\n");
        // Index 1 is the app's main script in the `app` table; reordering that table breaks this
        // check and the similar one in the second installation test.
        EXPECT_EQ(bytes_of(app_folder + sep + "Velmorane_exp.py"), app[1].bytes);
        if (c.game_settings) {
            // The block added to the game's file remains even though the step after it failed.
            EXPECT_EQ(bytes_of(game_ini), game_settings + block);
        }
        // The user's file keeps its bytes in each case, either because the run stopped before
        // reaching it or because a file that cannot be parsed is not written.
        EXPECT_EQ(bytes_of(user_ini), *c.user);
        EXPECT_FALSE(fs::exists(fs::u8path(gameplay_ini)));
        EXPECT_EQ(run.output.find("DATA DICT : {}\n") != std::string::npos, c.user_read) << run.output;
    }
}

TEST_F(AssettoCorsa, AnArchiveWithAnEntryThatLeavesTheGameFolderIsAFailedFirstStep) {
    // Lies where the climbing entry points: from Jeux/assettocorsa, "../.." leads back to the root
    // of the tree, so "../../outside/escaped.txt" would land here. It is created beforehand so
    // that a write would succeed and show up in the emptiness check.
    const std::string outside = folder / "outside";
    const struct {
        const char* what;
        ZipEntry bad;
    } cases[] = {
        {"a climbing entry", {"../../outside/escaped.txt", "climbed"}},
        {"an absolute entry", {fs::u8path(outside + "/escaped.txt").generic_u8string(), "absolute"}},
        {"a link", {"apps/python/Velmorane_exp/dll", outside, ZipEntry::link}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder.path());
        fs::create_directories(fs::u8path(outside));
        put_file(game_ini, game_settings);
        fs::create_directories(fs::u8path(user_cfg));
        // Lets the device.ini step succeed, so that the archive accounts for every entry that
        // reports a failure.
        fs::create_directories(fs::u8path(app_folder));
        std::vector<ZipEntry> entries = app;
        // The bad entry comes last, after the ordinary files. The check that the main script is
        // absent therefore shows that one refused entry leaves none of the archive's files behind,
        // not just itself.
        entries.push_back(c.bad);
        put_archive(entries);
        const Run run = install();

        EXPECT_EQ(run.console, (std::vector<std::string>{archive_damaged, archive, reinstall, installed, good_road}));
        EXPECT_EQ(run.ok, false);
        EXPECT_NE(run.output.find("refused"), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_empty(fs::u8path(outside)));
        EXPECT_FALSE(fs::exists(fs::u8path(app_folder + sep + "Velmorane_exp.py")));
        EXPECT_EQ(bytes_of(device), "[SIMU]\r\nip_simu = 192.168.1.52\r\n");
    }
}

TEST_F(AssettoCorsa, ASecondInstallationLeavesTheGameFileAndRewritesTheUserFile) {
    ready();
    put_file(user_ini, crlf_lines({"[CAMERA_MANAGER]", "ACTIVE=0"}));
    ASSERT_EQ(install().ok, true);
    // A hand-made change shows that unpacking replaces files that already exist.
    put_file(app_folder + sep + "Velmorane_exp.py", "changed by hand");

    const Run again = install("10.0.0.7");
    EXPECT_EQ(again.console, (std::vector<std::string>{installed, good_road}));
    EXPECT_EQ(again.ok, true);
    EXPECT_EQ(bytes_of(app_folder + sep + "Velmorane_exp.py"), app[1].bytes);
    EXPECT_EQ(bytes_of(device), "[SIMU]\r\nip_simu = 10.0.0.7\r\n");
    // The block is there once: the header written by the first run ends with its own line end, so
    // the second run recognises it.
    EXPECT_EQ(bytes_of(game_ini), game_settings + block);
    // The first run found no section and appended the block after "ACTIVE=0". The second finds the
    // section and writes the whole file anew, which gives the spaces around "=" and reduces the
    // two blank lines before the header to one.
    EXPECT_EQ(bytes_of(user_ini),
              crlf_lines({"[CAMERA_MANAGER]", "ACTIVE = 0", "", "[VELMORANE_EXP]", "ACTIVE = 1", ""}));
}

// This file is edited in place rather than written anew: comments, spacing and line-feed endings
// survive, and only the value changes. A missing key goes after the section's last key, before the
// blank line. A missing section goes at the end after one blank line, once an unfinished last line
// has been ended; a new file starts directly with the section.
TEST_F(AssettoCorsa, GameplayIniSwitchesThePythonAppsOnKeepingEverythingElse) {
    const std::string python_on = crlf_lines({"[PYTHON]", "ENABLE_PYTHON=1"});
    const struct {
        const char* what;
        std::optional<std::string> before;  // none: no file
        std::string after;
    } cases[] = {
        {"absent", std::nullopt, python_on},
        {"without the section", crlf_lines({"[HEADLIGHTS]", "AUTO_ON=1", "", "[TRACK_LIMITS]", "MODE=1"}),
         crlf_lines({"[HEADLIGHTS]", "AUTO_ON=1", "", "[TRACK_LIMITS]", "MODE=1", "", "[PYTHON]", "ENABLE_PYTHON=1"})},
        {"without the section, no last line end", "[HEADLIGHTS]\r\nAUTO_ON=1",
         crlf_lines({"[HEADLIGHTS]", "AUTO_ON=1", "", "[PYTHON]", "ENABLE_PYTHON=1"})},
        {"at 0", crlf_lines({"[PYTHON]", "ENABLE_PYTHON=0", "", "[HEADLIGHTS]", "AUTO_ON=1"}),
         crlf_lines({"[PYTHON]", "ENABLE_PYTHON=1", "", "[HEADLIGHTS]", "AUTO_ON=1"})},
        {"at 0 with blanks, line feeds only", "[PYTHON]\nENABLE_PYTHON = 0\n; ours\n",
         "[PYTHON]\nENABLE_PYTHON = 1\n; ours\n"},
        {"the section without the key", crlf_lines({"[PYTHON]", "OTHER=3", "", "[HEADLIGHTS]", "AUTO_ON=1"}),
         crlf_lines({"[PYTHON]", "OTHER=3", "ENABLE_PYTHON=1", "", "[HEADLIGHTS]", "AUTO_ON=1"})},
        {"already at 1", python_on, python_on},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ready();
        fs::remove(fs::u8path(gameplay_ini));
        if (c.before) put_file(gameplay_ini, *c.before);
        // The first operand protects the dereference when the case has no file. The right side
        // holds only for the case that is already at 1, since an empty optional never equals a
        // string.
        EXPECT_EQ(c.before && settings::python_enabled(*c.before), c.before == python_on);
        const Run run = install();
        EXPECT_EQ(run.console, (std::vector<std::string>{installed, good_road}));
        EXPECT_EQ(bytes_of(gameplay_ini), c.after);
        EXPECT_TRUE(settings::python_enabled(c.after));
    }
    // Put back as it was: the file made by "Configurer" goes again.
    ready();
    // The last case left this file behind. It has to be gone before install() so that restoring
    // means removing it rather than putting back old text.
    fs::remove(fs::u8path(gameplay_ini));
    install();
    ASSERT_TRUE(settings::restore_latest(unit_of("Assetto Corsa")));
    EXPECT_FALSE(fs::exists(fs::u8path(gameplay_ini)));
}

TEST_F(AssettoCorsa, AGameFolderWithoutItsPythonIniGetsOneThatRestoreRemoves) {
    ready();
    // Undoes part of ready() so that the adapter has to create the file, which then holds the
    // block and nothing else.
    fs::remove(fs::u8path(game_ini));
    fs::create_directories(fs::u8path(game_folder + sep + "cfg"));
    const Run run = install();
    EXPECT_EQ(run.console, (std::vector<std::string>{installed, good_road}));
    EXPECT_EQ(run.ok, true);
    EXPECT_EQ(bytes_of(game_ini), block);
    ASSERT_TRUE(settings::restore_latest(unit_of("Assetto Corsa")));
    EXPECT_FALSE(fs::exists(fs::u8path(game_ini)));
}

TEST_F(AssettoCorsa, WithoutTheUsersSettingsFolderNothingIsDoneAndTheGameIsToStartOnce) {
    // ready() is not used because it would create the user's settings folder, whose absence is the
    // point here.
    put_archive(app);
    put_file(game_ini, game_settings);
    const Run run = install();
    EXPECT_EQ(run.console, (std::vector<std::string>{
                               "Le dossier des r\u00e9glages d'Assetto Corsa n'existe pas encore : " + user_cfg,
                               "Lancez Assetto Corsa une fois, puis cliquez de nouveau sur Configurer"}));
    EXPECT_EQ(run.ok, false);
    EXPECT_FALSE(run.kept);
    // That folder is looked for before any step: nothing is unpacked, the game's file is unchanged
    // and the Documents folder is not created on the way.
    EXPECT_FALSE(fs::exists(fs::u8path(app_folder)));
    EXPECT_EQ(bytes_of(game_ini), game_settings);
    EXPECT_FALSE(fs::exists(fs::u8path(documents)));
}

TEST_F(AssettoCorsa, AnUnpackingFailureSaysItsRealCause) {
    const std::string sender = app_folder + sep + "dll64" + sep + "_ctypes.pyd";
    const struct {
        const char* what;
        // Called after ready(), so each case spoils one thing in an otherwise complete layout.
        std::function<void()> set_up;
        std::vector<std::string> entries;
    } cases[] = {
        {"archive missing",
         [&] { fs::remove(fs::u8path(archive)); },
         {archive_missing, archive, device_missing + app_folder}},
        {"archive damaged",
         [&] { put_file(archive, "PK\x03\x04 not a whole archive"); },
         {archive_damaged, archive, reinstall, device_missing + app_folder}},
        {"a file of the app read-only",
         [&] {
             // Writing the older file also creates the app's folder, so the device.ini step finds
             // its place and adds no entry. It has to come before the file is made read-only.
             put_file(sender, "an older one");
             testing::make_read_only(sender);
         },
         {"Acc\u00e8s refus\u00e9 au fichier suivant :", sender,
          "Quittez Assetto Corsa s'il est lanc\u00e9, ou relancez le Configurateur Velmorane en tant "
          "qu'administrateur, puis cliquez de nouveau sur Configurer."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder.path());
        ready();
        c.set_up();
        Run run = install();
        std::vector<std::string> expected = c.entries;
        expected.insert(expected.end(), {installed, good_road});
        EXPECT_EQ(run.console, expected);
        EXPECT_EQ(run.ok, false);
    }
}

TEST_F(AssettoCorsa, TheLinkCheckFollowsEachPointOfTheInstallation) {
    // Gathers the advice of the failing points in the order check_link gives them, so an empty
    // list means the installation is complete. The advice is read only where a point is not ok.
    const auto check = [&] {
        LinkQuery q;
        q.address = "192.168.1.52";
        q.file = exe;
        q.program_folder = program;
        q.documents = documents;
        // Fixed to false so that the fixture's Documents folder is the one examined on every
        // platform.
        q.under_proton = false;
        std::vector<std::string> todo;
        for (const LinkPoint& p : check_link(assetto_corsa_unit, q))
            if (!p.ok()) todo.push_back(*p.todo);
        return todo;
    };
    put_archive(app);
    put_file(game_ini, game_settings);
    // Before any installation: the archive's 6 files but device.ini (a point of its own) are missing.
    EXPECT_EQ(check(), (std::vector<std::string>{"6 manquant(s) ; cliquez sur Configurer",
                                                 "fichier absent ; cliquez sur Configurer",
                                                 "absente ; cliquez sur Configurer", settings::start_game_once}));
    // Stands in for the game's first start; without it install() would refuse to do anything.
    fs::create_directories(fs::u8path(user_cfg));
    ASSERT_EQ(install().ok, true);
    EXPECT_EQ(check(), std::vector<std::string>{});

    // Each entry undoes a single thing and expects exactly one piece of advice, so a fault at one
    // point must not show up at another. With the whole settings folder gone, the advice to start
    // the game replaces the separate ones for the user's activation and the Python apps.
    const struct {
        const char* what;
        std::function<void()> undo;
        std::string todo;
    } cases[] = {
        {"a file of the app missing", [&] { fs::remove(fs::u8path(app_folder + sep + "logo_w.png")); },
         "1 manquant(s) ; cliquez sur Configurer"},
        {"a file of the app of another version", [&] { put_file(app_folder + sep + "Velmorane_exp.py", "old"); },
         "d'une autre version ; cliquez sur Configurer"},
        {"device.ini with another address", [&] { put_file(device, "[SIMU]\r\nip_simu = 192.168.1.30\r\n"); },
         "envoie vers 192.168.1.30 ; cliquez sur Configurer"},
        {"device.ini missing", [&] { fs::remove(fs::u8path(device)); }, "fichier absent ; cliquez sur Configurer"},
        {"the game's activation missing", [&] { put_file(game_ini, game_settings); },
         "absente ; cliquez sur Configurer"},
        {"the user's activation at 0",
         [&] {
             put_file(user_ini, crlf_lines({"[VELMORANE_EXP]", "ACTIVE = 0"}));
         },
         "d\u00e9sactiv\u00e9e ; cliquez sur Configurer"},
        {"the Python apps off",
         [&] {
             put_file(gameplay_ini, crlf_lines({"[PYTHON]", "ENABLE_PYTHON=0"}));
         },
         "d\u00e9sactiv\u00e9es ; cliquez sur Configurer"},
        {"the user's settings folder gone", [&] { fs::remove_all(fs::u8path(user_cfg)); }, settings::start_game_once},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Repairs what the previous case undid; the empty check that follows proves it, so the
        // advice found afterwards comes from this case alone.
        ASSERT_EQ(install().ok, true);
        ASSERT_EQ(check(), std::vector<std::string>{});
        c.undo();
        EXPECT_EQ(check(), std::vector<std::string>{c.todo});
        // The last case deletes this folder, and an install() after it would do nothing. For the
        // others the call changes nothing.
        fs::create_directories(fs::u8path(user_cfg));
    }
}

TEST_F(AssettoCorsa, TheUserSettingsOfAGameInASteamLibraryAreInItsPrefixUnderProton) {
    const std::string library = folder / "SteamLibrary";
    const std::string steam_game = fs::u8path(library + "/steamapps/common/assettocorsa").generic_u8string();
    const std::string prefix_cfg =
        fs::u8path(library).generic_u8string() +
        "/steamapps/compatdata/244210/pfx/drive_c/users/steamuser/Documents/Assetto Corsa/cfg";
    put_archive(app);
    put_file(steam_game + "/cfg/python.ini", game_settings);
    fs::create_directories(fs::u8path(prefix_cfg));
    // Both candidate folders exist, so the choice between them depends on the platform and not on
    // which one is present.
    fs::create_directories(fs::u8path(user_cfg));

    testing::FakeHost host;
    host.state().app_dir = program;
    host.state().unit = &assetto_corsa_unit;
    const auto adapter = std::make_shared<AC1_Func>([this] { return documents; });
    adapter->init(host);
    adapter->edit_setups("Assetto Corsa", steam_game + "/AssettoCorsa.exe", "192.168.1.52");
    EXPECT_EQ(adapter->last_edit_ok(), true);

    const std::string in_prefix = prefix_cfg + "/python.ini";
    // Together with the next check this requires the file in exactly one of the two places: the
    // prefix under Proton, Documents otherwise.
    EXPECT_EQ(fs::exists(fs::u8path(in_prefix)), platform::games_under_proton());
    EXPECT_EQ(fs::exists(fs::u8path(user_ini)), !platform::games_under_proton());
}

TEST(AssettoCorsaPaths, TheUserSettingsFileIsInDocumentsOrInTheSteamLibrarysPrefix) {
    const std::string docs = "/home/pilote/Documents";
    const std::string in_docs = docs + "/Assetto Corsa/cfg/python.ini";
    const std::string prefix = "/steamapps/compatdata/244210/pfx/drive_c/users/steamuser/Documents";
    const struct {
        std::string exe;
        // None where the path does not have that form; the Documents folder is then used even
        // under Proton.
        std::optional<std::string> prefix_documents;
    } cases[] = {
        {"/home/pilote/.local/share/Steam/steamapps/common/assettocorsa/AssettoCorsa.exe",
         "/home/pilote/.local/share/Steam" + prefix},
        {"/mnt/jeux/SteamLibrary/steamapps/common/assettocorsa/AssettoCorsa.exe", "/mnt/jeux/SteamLibrary" + prefix},
        {"/steamapps/common/assettocorsa/AssettoCorsa.exe", prefix},
        {"/mnt/jeux/SteamLibrary/steamapps/common/AssettoCorsa.exe", std::nullopt},
        {"/mnt/jeux/SteamLibrary/steamapps/common/assettocorsa/bin/AssettoCorsa.exe", std::nullopt},
        {"/mnt/jeux/SteamLibrary/steamapps/commonx/assettocorsa/AssettoCorsa.exe", std::nullopt},
        {"/mnt/jeux/SteamLibrary/xsteamapps/common/assettocorsa/AssettoCorsa.exe", std::nullopt},
        {"/mnt/jeux/steamapps/common//AssettoCorsa.exe", std::nullopt},
        {"/home/pilote/Games/assettocorsa/AssettoCorsa.exe", std::nullopt},
        {"AssettoCorsa.exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(settings::proton_documents(c.exe), c.prefix_documents);
        EXPECT_EQ(settings::user_python_ini(c.exe, true, docs, '/'),
                  c.prefix_documents.value_or(docs) + "/Assetto Corsa/cfg/python.ini");
        // Without Proton the path of the executable plays no part, even inside a Steam library.
        EXPECT_EQ(settings::user_python_ini(c.exe, false, docs, '/'), in_docs);
    }
    // The separator is an argument, so the Windows form can be checked on any platform. The
    // location is again the given Documents folder, although the game lies in a Steam library.
    EXPECT_EQ(settings::user_python_ini("C:/Program Files (x86)/Steam/steamapps/common/assettocorsa/AssettoCorsa.exe",
                                        false, "D:\\OneDrive\\Documents", '\\'),
              "D:\\OneDrive\\Documents\\Assetto Corsa\\cfg\\python.ini");
}

}  // namespace
}  // namespace velmorane
