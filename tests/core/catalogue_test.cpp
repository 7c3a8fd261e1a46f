#include <gtest/gtest.h>

#include <stdexcept>

#include "core/adapter.h"
#include "core/catalogue.h"
#include "core/command_line.h"
#include "core/console.h"
#include "core/games/acc/acc.h"
#include "core/games/acc/evo.h"
#include "core/games/acc/rally.h"
#include "core/games/flight_simulator/flight_simulator.h"
#include "core/games/iracing/iracing.h"
#include "core/games/rfactor2/lmu.h"
#include "core/games/rfactor2/rfactor2.h"
#include "support/fake_host.h"
#include "support/state_folder.h"

namespace velmorane {
namespace {

// The placeholder is row 0 and counts among the 23. The two lists share the rows out between them:
// 8 that synchronise and 15 that do not.
TEST(Catalogue, TwentyThreeEntriesInOrderWithTheirMethods) {
    const auto names = display_names();
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(names.front(), "S\u00e9lectionnez un jeu");
    EXPECT_EQ(names[14], "Flight Simulator 2020");
    EXPECT_EQ(names[15], "Flight Simulator 2024");
    EXPECT_EQ(names.back(), "X-Plane 12");
    EXPECT_EQ(sync_list(),
              (std::vector<std::string>{"Assetto Corsa Competizione", "Assetto Corsa EVO", "Assetto Corsa Rally",
                                        "Flight Simulator 2020", "Flight Simulator 2024", "iRacing", "Le Mans Ultimate",
                                        "RaceRoom Racing Experience"}));
    // The placeholder is included here too, so 14 games edit a file, and the game at index 12 is
    // the twelfth of them.
    EXPECT_EQ(file_config_list().size(), 15u);
    EXPECT_EQ(file_config_list()[0], no_game_name);
    EXPECT_EQ(file_config_list()[12], "rFactor2");
}

// The result is the row's index in games(). Letter case and accents both count: "EVO" finds row 3
// while "Evo" finds nothing, and the placeholder without its accent is not found either.
TEST(Catalogue, FindsOnlyExactDisplayNames) {
    EXPECT_EQ(find_game("iRacing"), 16u);
    EXPECT_EQ(find_game("Flight Simulator 2024"), 15u);
    EXPECT_EQ(find_game("DiRT RALLY 2.0"), 6u);
    EXPECT_EQ(find_game("Assetto Corsa EVO"), 3u);
    EXPECT_EQ(find_game("Assetto Corsa Rally"), 4u);
    EXPECT_EQ(find_game("Le Mans Ultimate"), 18u);
    EXPECT_FALSE(find_game("Assetto Corsa Evo"));
    EXPECT_FALSE(find_game("iracing"));
    EXPECT_FALSE(find_game("Selectionnez un jeu"));
}

// Competizione's family: three rows in a row, each its own unit and picture, one datagram to
// port 9996.
TEST(Catalogue, CompetizionesFamilyFollowsIt) {
    // The unit is held by reference so that its address can be compared with the catalogue's; a
    // copy would have an address of its own.
    const struct {
        const char* name;
        const GameUnit& unit;
        const char* image_key;
        const char* adapter_name;
    } cases[] = {
        {"Assetto Corsa Competizione", acc_unit, "acc", "ACC_Func"},
        {"Assetto Corsa EVO", acevo_unit, "acevo", "ACEVO_Func"},
        {"Assetto Corsa Rally", acr_unit, "acr", "ACR_Func"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // The family starts at row 2, after the placeholder and one other game, so i = 0, 1, 2
        // reads rows 2, 3 and 4.
        const GameEntry& entry = games()[2 + i];
        EXPECT_STREQ(entry.display_name, c.name);
        EXPECT_EQ(&entry.unit, &c.unit);
        EXPECT_EQ(entry.method, Method::sync);
        EXPECT_STREQ(entry.unit.image_key, c.image_key);
        EXPECT_STREQ(entry.unit.adapter_name, c.adapter_name);
        EXPECT_EQ(entry.unit.port, 9996);
        // An ASSERT, because the next line calls datagram and an empty one cannot be called.
        ASSERT_TRUE(entry.unit.datagram);
        // Compares addresses, not contents: the three units have to hand out the same datagram
        // object.
        EXPECT_EQ(&entry.unit.datagram(), &sync::acc_datagram());
        EXPECT_EQ(entry.rows(), Rows::sync);
        EXPECT_FALSE(entry.unit.places);
    }
}

// Flight Simulator's two years: one row each, after the other, one bridge and datagram to port
// 49000.
TEST(Catalogue, FlightSimulator2024FollowsFlightSimulator2020) {
    // Row 15 directly follows the 2020 edition, which the first test pins at index 14.
    const GameEntry& entry = games()[15];
    EXPECT_STREQ(entry.display_name, "Flight Simulator 2024");
    EXPECT_EQ(&entry.unit, &flight_simulator_2024_unit);
    EXPECT_EQ(entry.method, Method::sync);
    EXPECT_STREQ(entry.unit.image_key, "fs24");
    EXPECT_STREQ(entry.unit.adapter_name, "FS24_Func");
    EXPECT_EQ(entry.unit.port, 49000);
    ASSERT_TRUE(entry.unit.datagram);
    EXPECT_EQ(&entry.unit.datagram(), &sync::fs_datagram());
    EXPECT_EQ(entry.rows(), Rows::sync);
    EXPECT_FALSE(entry.unit.places);
}

// Le Mans Ultimate after KartKraft: its own unit and picture, rFactor 2's datagram to port 12617.
TEST(Catalogue, LeMansUltimateFollowsKartKraftWithRFactor2sDatagram) {
    const GameEntry& entry = games()[18];
    EXPECT_STREQ(games()[17].display_name, "KartKraft");
    EXPECT_STREQ(entry.display_name, "Le Mans Ultimate");
    EXPECT_EQ(&entry.unit, &lmu_unit);
    EXPECT_EQ(entry.method, Method::sync);
    EXPECT_STREQ(entry.unit.image_key, "lmu");
    EXPECT_STREQ(entry.unit.adapter_name, "LMU_Func");
    EXPECT_EQ(entry.unit.port, 12617);
    ASSERT_TRUE(entry.unit.datagram);
    // The same object that rFactor 2 uses, so a change to that layout reaches both games.
    EXPECT_EQ(&entry.unit.datagram(), &sync::rf2_datagram());
    EXPECT_EQ(entry.rows(), Rows::sync);
    EXPECT_FALSE(entry.unit.places);
}

// Both adapters are alive when they are compared, so different pointers really mean different
// objects. State left in one adapter therefore does not carry over to the next one made for the
// same game.
TEST(Catalogue, FactoryBuildsAFreshAdapterForEveryName) {
    for (const auto& entry : games()) {
        auto a = entry.make_adapter();
        auto b = entry.make_adapter();
        ASSERT_TRUE(a) << entry.unit.adapter_name;
        EXPECT_NE(a, b) << entry.unit.adapter_name;
    }
}

TEST(Catalogue, RowsFollowTheMethodExceptWhereTheGameSaysOtherwise) {
    for (const auto& entry : games()) {
        SCOPED_TRACE(entry.display_name);
        if (&entry.unit == &rfactor2_unit) continue;  // follows its set-up: the rFactor 2 tests
        // The placeholder is tested first because it shows no rows whatever its method is; after
        // that only the method decides.
        const Rows expected = std::string(entry.display_name) == no_game_name ? Rows::none
                              : entry.method == Method::sync                  ? Rows::sync
                                                                              : Rows::file;
        EXPECT_EQ(entry.rows(), expected);
    }
}

// With 21 entries added to a log of 20, the oldest is dropped: "entry 1" goes and "entry 2"
// becomes the front.
TEST(Console, KeepsTheTwentyMostRecentEntries) {
    ConsoleLog log;
    for (int i = 1; i <= 21; ++i) log.add("entry " + std::to_string(i));
    ASSERT_EQ(log.entries().size(), 20u);
    EXPECT_EQ(log.entries().front(), "entry 2");
    EXPECT_EQ(log.entries().back(), "entry 21");
}

// The limit counts entries, not lines: "one\ntwo" is a single entry although it prints as two
// lines. The spacer is 116 dashes.
TEST(Console, TextEndsEveryEntryWithALineFeedAndKeepsInnerOnes) {
    ConsoleLog log;
    log.add("one\ntwo");
    log.add(spacer);
    EXPECT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.text(), "one\ntwo\n" + std::string(116, '-') + "\n");
}

TEST(CommandLine, AnArgumentWithAFullStopIsTheAddressAndLaterOnesWin) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> game, address;
    };
    // The full stop alone decides, without a check that the text is a real address, so a game name
    // containing "2.0" lands in address and leaves game empty. The last one wins separately for
    // each kind: two names leave the second as game and address unset.
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{"iRacing", "192.168.1.52"}, "iRacing", "192.168.1.52"},
        {{"192.168.1.52", "iRacing"}, "iRacing", "192.168.1.52"},
        {{"DiRT RALLY 2.0"}, std::nullopt, "DiRT RALLY 2.0"},
        {{"F1 2018", "iRacing"}, "iRacing", std::nullopt},
        {{"1.2.3.4", "5.6.7.8"}, std::nullopt, "5.6.7.8"},
    };
    for (const auto& c : cases) {
        const auto line = classify_arguments(c.args);
        EXPECT_EQ(line.game, c.game);
        EXPECT_EQ(line.address, c.address);
    }
}

