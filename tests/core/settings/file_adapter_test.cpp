/*
 * Checks what a file-based game adapter shows, asks and reports, using a fake host that records
 * console lines and dialogs. A table of expected texts is run through refresh_game for each listed
 * game, then through the alert and the file search. A small adapter defined here covers the rest:
 * edit_setups calls its edit(), and the outcome must come out as console lines and as
 * last_edit_ok(), with the original kept in a backup set.
 */
#include <gtest/gtest.h>

#include "core/console.h"
#include "core/platform/system.h"
#include "core/settings/file_adapter.h"
#include "support/fake_host.h"
#include "support/scratch_state_folder.h"
#include "support/settings_support.h"

namespace velmorane {
namespace {

using testing::unit_of;

// Starts with a space because it follows "Pour <game>," in the first line of each row.
const std::string where = " le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :";

// One row of texts for a game. They are compared whole, so quotes, closing slashes and spelling
// all count.
struct Expected {
    // The key given to refresh_game. The captions may use another name: "F1 2018" is asked for as
    // "Formula 1 2018".
    const char* game;
    std::string first_line;
    std::string folder;  // "{user}" for the user name
    std::string file_name;
    // Kept apart from file_name because some games show the name in quotes and others do not.
    std::string alert_entry;
    std::string caption;
};

const Expected writers[] = {
    {"DiRT 4", "Pour DiRT 4," + where, "C:/Users/{user}/Documents/My Games/DiRT 4/hardwaresettings/",
     "hardware_settings_config.xml", "\"hardware_settings_config.xml\"",
     "Localisation du fichier hardware_settings_config.xml pour DiRT 4"},
    {"DiRT RALLY 2.0", "Pour DiRT RALLy 2.0," + where,
     "C:/Users/{user}/Documents/My Games/DiRT RALLY 2.0/hardwaresettings/", "hardware_settings_config.xml",
     "\"hardware_settings_config.xml\"", "Localisation du fichier hardware_settings_config.xml pour DiRT RALLY 2.0"},
    {"F1 2018", "Pour F1 2018," + where, "C:/Users/{user}/Documents/My Games/F1 2018/hardwaresettings/",
     "hardware_settings_config.xml", "\"hardware_settings_config.xml\"",
     "Localisation du fichier hardware_settings_config.xml pour Formula 1 2018"},
    {"F1 2019", "Pour F1 2019," + where, "C:/Users/{user}/Documents/My Games/F1 2019/hardwaresettings/",
     "hardware_settings_config.xml", "\"hardware_settings_config.xml\"",
     "Localisation du fichier hardware_settings_config.xml pour Formula 1 2019"},
    {"KartKraft", "Pour KartKraft," + where, "C:/Users/{user}/AppData/local/project_k/Saved/Config/WindowsNoEditor/",
     "Game.ini", "Game.ini", "Localisation du fichier Game.ini pour KartKraft"},
    {"X-Plane 11", "Pour X-Plane 11," + where, "C:/Program Files (x86)/X-Plane 11/Output/preferences", "X-Plane.prf",
     "X-Plane.prf", "Localisation du fichier X-Plane.prf pour X-Plane 11"},
    {"X-Plane 12", "Pour X-Plane 12," + where, "C:/Program Files (x86)/X-Plane 12/Output/preferences", "X-Plane.prf",
     "X-Plane.prf", "Localisation du fichier X-Plane.prf pour X-Plane 12"},
};

TEST(FileAdapter, EachWriterGreetsAlertsAndAsksForItsFileInItsDefaultFolder) {
    for (const Expected& e : writers) {
        SCOPED_TRACE(e.game);
        testing::FakeHost host;
        // Has to run first: it chooses the adapter that state().core points to for the rest of the
        // pass.
        refresh_game(host, e.game);
        // Expanded with the real user name, as the result depends on the machine. The X-Plane rows
        // have no token and stay as they are.
        const std::string folder = expand_user(e.folder, platform::user_name());
        EXPECT_EQ(host.state().method, Method::udp);
        EXPECT_EQ(host.state().file_name, e.file_name);
        EXPECT_EQ(host.lines, (std::vector<std::string>{e.first_line, folder, spacer}));

        // The host adds to its lines, so the greeting must go before the alert is compared as a
        // whole list.
        host.lines.clear();
        host.state().core->alert_msg();
        EXPECT_EQ(host.lines,
                  (std::vector<std::string>{
                      "Veuillez s\u00e9lectionner le fichier de configuration \u00e0 modifier.",
                      "Appuyez sur \"Rechercher\", et s\u00e9lectionner le fichier suivant:", e.alert_entry, spacer}));

        host.dialog_answer = "C:/Games/" + e.file_name;
        EXPECT_EQ(host.state().core->search_file(), host.dialog_answer);
        // No answer stands for a dialog closed without a choice; search_file() passes that on as
        // nullopt instead of an earlier path.
        host.dialog_answer.reset();
        EXPECT_EQ(host.state().core->search_file(), std::nullopt);
        ASSERT_EQ(host.dialogs.size(), 2u);
        EXPECT_EQ(host.dialogs[0].advice, e.caption);
        EXPECT_EQ(host.dialogs[0].searched_file, e.file_name);
        EXPECT_EQ(host.dialogs[0].file_path, folder);
    }
}

// A game whose instructions show another folder than the dialog's, which traces its search, and
// whose edit writes the address into the file it is given.
class ShownFolderAdapter : public FileAdapter {
public:
    // game is static, so it already exists when the base constructor receives it. An ordinary
    // member would not be constructed yet at that point.
    ShownFolderAdapter() : FileAdapter(game) {}
    // "D:/{user}/Bin" is where the dialog opens and "D:/Shown/Bin" is what the instructions print;
    // the test tells them apart by these values.
    static inline const FileGame game{
        "INIT TEST FUNC", "game.exe", "Test", "Pour Test :", "D:/{user}/Bin", true, "D:/Shown/Bin", true};

private:
    // The address becomes the whole content of the file. A failed write turns into an outcome with
    // no result line, false and a reason, so the exception does not leave edit().
    EditOutcome edit(const std::string& path, const std::string& ip) override {
        try {
            backups().replace(path, ip);
            return {"written", true};
        } catch (const std::exception&) {
            return {std::nullopt, false, "why"};
        }
    }
};

TEST(FileAdapter, ShownFolderAndTheOutcomeOfTheLastEdit) {
    testing::FakeHost host;
    host.state().unit = &unit_of("X-Plane 12");  // as the game switch sets it
    ShownFolderAdapter adapter;
    adapter.init(host);
    adapter.refresh_msg();
    EXPECT_EQ(host.lines, (std::vector<std::string>{"Pour Test :", "D:/Shown/Bin", spacer}));
    adapter.search_file();
    // The token is replaced in the dialog's folder too, not just in printed text.
    EXPECT_EQ(host.dialogs.at(0).file_path, "D:/" + platform::user_name() + "/Bin");

    // Must stand before the first edit, since that is when a backup set is written to the state
    // folder.
    testing::ScratchStateFolder state;
    testing::TempFolder folder;
    const std::string path = folder / "game.cfg";
    testing::put_file(path, "10.0.0.1");
    host.lines.clear();
    // Three states: no value before any edit, then true or false for the latest one.
    EXPECT_EQ(adapter.last_edit_ok(), std::nullopt);

    // The entries follow each other: the result line, why it failed, where the original went.
    EXPECT_EQ(adapter.edit_setups("X-Plane 12", path, "192.168.1.52"), std::nullopt);
    EXPECT_EQ(adapter.last_edit_ok(), true);
    const auto sets = settings::copy_sets(unit_of("X-Plane 12"));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{
                  "written", "Copie du fichier avant modification conserv\u00e9e dans : " + sets[0].folder}));
    EXPECT_EQ(testing::bytes_of(path), "192.168.1.52");

    host.lines.clear();
    // The folder does not exist, so replace() throws and edit() returns its reason. Only "why" is
    // printed: there is no result line and no copy to tell of, and the set count stays at one.
    EXPECT_EQ(adapter.edit_setups("X-Plane 12", folder / "missing/game.cfg", "192.168.1.52"), std::nullopt);
    EXPECT_EQ(adapter.last_edit_ok(), false);
    EXPECT_EQ(host.lines, std::vector<std::string>{"why"});
    EXPECT_EQ(settings::copy_sets(unit_of("X-Plane 12")).size(), 1u);
}

// Covers a token that occurs twice, a text without one, and an empty user name, which removes the
// token and leaves nothing in its place.
TEST(FileAdapter, ExpandUserReplacesEveryToken) {
    EXPECT_EQ(expand_user("C:/Users/{user}/x/{user}", "bob"), "C:/Users/bob/x/bob");
    EXPECT_EQ(expand_user("C:/Program Files", "bob"), "C:/Program Files");
    EXPECT_EQ(expand_user("{user}", ""), "");
}

}  // namespace
}  // namespace velmorane
