/*
 * Runs the choice of a game for six titles against a fake host and checks what it leaves behind:
 * the sync method, no settings file, a stopped session and the greeting lines. It then asks the
 * same adapter for its alert and checks those lines too. Each title gets a host of its own, so no
 * state carries over between cases.
 */
#include <gtest/gtest.h>

#include "core/console.h"
#include "core/game_switch.h"
#include "core/sync/sync_adapter.h"
#include "support/fake_host.h"

namespace velmorane::sync {
namespace {

using testing::FakeHost;

TEST(SyncAdapters, ChoosingTheGameGreetsAndPreparesAStoppedSession) {
    const struct {
        const char* game;
        const char* first_line;
    } cases[] = {
        {"Assetto Corsa Competizione", "Pour Assetto Corsa Competizione, appuyez sur le bouton \"Synchroniser\"."},
        {"Assetto Corsa EVO", "Pour Assetto Corsa EVO, appuyez sur le bouton \"Synchroniser\"."},
        {"Assetto Corsa Rally", "Pour Assetto Corsa Rally, appuyez sur le bouton \"Synchroniser\"."},
        {"Le Mans Ultimate", "Pour Le Mans Ultimate, appuyez sur le bouton \"Synchroniser\"."},
        {"RaceRoom Racing Experience", "Pour RaceRoom Racing Experience, appuyez sur le bouton \"Synchroniser\"."},
        {"iRacing", "Pour iRacing, appuyez sur le bouton \"Synchroniser\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        FakeHost host;
        // Stands for a file picked before the game changed. Without it, the check below that no
        // file is set would pass even if refresh_game cleared nothing.
        host.state().setup_file = "C:/x.xml";
        refresh_game(host, c.game);
        EXPECT_EQ(host.state().method, Method::sync);
        EXPECT_FALSE(host.state().setup_file);
        // The cast gives null for any other kind of core; the assertion then ends the test before
        // the pointer is used.
        auto* adapter = dynamic_cast<SyncAdapter*>(host.state().core.get());
        ASSERT_NE(adapter, nullptr);
        EXPECT_FALSE(adapter->session().running());
        EXPECT_EQ(adapter->session().status(), Status::stopped);
        EXPECT_EQ(
            host.snapshot_lines(),
            (std::vector<std::string>{
                c.first_line, "Le Configurateur Velmorane doit rester en synchronisation tout au long de votre session",
                "pour que votre simulateur Velmorane fonctionne.", "Bonne route :)", spacer}));

        // Drops the greeting, so the comparison below sees only what alert_msg writes.
        host.lines.clear();
        adapter->alert_msg();
        EXPECT_EQ(host.snapshot_lines(),
                  (std::vector<std::string>{"Veuillez s\u00e9lectionner le fichier de configuration \u00e0 modifier.",
                                            "Appuyez sur \"Rechercher\", et s\u00e9lectionner le fichier suivant:",
                                            "\"hardware_settings_config.xml\"", spacer}));
    }
}

}  // namespace
}  // namespace velmorane::sync