TEST(CommandLine, UnknownGameListsEveryEntryAndAnExample) {
    testing::FakeHost host;
    report_unknown_game(host);
    ASSERT_EQ(host.lines.size(), 27u);
    EXPECT_EQ(host.lines[0], "L'argument GAME en ligne de commande n'est pas reconnu...");
    EXPECT_EQ(host.lines[2], " - \"S\u00e9lectionnez un jeu\"");
    EXPECT_EQ(host.lines[5], " - \"Assetto Corsa EVO\"");
    EXPECT_EQ(host.lines[6], " - \"Assetto Corsa Rally\"");
    EXPECT_EQ(host.lines[17], " - \"Flight Simulator 2024\"");
    EXPECT_EQ(host.lines[20], " - \"Le Mans Ultimate\"");
    EXPECT_EQ(host.lines[24], " - \"X-Plane 12\"");
    EXPECT_EQ(host.lines[25], "Par exemple : Configurateur_Velmorane.exe \"Assetto Corsa Competitione\" 192.168.1.25");
    EXPECT_EQ(host.lines[26], spacer);
}

TEST(GameSwitch, NoGameGreetsAndClearsMethod) {
    testing::FakeHost host;
    // Method and set-up file are filled beforehand, since fields that started empty could not show
    // that the switch clears them.
    host.state().method = Method::sync;
    host.state().setup_file = "x";
    refresh_game(host, no_game_name);
    EXPECT_EQ(host.rows_for, std::vector<std::string>{no_game_name});
    EXPECT_EQ(host.picture, "no_game");
    EXPECT_FALSE(host.state().method);
    EXPECT_FALSE(host.state().setup_file);
    EXPECT_EQ(host.state().game_name, no_game_name);
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{"Pour commencer, s\u00e9lectionner un jeu \u00e0 rendre compatible", spacer}));
}

