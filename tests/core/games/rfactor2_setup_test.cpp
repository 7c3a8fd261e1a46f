// rFactor 2's set-up: the state file decides the phase, "Configurer" installs and enables the
// plug-in and records it, and the game is chosen again to change phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/catalogue.h"
#include "core/console.h"
#include "core/games/rfactor2/rfactor2.h"
#include "core/games/rfactor2/version_info.h"
#include "core/json_text.h"
#include "core/platform/files.h"
#include "core/platform/system.h"
#include "core/settings/backups.h"
#include "core/version.h"
#include "support/fake_host.h"
#include "support/rf2_install.h"
#include "support/settings_support.h"
#include "support/state_folder.h"

namespace velmorane {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::crlf_lines;
using testing::FakeHost;
using testing::plugin_settings;
using testing::ProgramFolder;
using testing::put_file;
using testing::Rf2Install;
using testing::StateFolderForTest;
using testing::unit_of;

// Passed to "Configurer" by default, then expected in the state file and back in the address
// field.
const std::string ip = "192.168.1.52";
// Shown whenever rFactor 2 is chosen with a usable state file, in the set-up phase and in the
// configured one alike.
const std::vector<std::string> instructions = {
    "Pour rFactor2, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
    "C:/Programmes(x86)/Steam/steamapps/common/rFactor2/Bin64", spacer};
// Shown when the game is deselected. A change of phase goes through that step, so these lines come
// before the instructions in many expectations.
const std::vector<std::string> placeholder = {"Pour commencer, s\u00e9lectionner un jeu \u00e0 rendre compatible",
                                              spacer};
// A single console entry in spite of its line break, so it counts as one element in the
// comparisons.
const std::string copy_failed =
    "/!\\ La copie de certains fichiers a \u00e9chou\u00e9e /!\\ \n"
    "Veuillez v\u00e9rifier que le jeu n'est pas lanc\u00e9 et que vous avez les droits administrateurs.";
const std::string check_activation =
    "/!\\ Pensez \u00e0 v\u00e9rifier l'activation du plugin \"rFactor2SharedMemoryMapPlugin64.dll\" dans les "
    "param\u00e8tres du jeu /!\\ ";

// Takes the first list by value and appends to that copy, so the shared constants stay as they are
// when expectations are chained.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Goes through json_text, so the files compared against it must match it in the order of members,
// the indentation and the escapes as well as in the values.
std::string state_text(const std::string& config, const std::string& path, const std::string& address) {
    return json_text({{"rFactor2", {{"config", config}, {"path", path}, {"IP", address}}}});
}

// Standard output while `action` runs, line by line.
template <class Action>
std::vector<std::string> stdout_of(Action action) {
    ::testing::internal::CaptureStdout();
    // Google Test allows one capture of standard output at a time, so an action must not call this
    // function itself. Text after the last line break is left out of the result.
    action();
    const std::string text = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

// Matches whole lines, not parts of them.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class Rf2Setup : public ::testing::Test {
protected:
    // "Configurer" copies the plug-in from this folder, so it must be set before a test configures
    // anything.
    void SetUp() override { host.state().app_dir = program.path(); }

    // "rFactor2" chosen, as the chooser does; the console emptied afterwards.
    void choose() {
        // Emptied before the choice so that choice_lines holds that choice alone, and again
        // afterwards so that host.lines then holds only what the next action writes.
        host.lines.clear();
        host.select_game("rFactor2");
        choice_lines = host.snapshot_lines();
        host.lines.clear();
    }
    // "Configurer", as the panel runs it: true when it succeeded. The entry saying where the
    // plug-in settings' original is kept goes to `kept`, out of the console's lines.
    bool configure(const std::string& exe, const std::string& address = ip) {
        // A successful set-up chooses the game again, which puts a new adapter in the host's
        // state. This copy keeps the old one alive, and it is the old one that knows how the edit
        // went.
        const auto adapter = host.state().core;
        EXPECT_EQ(adapter->edit_setups("rFactor2", exe, address), std::nullopt);  // writes its own entries
        kept.reset();
        const auto entry = std::find_if(host.lines.begin(), host.lines.end(), [](const std::string& line) {
            // With 0 as its second argument, rfind looks at the start of the line only, which
            // makes it a test for a prefix.
            return line.rfind("Copie du fichier avant modification conserv\u00e9e dans : ", 0) == 0;
        });
        if (entry != host.lines.end()) {
            kept = *entry;
            // Taken before the erase, so that it gives the place the entry had among all of them.
            kept_at = std::size_t(entry - host.lines.begin());
            host.lines.erase(entry);
        }
        // An adapter with no result to give counts as a failure.
        return adapter->last_edit_ok().value_or(false);
    }
    void put_state(const std::string& bytes) { put_file(state.file(), bytes); }

    // The members are destroyed in reverse order, so the host goes before the two folders it works
    // in.
    StateFolderForTest state;
    ProgramFolder program;
    FakeHost host;
    std::vector<std::string> choice_lines;
    std::optional<std::string> kept;
    std::size_t kept_at = 0;  // its place among the entries
};

TEST_F(Rf2Setup, FirstChoiceCreatesTheStateFileAndAsksForTheGame) {
    // Guards the test's premise: the choice must create the folder as well as the file.
    ASSERT_FALSE(fs::exists(fs::u8path(state.folder())));
    EXPECT_EQ(rfactor2_unit.rows(), Rows::file);  // the panel's rule, before the adapter runs
    const auto out = stdout_of([&] { choose(); });
    // The new file must equal the one carried with the program byte for byte, not merely hold the
    // same values.
    EXPECT_EQ(bytes_of(state.file()), bytes_of(testing::carried_state_file()));
    EXPECT_EQ(bytes_of(state.file()).size(), 100u);
    EXPECT_EQ(choice_lines, instructions);
    // Method::udp stands for the set-up phase here, and Method::sync for the configured one.
    EXPECT_EQ(host.state().method, Method::udp);
    EXPECT_EQ(host.state().file_name, std::optional<std::string>("rFactor2.exe"));
    EXPECT_EQ(rfactor2_unit.rows(), Rows::file);
    EXPECT_TRUE(contains(out, "INIT RF2 FUNC"));

    // "Rechercher" and "Configurer" without a file.
    host.dialog_answer = "C:/Jeux/rFactor 2/Bin64/rFactor2.exe";
    // The adapter hands back the dialog's answer unchanged; nothing needs to exist at that path.
    const auto search_out = stdout_of([&] { EXPECT_EQ(host.state().core->search_file(), host.dialog_answer); });
    EXPECT_EQ(search_out, std::vector<std::string>{"SEARCH FILE"});
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].advice, "Localisation du fichier rFactor2.exe pour rFactor2");
    EXPECT_EQ(host.dialogs[0].searched_file, "rFactor2.exe");
    EXPECT_EQ(host.dialogs[0].file_path, "C:\\Program Files (x86)\\Steam\\steamapps\\common\\rFactor 2\\Bin64");
    // Without a chosen file the user is told what to look for. The console was emptied by the
    // choice, so these lines are the only ones.
    host.state().core->alert_msg();
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{
                  "Veuillez s\u00e9lectionner le fichier de configuration \u00e0 modifier.",
                  "Appuyez sur \"Rechercher\", et s\u00e9lectionner le fichier suivant:", "\"rFactor2.exe\"", spacer}));
}

