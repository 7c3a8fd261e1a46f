#include <gtest/gtest.h>

#include "core/adapter.h"
#include "core/catalogue.h"
#include "core/command_line.h"
#include "core/console.h"
#include "fake_host.h"

namespace velmorane {
namespace {

TEST(Catalogue, FourteenEntriesInOrderWithTheirMethods) {
    const auto names = display_names();
    ASSERT_EQ(names.size(), 14u);
    EXPECT_EQ(names.front(), "S\u00e9lectionnez un jeu");
    EXPECT_EQ(names[7], "Flight Simulator 2020");
    EXPECT_EQ(names.back(), "X-Plane 12");
    EXPECT_EQ(sync_list(), (std::vector<std::string>{"Assetto Corsa Competizione", "Flight Simulator 2020",
                                                     "iRacing", "RaceRoom Racing Experience"}));
    EXPECT_EQ(file_config_list().size(), 10u);
    EXPECT_EQ(file_config_list()[0], no_game_name);
    EXPECT_EQ(file_config_list()[7], "rFactor2");
}

TEST(Catalogue, FindsOnlyExactDisplayNames) {
    EXPECT_EQ(find_game("iRacing"), 8u);
    EXPECT_EQ(find_game("DiRT RALLY 2.0"), 4u);
    EXPECT_FALSE(find_game("iracing"));
    EXPECT_FALSE(find_game("Selectionnez un jeu"));
}

TEST(Catalogue, FactoryBuildsAFreshAdapterForEveryName) {
    for (const auto& entry : games()) {
        auto a = make_adapter(entry.adapter_name);
        auto b = make_adapter(entry.adapter_name);
        ASSERT_TRUE(a) << entry.adapter_name;
        EXPECT_NE(a, b) << entry.adapter_name;
    }
}

TEST(Console, KeepsTheTwentyMostRecentEntries) {
    ConsoleLog log;
    for (int i = 1; i <= 21; ++i) log.add("entry " + std::to_string(i));
    ASSERT_EQ(log.entries().size(), 20u);
    EXPECT_EQ(log.entries().front(), "entry 2");
    EXPECT_EQ(log.entries().back(), "entry 21");
}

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
    ASSERT_EQ(host.lines.size(), 18u);
    EXPECT_EQ(host.lines[0], "L'argument GAME en ligne de commande n'est pas reconnu...");
    EXPECT_EQ(host.lines[2], " - \"S\u00e9lectionnez un jeu\"");
    EXPECT_EQ(host.lines[15], " - \"X-Plane 12\"");
    EXPECT_EQ(host.lines[16],
              "Par exemple : Configurateur_Velmorane.exe \"Assetto Corsa Competitione\" 192.168.1.25");
    EXPECT_EQ(host.lines[17], spacer);
}

TEST(GameSwitch, NoGameGreetsAndClearsMethod) {
    testing::FakeHost host;
    host.state().method = "sync";
    host.state().setup_file = "x";
    refresh_game(host, no_game_name);
    EXPECT_EQ(host.rows_for, std::vector<std::string>{no_game_name});
    EXPECT_EQ(host.picture, "no_game");
    EXPECT_FALSE(host.state().method);
    EXPECT_FALSE(host.state().setup_file);
    EXPECT_EQ(host.state().game_name, no_game_name);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"Pour commencer, s\u00e9lectionner un jeu \u00e0 rendre compatible",
                                                   spacer}));
}

}  // namespace
}  // namespace velmorane

namespace velmorane {
namespace {

TEST(GameSwitch, EveryEntryBuildsRowsAndGreetsOrReportsItsFailure) {
    for (const auto& entry : games()) {
        testing::FakeHost host;
        refresh_game(host, entry.display_name);
        SCOPED_TRACE(entry.display_name);
        EXPECT_EQ(host.rows_for.front(), entry.display_name);
        EXPECT_EQ(host.picture, entry.image_key);
        EXPECT_EQ(host.state().game_name, entry.display_name);
        ASSERT_TRUE(host.state().core);
        ASSERT_GE(host.lines.size(), 2u);
        EXPECT_EQ(host.lines.back(), spacer);
        if (host.lines.size() == 2 && host.lines[0] == "Fonctionnalit\u00e9 \u00e0 d\u00e9velopper !!!") continue;
        // A working adapter sets its method as the catalogue says (the no-game entry: none).
        if (std::string(entry.adapter_name) == "NO_GAME_Func") {
            EXPECT_FALSE(host.state().method);
        } else if (std::string(entry.adapter_name) != "RF2_Func") {
            EXPECT_EQ(host.state().method, entry.method);
        }
    }
}

}  // namespace
}  // namespace velmorane