// An adapter whose init fails: said in the console; the new entry's rows, picture and adapter
// stay, and the user can choose another game at once.
TEST(GameSwitch, AnAdapterWhoseInitFailsIsReportedAndTheSwitchStands) {
    struct Failing : Adapter {
        void init(Shell& shell) override {
            shell_ = &shell;
            throw std::runtime_error("cannot read its own files");
        }
        void refresh_msg() override {}
    };
    set_adapter_stand_in(iracing_unit, [] { return std::make_shared<Failing>(); });
    testing::FakeHost host;
    host.state().method = Method::udp;
    refresh_game(host, "iRacing");
    // Passing nullptr brings back the game's own adapter, which the test over every entry below
    // relies on.
    set_adapter_stand_in(iracing_unit, nullptr);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"Fonctionnalit\u00e9 \u00e0 d\u00e9velopper !!!", spacer}));
    EXPECT_EQ(host.rows_for, std::vector<std::string>{"iRacing"});
    EXPECT_EQ(host.picture, "iracing");
    EXPECT_EQ(host.state().game_name, "iRacing");
    EXPECT_TRUE(dynamic_cast<Failing*>(host.state().core.get()));
    // The starting value is udp because this game's own method is sync; a method set in spite of
    // the failed init would show.
    EXPECT_EQ(host.state().method, Method::udp);  // as the previous adapter left it

    refresh_game(host, "DiRT 4");
    EXPECT_EQ(host.state().method, Method::udp);
    EXPECT_EQ(host.lines.back(), spacer);
}

}  // namespace
}  // namespace velmorane

namespace velmorane {
namespace {

TEST(GameSwitch, EveryEntryBuildsRowsAndGreets) {
    const testing::StateFolderForTest state_folder;  // rFactor 2's state file is the test's
    for (const auto& entry : games()) {
        // A fresh host for each entry, so the first row, the first line and the method cannot come
        // from the game before.
        testing::FakeHost host;
        refresh_game(host, entry.display_name);
        SCOPED_TRACE(entry.display_name);
        EXPECT_EQ(host.rows_for.front(), entry.display_name);
        EXPECT_EQ(host.picture, entry.unit.image_key);
        EXPECT_EQ(host.state().game_name, entry.display_name);
        ASSERT_TRUE(host.state().core);
        ASSERT_GE(host.lines.size(), 2u);
        EXPECT_EQ(host.lines.back(), spacer);
        // A failed init puts this message first, so its absence shows that the adapter's init ran
        // to its end.
        EXPECT_NE(host.lines.front(), "Fonctionnalit\u00e9 \u00e0 d\u00e9velopper !!!");
        // The adapter sets its method as the catalogue says (the no-game entry: none).
        if (std::string(entry.unit.adapter_name) == "NO_GAME_Func") {
            EXPECT_FALSE(host.state().method);
        } else if (std::string(entry.unit.adapter_name) != "RF2_Func") {
            EXPECT_EQ(host.state().method, entry.method);
        }
    }
}

}  // namespace
}  // namespace velmorane