// The whole path in one pass: the plug-in is copied, its settings are edited, the state file is
// written, and the game is chosen again so that a new adapter starts in the configured phase.
TEST_F(Rf2Setup, ConfigurerInstallsEnablesRecordsAndTurnsToSynchronising) {
    Rf2Install game;
    put_file(game.settings(), plugin_settings());
    choose();
    // The count before the action lets the test look only at the selections that the action adds.
    const auto selections_before = host.selections.size();
    bool ok = false;
    const auto out = stdout_of([&] { ok = configure(game.exe()); });
    EXPECT_TRUE(ok);

    // The plug-in, its time kept.
    EXPECT_EQ(bytes_of(game.dll()), bytes_of(program.plugin()));
    // The copy keeps the time of the carried file, where a plain rewrite would carry the time of
    // the test.
    EXPECT_EQ(fs::last_write_time(fs::u8path(game.dll())), program.plugin_time());
    // Enabled, the settings rewritten in the program's form, all else kept.
    EXPECT_EQ(bytes_of(game.settings()),
              crlf_lines({"{", "    \"rFactor2SharedMemoryMapPlugin64.dll\": {", "        \" Enabled\": 1,",
                          "        \"DebugISIInternals\": 0,", "        \"DebugOutputLevel\": 0,",
                          "        \"EnableDirectMemoryAccess\": 0,", "        \"EnableHWControlInput\": 1,",
                          "        \"UnsubscribedBuffersMask\": 160", "    },", "    \"rf2headlights.dll\": {",
                          "        \" Enabled\": 1,", "        \"FlashRate\": 0.25,",
                          "        \"Keyboard\": \"Num Lock\"", "    }", "}"},
                         false));
    EXPECT_TRUE(contains(out, "Activation du plugin dll r\u00e9ussie"));
    // Recorded, the path in the system's own form.
    EXPECT_EQ(bytes_of(state.file()), state_text("done", game.dll(), ip));
    // Only where the system's separator is a backslash can a leftover slash be told apart.
    if (fs::path::preferred_separator == '\\') {
        EXPECT_EQ(game.dll().find('/'), std::string::npos);
    }

    // The settings' original kept, and said before the game is chosen again.
    EXPECT_TRUE(kept);
    // At place 0 the entry comes before those of the second choice, so the user reads it first.
    EXPECT_EQ(kept_at, 0u);
    EXPECT_EQ(settings::copy_sets(unit_of("rFactor2")).size(), 1u);

    // Chosen again, through the placeholder: now synchronising, the address put back.
    EXPECT_EQ(std::vector<std::string>(host.selections.begin() + selections_before, host.selections.end()),
              (std::vector<std::string>{no_game_name, "rFactor2"}));
    EXPECT_EQ(host.lines, placeholder + instructions);
    EXPECT_EQ(host.state().method, Method::sync);
    EXPECT_FALSE(host.state().setup_file);
    EXPECT_EQ(host.address_text, ip);
    EXPECT_EQ(rfactor2_unit.rows(), Rows::sync);
    // Asked of the host again, since the adapter that ran the set-up has been replaced.
    const auto now = std::dynamic_pointer_cast<RF2_Func>(host.state().core);
    ASSERT_TRUE(now);
    ASSERT_NE(now->session(), nullptr);
    // The change of phase prepares a session but does not start it; that is left to the user.
    EXPECT_EQ(now->session()->status(), sync::Status::stopped);
    EXPECT_FALSE(now->session()->running());
}

