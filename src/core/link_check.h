#pragma once
// The link check: whether what a game's link to the simulator needs on this PC is in place (the
// game's own file sending to the simulator, a plug-in or an app installed and switched on, a
// client library in the program folder), point by point, each "ok" or what the user has to do.
// It only reads: small files, the existence of others; it creates, writes or starts nothing.
// Each game's unit says what its link needs (GameUnit::link).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmorane {

struct GameUnit;

struct LinkPoint {
    std::string subject;              // what was looked at: "Sortie UDP de hardware_settings_config.xml"
    std::optional<std::string> todo;  // none when it is in place; else what differs and what to do
    bool ok() const { return !todo; }
    // "SUBJECT : ok", or "SUBJECT : TODO".
    std::string line() const;
};

// What a check looks at.
struct LinkQuery {
    // The simulator's address; none: where the game sends is said, not judged.
    std::optional<std::string> address;
    // The game's file (the one chosen with "Rechercher", or found on this PC); none: not found.
    std::optional<std::string> file;
    std::string program_folder;  // holds tools/ and SimConnect/
    std::string state_folder;    // holds the state file
    std::string documents;       // the user's Documents folder
    bool under_proton = false;   // games run under Proton (core/platform/documents.h)

    // The query for this PC: its folders, and the file given or else the best one found for the
    // game of `unit`.
    static LinkQuery on_this_pc(const GameUnit& unit, std::optional<std::string> address,
                                std::optional<std::string> file = std::nullopt);
};

using LinkCheck = std::vector<LinkPoint> (*)(const LinkQuery& query);

// The points of the game of `unit`; none for a game whose link needs nothing on this PC.
std::vector<LinkPoint> check_link(const GameUnit& unit, const LinkQuery& query);

bool all_ok(const std::vector<LinkPoint>& points);

// --- For the games' checks ---------------------------------------------------------------------

// What to do for a file the game itself rewrites: "cliquez sur Configurer".
extern const std::string click_configure;

// The point on a game's output: off, to another address, or to another port than the simulator's
// (ip and port as the file gives them; none where it has none). `subject` names the output. An
// expected port of 0: the port is not judged.
LinkPoint output_point(std::string subject, bool enabled, const std::optional<std::string>& ip,
                       const std::optional<std::string>& port, const LinkQuery& query, unsigned expected_port);

// A point that is in place, and one that is not.
inline LinkPoint in_place(std::string subject) { return {std::move(subject), std::nullopt}; }
inline LinkPoint to_do(std::string subject, std::string todo) { return {std::move(subject), std::move(todo)}; }

}  // namespace velmorane
