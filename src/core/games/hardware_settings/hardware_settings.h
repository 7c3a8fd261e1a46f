#pragma once
// DiRT 4, DiRT RALLY 2.0, F1 2018 and F1 2019: "hardware_settings_config.xml" switched to
// the game's own UDP output towards the simulator. The DiRT games also get their
// custom output and its channel list "packet_data.xml" in the neighbouring "motionplatform".

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/game_unit.h"
#include "core/platform/processes.h"
#include "core/settings/file_adapter.h"

namespace velmorane {

namespace settings {

// The settings file's bytes, edited for `ip`. EditError when the file does not hold the
// elements at their places, or is not text this program edits. The line edits keep the file's
// encoding and line ends.
std::string edit_dirt4(const std::string& bytes, const std::string& ip);        // lines 54 and 55
std::string edit_dirt_rally2(const std::string& bytes, const std::string& ip);  // XML, by name
std::string edit_f1(const std::string& bytes, const std::string& ip,            // line 15
                    const std::string& format);

// Attribute names and the values to give them, in the order a missing one is added.
using Values = std::vector<std::pair<const char*, std::string>>;

// The newer F1 games (F1 22 on) place their `udp` element where they like: it is found by name,
// the one `udp` inside the one `motion` of `hardware_settings_config`, and `values` are set in
// its start tag, every other byte of the file as read. EditError when the file holds no such
// single element.
std::string edit_udp_in_motion(const std::string& bytes, const Values& values);
// That element's attributes; none when the file holds no such single element.
std::optional<std::map<std::string, std::string>> udp_in_motion_attributes(const std::string& bytes);

// The channel list of the custom output, 68 lines, no line end after the last.
const std::string& packet_data();

}  // namespace settings

struct PacketPath {
    std::string file;    // .../motionplatform/packet_data.xml
    std::string folder;  // .../motionplatform
};
// From the settings file's path, whose separators are "/" or the system's own ("\" on Windows);
// the path made keeps them. EditError when no component of the path is
// "hardware_settings_config.xml" with a folder before it.
PacketPath create_packet_path(const std::string& path);

// Writes the channel list beside the settings file at `path`, creating its folder. The list it
// replaces joins `originals`, or, where there was none, the note that restoring removes it.
void create_packet_file(const std::string& path, settings::BackupSet& originals);

// What tells one game of the family from the others, besides its FileGame.
struct HardwareSettingsGame {
    const char* name;  // "DiRT 4", in the console
    // The settings file's bytes edited for the simulator address.
    std::string (*rewrite)(const std::string& bytes, const std::string& ip);
    bool companion;       // the custom output and its channel list
    const char* success;  // the success line, before the path
    // The game's executables, compared without case: the game rewrites its file while it runs.
    std::vector<std::string> executables;
};

// The four adapters: one edit of the settings file, then the channel list for the DiRT games.
// While the game runs, "Configurer" changes nothing: the game would write its own settings back.
class HardwareSettingsAdapter : public FileAdapter {
protected:
    HardwareSettingsAdapter(const FileGame& game, const HardwareSettingsGame& family_game,
                            platform::ProcessView processes)
        : FileAdapter(game), game_(family_game), processes_(std::move(processes)) {}

private:
    EditOutcome edit(const std::string& path, const std::string& ip) final;
    const HardwareSettingsGame& game_;
    platform::ProcessView processes_;
};

// `processes`: where the game's process is looked for (tests give their own).
class D4_Func final : public HardwareSettingsAdapter {
public:
    explicit D4_Func(platform::ProcessView processes = {});
};

class DR2_Func final : public HardwareSettingsAdapter {
public:
    explicit DR2_Func(platform::ProcessView processes = {});
};

class F18_Func final : public HardwareSettingsAdapter {
public:
    explicit F18_Func(platform::ProcessView processes = {});
};

class F19_Func final : public HardwareSettingsAdapter {
public:
    explicit F19_Func(platform::ProcessView processes = {});
};

// The entry "Configurer" gives while the game runs.
std::string quit_game_first(const std::string& game);

extern const GameUnit dirt4_unit;
extern const GameUnit dirt_rally2_unit;
extern const GameUnit f1_2018_unit;
extern const GameUnit f1_2019_unit;

}  // namespace velmorane