// Enabling the plug-in is only a convenience: when it cannot be done, the set-up still succeeds
// and is recorded, and a reminder to do it by hand takes its place. The file must then be
// untouched, without even a change of layout.
TEST_F(Rf2Setup, PluginSettingsThatCannotBeEditedStayByteForByteAndTheReminderShows) {
    const struct {
        const char* what;
        std::string settings;  // empty: no settings file
    } cases[] = {
        {"no member for the plug-in", crlf_lines({"{", "  \"rf2headlights.dll\":{", "    \" Enabled\":1", "  }", "}"})},
        {"the plug-in's member is not an object", "{\"rFactor2SharedMemoryMapPlugin64.dll\":1}"},
        {"not JSON", "{\"rFactor2SharedMemoryMapPlugin64.dll\":{\" Enabled\":0,}}"},
        {"an array", "[{\"rFactor2SharedMemoryMapPlugin64.dll\":{}}]"},
        {"no settings file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rf2Install game;
        // Without settings the set-up must not create the file, which the check further down
        // confirms.
        if (!c.settings.empty()) put_file(game.settings(), c.settings);
        choose();
        bool ok = false;
        const auto out = stdout_of([&] { ok = configure(game.exe()); });
        EXPECT_TRUE(ok);
        if (c.settings.empty()) {
            EXPECT_FALSE(fs::exists(fs::u8path(game.settings())));
        } else {
            EXPECT_EQ(bytes_of(game.settings()), c.settings);
            ASSERT_GE(out.size(), 2u);
            EXPECT_EQ(out[0], "IMPOSSIBLE DE MODIFIER L'ACTIVATION DU PLUGIN, LE FAIRE MANUELLEMENT DANS LES MENUS!");
            // The reason after the prefix is not fixed, so only its presence is checked: the
            // prefix has 13 characters and the line must have more.
            EXPECT_EQ(out[1].rfind("EXCEPTION :  ", 0), 0u) << out[1];
            EXPECT_GT(out[1].size(), 13u);
        }
        EXPECT_EQ(host.lines, std::vector<std::string>{check_activation} + placeholder + instructions);
        EXPECT_EQ(bytes_of(state.file()), state_text("done", game.dll(), ip));
        EXPECT_EQ(host.state().method, Method::sync);
        // The recorded "done" would start the next case in the configured phase, so the file is
        // removed and the game deselected.
        fs::remove(fs::u8path(state.file()));
        host.select_game(no_game_name);
    }
}

// The member already there keeps its place and its value, and the new one goes after it. No
// reminder appears, because the addition counts as enabling the plug-in.
TEST_F(Rf2Setup, AMissingEnabledMemberIsAddedAtTheEndOfThePluginsOwn) {
    Rf2Install game;
    put_file(game.settings(), "{\"rFactor2SharedMemoryMapPlugin64.dll\":{\"UnsubscribedBuffersMask\":160}}");
    choose();
    EXPECT_TRUE(configure(game.exe()));
    EXPECT_EQ(bytes_of(game.settings()),
              crlf_lines({"{", "    \"rFactor2SharedMemoryMapPlugin64.dll\": {",
                          "        \"UnsubscribedBuffersMask\": 160,", "        \" Enabled\": 1", "    }", "}"},
                         false));
    EXPECT_EQ(host.lines, placeholder + instructions);
}

// The copy comes before the record: when it fails, the state file, the phase and the selection
// stay as they were, and so do the plug-in settings. The reminder about activation is added only
// when the settings file is missing, which makes two entries in the last case.
TEST_F(Rf2Setup, AFailedCopyLeavesTheStateAsItWas) {
    struct Case {
        const char* what;
        bool tools_plugin;       // the program folder carries the plug-in
        bool settings;           // the game has its plug-in settings
        const char* in_the_way;  // "dll": a read-only plug-in there (the game holds it); "plugins": a file
    };
    for (const Case& c : {Case{"no plug-in in the program folder", false, true, nullptr},
                          Case{"the installed plug-in read-only", true, true, "dll"},
                          Case{"a file named Plugins", true, true, "plugins"},
                          Case{"no plug-in, no settings file", false, false, nullptr}}) {
        SCOPED_TRACE(c.what);
        ProgramFolder carried(c.tools_plugin);
        // Replaces the fixture's folder for this pass, so that the first and last cases have no
        // plug-in to copy.
        host.state().app_dir = carried.path();
        Rf2Install game;
        if (c.settings) put_file(game.settings(), plugin_settings());
        std::string held;
        if (c.in_the_way && std::string(c.in_the_way) == "dll") {
            // An older copy of our own, because another program's plug-in would be kept and the
            // set-up would go on. This one has to be replaced, and the read-only file prevents it.
            held = testing::our_plugin("1.4.0");
            put_file(game.dll(), held);
            testing::make_read_only(game.dll());
        } else if (c.in_the_way) {
            // A file where the folder should be, so there is no place to put the plug-in.
            put_file(game.plugins(), "not a folder");
        }
        choose();
        // Read after the choice, which may itself have created the state file.
        const std::string state_before = bytes_of(state.file());
        const auto selections = host.selections.size();
        EXPECT_FALSE(configure(game.exe()));

        const std::vector<std::string> entries = c.settings ? std::vector<std::string>{copy_failed}
                                                            : std::vector<std::string>{copy_failed, check_activation};
        EXPECT_EQ(host.lines, entries);
        EXPECT_EQ(bytes_of(state.file()), state_before);
        // No new selection means no change of phase, so the user can press "Configurer" again at
        // once.
        EXPECT_EQ(host.selections.size(), selections);
        EXPECT_EQ(host.state().method, Method::udp);
        if (c.settings) {
            EXPECT_EQ(bytes_of(game.settings()), plugin_settings());
        }
        if (!held.empty()) {
            EXPECT_EQ(bytes_of(game.dll()), held);
        }
        // The state was never set to "done", so unlike after a success there is no file to remove
        // between the passes.
        host.select_game(no_game_name);
    }
}

// The plug-in that the program folder carries, built for Windows beside the program.
TEST(Rf2CarriedPlugin, IsKnownAsOursAndSaysTheProgramsVersion) {
    // The plug-in is looked for in a "tools" folder beside the folder that holds the running
    // program.
    const std::string plugin = (fs::u8path(platform::program_folder()).parent_path() / "tools" / rf2_plugin).u8string();
    if (!platform::exists(plugin)) GTEST_SKIP() << "no " << plugin << ": a build without the Windows pieces";
    EXPECT_TRUE(is_our_plugin(plugin));
    const auto strings = version_strings(platform::read_file(plugin));
    // The versions must go together, so a change of the program's version without rebuilding the
    // plug-in fails here. A missing entry makes at() throw, which fails the test too.
    EXPECT_EQ(strings.at("FileVersion"), program_version);
    EXPECT_EQ(strings.at("OriginalFilename"), rf2_plugin);
}

TEST_F(Rf2Setup, AnOlderCopyOfOursIsReplaced) {
    Rf2Install game;
    put_file(game.settings(), plugin_settings("1"));
    put_file(game.dll(), testing::our_plugin("1.4.0"));
    // Only a file recognised as ours may be overwritten, so this is what sends the set-up down the
    // path of replacement.
    ASSERT_TRUE(is_our_plugin(game.dll()));
    choose();
    EXPECT_TRUE(configure(game.exe()));
    // Replaced in content and in time, and without a notice to the user.
    EXPECT_EQ(bytes_of(game.dll()), bytes_of(program.plugin()));
    EXPECT_EQ(fs::last_write_time(fs::u8path(game.dll())), program.plugin_time());
    EXPECT_EQ(host.lines, placeholder + instructions);
    EXPECT_EQ(bytes_of(state.file()), state_text("done", game.dll(), ip));
}

// The published plug-in, which other programs install for the buffers ours leaves out, or any
// file of that name that is not ours: kept byte for byte, said, and used as it is.
TEST_F(Rf2Setup, AnotherProgramsPluginIsKeptAndTheSetUpGoesOn) {
    // Ours is recognised by its version information, so a file without any, or one that is not a
    // program at all, falls on the side of those kept.
    const std::pair<const char*, std::string> cases[] = {
        {"another product's", testing::pe_with_version({{"CompanyName", "Another author"},
                                                        {"FileVersion", "3.7.15.1"},
                                                        {"ProductName", "rF2 Shared Memory Map"}})},
        {"one without version information", testing::pe_with_resource("")},
        {"not a program file", "a plug-in of an unknown kind"},
    };
    for (const auto& [what, plugin] : cases) {
        SCOPED_TRACE(what);
        Rf2Install game;
        put_file(game.settings(), plugin_settings());
        put_file(game.dll(), plugin);
        // Set a day back, so that even a rewrite with the same bytes would show in the time.
        const auto time = fs::last_write_time(fs::u8path(game.dll())) - std::chrono::hours(24);
        fs::last_write_time(fs::u8path(game.dll()), time);
        ASSERT_FALSE(is_our_plugin(game.dll()));
        choose();
        bool ok = false;
        const auto out = stdout_of([&] { ok = configure(game.exe()); });
        EXPECT_TRUE(ok);

        EXPECT_EQ(bytes_of(game.dll()), plugin);
        EXPECT_EQ(fs::last_write_time(fs::u8path(game.dll())), time);
        // The notice shows the folder with the system's own separators, so the expected text is
        // converted in the same way.
        const std::string folder = fs::u8path(game.plugins()).make_preferred().u8string();
        EXPECT_EQ(host.lines,
                  std::vector<std::string>{
                      "Le plugin \"rFactor2SharedMemoryMapPlugin64.dll\" d\u00e9j\u00e0 pr\u00e9sent dans \"" + folder +
                      "\" n'est pas celui du Configurateur Velmorane : il est conserv\u00e9, car d'autres programmes "
                      "peuvent en avoir besoin.\nLe Configurateur Velmorane lira ses donn\u00e9es de la m\u00eame "
                      "fa\u00e7on."} +
                      placeholder + instructions);
        EXPECT_TRUE(contains(out, "Another program's plug-in kept: " + game.dll()));
        EXPECT_TRUE(contains(out, "Activation du plugin dll r\u00e9ussie"));
        // The kept plug-in is enabled like ours, since the program is going to read its data.
        EXPECT_NE(bytes_of(game.settings()).find("\" Enabled\": 1,"), std::string::npos);
        EXPECT_EQ(bytes_of(state.file()), state_text("done", game.dll(), ip));
        // The set-up ends in the same state as with our own plug-in: recorded, with the phase
        // changed.
        EXPECT_EQ(host.state().method, Method::sync);
        fs::remove(fs::u8path(state.file()));
        host.select_game(no_game_name);
    }
}

// The choice finds "done" but no plug-in at the recorded path, so it writes "not done" and chooses
// the game again through the placeholder. That inner choice completes before the outer one goes
// on, which explains the order of the entries.
TEST_F(Rf2Setup, ADeletedPluginTakesTheGameBackToItsSetUpKeepingPathAndAddress) {
    Rf2Install game;
    // Nothing was put at this path, so the state claims a plug-in that is not there.
    put_state(state_text("done", game.dll(), ip));  // as an earlier "Configurer" left it
    const std::vector<std::string> out = stdout_of([&] { choose(); });
    EXPECT_TRUE(contains(out, "PLUGINS NOT FOUND"));
    EXPECT_EQ(bytes_of(state.file()), state_text("not done", game.dll(), ip));
    // The placeholder's instructions, then rFactor 2's twice: once from the nested choice, once
    // from the choice that found the plug-in gone.
    EXPECT_EQ(choice_lines, placeholder + instructions + instructions);
    EXPECT_EQ(host.rows_for.back(), "rFactor2");
    EXPECT_EQ(rfactor2_unit.rows(), Rows::file);
    EXPECT_EQ(host.state().method, Method::udp);
    // The address stays in the state file but is not put into the field, as only the configured
    // phase does that.
    EXPECT_TRUE(host.address_text.empty());
    const auto now = std::dynamic_pointer_cast<RF2_Func>(host.state().core);
    ASSERT_TRUE(now);
    // The adapter has a session only in the configured phase, so callers must expect null here.
    EXPECT_EQ(now->session(), nullptr);
}

TEST_F(Rf2Setup, TheConfiguredPhaseWithoutAddressKeepsTheFieldAsItIs) {
    Rf2Install game;
    // The content is no plug-in at all: the configured phase asks only whether the file is there.
    put_file(game.dll(), "installed");
    // The comparison with "not done" is exact, so "Done" and even an empty text lead to the
    // configured phase.
    const struct {
        const char* config;  // anything but "not done" is the configured phase
        const char* address;
    } cases[] = {{"done", ""}, {"Done", "192.168.1.77"}, {"", "192.168.1.78"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        put_state(state_text(c.config, game.dll(), c.address));
        // Emptied so that an address left by the case before cannot pass for one put back now.
        host.address_text.clear();
        const auto out = stdout_of([&] { choose(); });
        EXPECT_EQ(choice_lines, instructions);
        EXPECT_EQ(host.state().method, Method::sync);
        EXPECT_EQ(host.address_text, c.address);
        EXPECT_EQ(contains(out, "NO IP ADRESS"), std::string(c.address).empty());
        // Choosing a configured game only reads the state file.
        EXPECT_EQ(bytes_of(state.file()), state_text(c.config, game.dll(), c.address));
        host.select_game(no_game_name);
    }
}

TEST_F(Rf2Setup, ANonAsciiGameFolderIsStoredEscapedAndReadBack) {
    Rf2Install game(u8"Jeux \u00e9t\u00e9/\u65e5\u672c/rFactor 2");
    put_file(game.settings(), plugin_settings());
    choose();
    ASSERT_TRUE(configure(game.exe()));
    const std::string written = bytes_of(state.file());
    // The escapes keep the file pure ASCII, so reading it does not depend on an encoding.
    for (const char c : written) ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << written;
    // The doubled backslash makes the test look for the six characters of the escape as they stand
    // in the file, not for the letter é.
    EXPECT_NE(written.find("Jeux \\u00e9t\\u00e9"), std::string::npos) << written;
    EXPECT_NE(written.find("\\u65e5\\u672c"), std::string::npos) << written;
    // The escapes must turn back into the very path that was stored, or the plug-in would seem
    // deleted at the next choice.
    EXPECT_EQ(StateFile::read(state.folder()).rf2_text("path"), game.dll());
    // The check of the configured phase found the plug-in by that path.
    EXPECT_EQ(host.state().method, Method::sync);
    EXPECT_EQ(host.address_text, ip);
}

// A state file that cannot serve: the game says which file and why, and how to get out, and
// leaves the file as it is; nothing can be configured until it is corrected or deleted.
TEST_F(Rf2Setup, ADamagedStateFileIsNamedAndLeftAsItIs) {
    const std::string correct =
        "Corrigez-le, ou supprimez-le pour repartir de z\u00e9ro, puis choisissez de nouveau rFactor2.";
    // The cases go from a file that cannot be read, through broken JSON, to a missing object or
    // member, and each one has its own reason in the message.
    const struct {
        const char* content;  // null: a folder in the file's place
        const char* reason;
    } cases[] = {
        {nullptr, "ne peut pas \u00eatre lu"},
        {"{\"rFactor2\": {\"config\": \"not done\", ", "n'est pas un fichier JSON valide"},
        {"{\"rFactor 2\": {\"config\": \"not done\", \"path\": \"\", \"IP\": \"\"}}",
         "ne contient pas d'objet \"rFactor2\""},
        {"{\"rFactor2\": {\"path\": \"\", \"IP\": \"\"}}", "ne contient pas le membre \"config\" de \"rFactor2\""},
        {"{\"rFactor2\": {\"config\": \"done\", \"path\": \"\"}}", "ne contient pas le membre \"IP\" de \"rFactor2\""},
        {"{\"rFactor2\": {\"config\": \"done\", \"IP\": \"\"}}", "ne contient pas le membre \"path\" de \"rFactor2\""},
    };
    // The game itself is in order, so the state file is the only thing that can stop the set-up.
    Rf2Install game;
    put_file(game.settings(), plugin_settings());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(a folder)");
        // Removes a file or a folder alike, as the first case leaves a folder behind.
        fs::remove_all(fs::u8path(state.file()));
        if (c.content)
            put_state(c.content);
        else
            fs::create_directories(fs::u8path(state.file()));
        choose();
        const std::string entry =
            "/!\\ rFactor2 : le fichier \"" + state.file() + "\" " + c.reason + ". /!\\ \n" + correct;
        EXPECT_EQ(choice_lines, (std::vector<std::string>{entry, spacer}));
        EXPECT_FALSE(configure(game.exe()));
        // Synchronising is refused like configuring, and each attempt repeats the full entry,
        // hence the two below.
        host.state().core->sync_mgr(ip);
        EXPECT_EQ(host.lines, (std::vector<std::string>{entry, entry}));
        if (c.content) {
            EXPECT_EQ(bytes_of(state.file()), c.content);
        }
        // Refused before any copy, so neither the plug-in nor the settings are touched.
        EXPECT_FALSE(fs::exists(fs::u8path(game.dll())));
        EXPECT_EQ(bytes_of(game.settings()), plugin_settings());
        host.lines.clear();
        host.select_game(no_game_name);
    }
}

TEST_F(Rf2Setup, AStateFileThatCannotBeWrittenIsSaid) {
    const std::string rights = "V\u00e9rifiez les droits d'acc\u00e8s \u00e0 ce fichier et \u00e0 son dossier, puis ";
    Rf2Install game;
    put_file(game.settings(), plugin_settings());
    choose();
    // After the choice, since the choice has to create the file first.
    testing::make_read_only(state.file());
    const std::string before = bytes_of(state.file());

    // After a successful copy: said, not recorded, no change of phase.
    const auto selections = host.selections.size();
    // The plug-in is in place, yet the result is a failure: without the record the next choice
    // would not know about it, so the phase does not change either.
    EXPECT_FALSE(configure(game.exe()));
    EXPECT_EQ(host.lines,
              std::vector<std::string>{
                  "/!\\ Le plugin a \u00e9t\u00e9 copi\u00e9, mais le fichier \"" + state.file() +
                  "\" ne peut pas \u00eatre modifi\u00e9 : l'installation n'est pas enregistr\u00e9e. /!\\ \n" +
                  rights + "appuyez de nouveau sur \"Configurer\"."});
    EXPECT_TRUE(fs::exists(fs::u8path(game.dll())));
    EXPECT_EQ(bytes_of(state.file()), before);
    EXPECT_EQ(host.selections.size(), selections);
    EXPECT_EQ(host.state().method, Method::udp);

    // When the plug-in has gone from a configured game and the set-up cannot be reset.
    fs::permissions(fs::u8path(state.file()), fs::perms::owner_write, fs::perm_options::add);
    // The added ending names a file that does not exist, which sends the next choice to the reset
    // that it cannot write.
    put_state(state_text("done", game.dll() + ".gone", ip));
    testing::make_read_only(state.file());
    host.select_game(no_game_name);
    choose();
    // Only the entry and the spacer: with the reset not written, choosing again would find "done"
    // once more, so no inner choice and no instructions follow.
    EXPECT_EQ(choice_lines, (std::vector<std::string>{"/!\\ rFactor2 : le fichier \"" + state.file() +
                                                          "\" ne peut pas \u00eatre modifi\u00e9. /!\\ \n" + rights +
                                                          "choisissez de nouveau rFactor2.",
                                                      spacer}));
    EXPECT_EQ(bytes_of(state.file()), state_text("done", game.dll() + ".gone", ip));
}

}  // namespace
}  // namespace velmorane
