#pragma once
// The way back from "Configurer": before this program first changes a game file, a copy of the
// file as it was goes to the state folder, one copy set per "Configurer":
//
//   <state folder>/backups/<game>/<set>/<file name>          the copy, with its time and attributes
//   <state folder>/backups/<game>/<set>/<file name>.path     the file's own (absolute) path, UTF-8
//   <state folder>/backups/<game>/<set>/<file name>.absent   instead of both, for a file that was
//                                                            not there: its path; restoring the set
//                                                            removes the file this program made
//
// <game> is the image key that the game's unit declares ("xp11"). <set> is the UTC time of the set's
// first record, "2024-05-01 12.03.07 UTC", with " #02", " #03"... for further sets made in the
// same second: the names sort in time order and never collide. A second file of the same name in
// one set is kept as "python (2).ini". A game keeps its 10 latest sets.
//
// In an adapter, one BackupSet for each "Configurer", and every change of a game file through it:
//
//     settings::BackupSet originals(unit);                // the chosen game's unit
//     originals.replace(game_python_ini, new_bytes);      // the copy first, then the atomic replace
//     originals.replace(user_python_ini, other_bytes);    // same set, same folder
//     originals.create_or_replace(companion, bytes);      // a file the game did not have is noted
//     shell().add_text_line(originals.console_entry());   // after the result line
//
// FileAdapter does this for its games: their edit() writes with backups().replace(path, bytes).

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmorane {
struct GameUnit;
}

namespace velmorane::settings {

inline constexpr std::size_t sets_kept_per_game = 10;

class BackupSet {
public:
    // The copy set of the game of `unit`. Nothing is made before the first copy.
    explicit BackupSet(const GameUnit& unit) : unit_(unit) {}

    // platform::replace_file, once a copy of the file as it stands is kept: the first time this
    // set changes the file, when the file exists and `bytes` differ from its content. When the
    // replace fails, that copy is removed again and the file is as it was. Throws PlatformError
    // before any change to the file.
    void replace(const std::string& path, const std::string& bytes);

    // As replace(), for a file that this program may be the first to write: when there is no
    // file at `path`, the set notes so, and restoring it removes the file written.
    void create_or_replace(const std::string& path, const std::string& bytes);

    // For a change made by other means, just before it: keeps a copy of the file at `path` as it
    // stands, unless this set holds one already. Returns where the copy is; none when there is no
    // file at `path`. Throws as replace() does.
    std::optional<std::string> keep(const std::string& path);

    // The set's folder, once it holds a copy or notes an absent file.
    const std::optional<std::string>& folder() const { return folder_; }

    // The console's entry naming the set's folder, once it holds a copy:
    // "Copie du fichier avant modification conservée dans : FOLDER" ("des fichiers" for several).
    std::optional<std::string> console_entry() const;

private:
    struct Kept {
        std::string path;    // as the adapter gave it
        std::string record;  // "<name>.path" or "<name>.absent"
        std::string copy;    // none for an absent file
    };
    const Kept* find(const std::string& path) const;
    void change(const std::string& path, const std::string& bytes, bool note_absence);
    // Where a file named `file_name` goes in the set, under a name free there; makes the set's
    // folder first.
    std::string free_place(const std::string& file_name);
    // Copies the file into the set, or notes that there is none. No pruning.
    const Kept& copy(const std::string& path);
    void note_absent(const std::string& path);
    void remove_last_record();
    void prune_old_sets() const;

    const GameUnit& unit_;
    std::optional<std::string> folder_;
    std::vector<Kept> kept_;
};

struct KeptFile {
    std::string original;  // where it goes back to
    std::string copy;      // empty when there was no file: restoring removes the one at `original`
    bool absent() const { return copy.empty(); }
};

struct CopySet {
    std::string name;    // "2024-05-01 12.03.07 UTC"
    std::string folder;  // its full path
    std::vector<KeptFile> files;
};

// The copy sets of the game of `unit`, oldest first.
std::vector<CopySet> copy_sets(const GameUnit& unit);

// Puts every file of the latest copy set of the game of `unit` back in its place, each in one step
// (platform::replace_file), removes those it notes as absent, and returns that set; none when
// there is no set. Throws PlatformError when a file cannot be put back or removed; the files
// before it are done already.
std::optional<CopySet> restore_latest(const GameUnit& unit);

}  // namespace velmorane::settings
