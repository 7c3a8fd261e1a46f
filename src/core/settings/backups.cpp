#include "core/settings/backups.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "core/diagnostic.h"
#include "core/game_unit.h"
#include "core/platform/files.h"
#include "core/platform/system.h"

namespace velmorane::settings {

namespace fs = std::filesystem;

namespace {

// The record beside a copy, and the one for a file that was not there.
const std::string path_record = ".path";
const std::string absent_record = ".absent";

// The folder of the game's copy sets.
fs::path game_folder(const GameUnit& unit) { return fs::u8path(platform::state_folder()) / "backups" / unit.image_key; }

// The time a set is made: "2024-05-01 12.03.07 UTC".
std::string time_stamp(std::time_t time) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S UTC", std::gmtime(&time));
    return stamp;
}
constexpr std::size_t stamp_size = 23;

// The stamp, then " #02" to " #99" for further sets of the same second.
std::string set_name(const std::string& stamp, int number) {
    if (number == 1) return stamp;
    return stamp + " #" + char('0' + number / 10) + char('0' + number % 10);
}

bool is_set_name(const std::string& name) {
    static const std::string numbered = "0000-00-00 00.00.00 UTC #00";
    if (name.size() != stamp_size && name.size() != numbered.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (numbered[i] == '0' ? !digit : name[i] != numbered[i]) return false;
    }
    return true;
}

// The sets in `folder`, oldest first.
std::vector<fs::path> set_folders(const fs::path& folder) {
    std::vector<fs::path> sets;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_directory(ec) && is_set_name(entry.path().filename().u8string())) sets.push_back(entry.path());
    std::sort(sets.begin(), sets.end());
    return sets;
}

// Makes a new set folder in `folder`, named by the time now so that it sorts after every set
// there: after a set of the same second, or of a later one when the clock was put back.
fs::path new_set_folder(const fs::path& folder) {
    platform::create_folders(folder.u8string());
    std::string stamp = time_stamp(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
    int number = 1;
    if (const std::vector<fs::path> sets = set_folders(folder); !sets.empty()) {
        const std::string latest = sets.back().filename().u8string();
        if (latest.compare(0, stamp_size, stamp) >= 0) {
            stamp = latest.substr(0, stamp_size);
            number = latest.size() == stamp_size ? 2 : std::stoi(latest.substr(stamp_size + 2)) + 1;
        }
    }
    // Another program may make the same name at the same time: the next number then.
    for (; number < 100; ++number) {
        const fs::path set = folder / set_name(stamp, number);
        std::error_code ec;
        if (fs::create_directory(set, ec)) return set;
        if (ec) throw std::runtime_error("cannot make the folder " + set.u8string() + ": " + ec.message());
    }
    throw std::runtime_error("too many copy sets in one second in " + folder.u8string());
}

// `name`, or "stem (2).ext", "stem (3).ext"... when the folder holds it, or a record of it, already.
fs::path free_name(const fs::path& folder, const fs::path& name) {
    const auto taken = [](const fs::path& candidate) {
        return fs::exists(candidate) || fs::exists(fs::u8path(candidate.u8string() + path_record)) ||
               fs::exists(fs::u8path(candidate.u8string() + absent_record));
    };
    fs::path candidate = folder / name;
    for (int number = 2; taken(candidate); ++number)
        candidate = folder / fs::u8path(name.stem().u8string() + " (" + std::to_string(number) + ")" +
                                        name.extension().u8string());
    return candidate;
}

// Removes `path` and all in it, read-only copies included.
void remove_set(const fs::path& path) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(path, ec))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
    if (ec) diagnostic("Could not remove " + path.u8string() + ": " + ec.message());
}

}  // namespace

const BackupSet::Kept* BackupSet::find(const std::string& path) const {
    for (const Kept& kept : kept_)
        if (kept.path == path) return &kept;
    return nullptr;
}

std::string BackupSet::free_place(const std::string& file_name) {
    if (!folder_) folder_ = new_set_folder(game_folder(unit_)).u8string();
    return free_name(fs::u8path(*folder_), fs::u8path(file_name)).u8string();
}

const BackupSet::Kept& BackupSet::copy(const std::string& path) {
    const fs::path original = fs::absolute(fs::u8path(path));
    const std::string copy = free_place(original.filename().u8string());
    platform::copy_file(original.u8string(), copy);
    // The record last: a copy without its record is not a copy of the set.
    platform::write_file(copy + path_record, original.u8string());
    kept_.push_back({path, copy + path_record, copy});
    return kept_.back();
}

void BackupSet::note_absent(const std::string& path) {
    const fs::path original = fs::absolute(fs::u8path(path));
    const std::string record = free_place(original.filename().u8string()) + absent_record;
    platform::write_file(record, original.u8string());
    kept_.push_back({path, record, {}});
}

void BackupSet::remove_last_record() {
    const Kept kept = kept_.back();
    kept_.pop_back();
    std::error_code ec;
    fs::remove(fs::u8path(kept.record), ec);
    if (!kept.copy.empty()) {
        fs::permissions(fs::u8path(kept.copy), fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove(fs::u8path(kept.copy), ec);
    }
    if (kept_.empty()) {
        fs::remove(fs::u8path(*folder_), ec);
        folder_.reset();
    }
}

void BackupSet::prune_old_sets() const {
    const fs::path current = fs::u8path(*folder_);
    std::vector<fs::path> sets = set_folders(current.parent_path());
    sets.erase(std::remove(sets.begin(), sets.end(), current), sets.end());
    for (std::size_t i = 0; i + sets_kept_per_game - 1 < sets.size(); ++i) remove_set(sets[i]);
}

void BackupSet::replace(const std::string& path, const std::string& bytes) { change(path, bytes, false); }

void BackupSet::create_or_replace(const std::string& path, const std::string& bytes) { change(path, bytes, true); }

void BackupSet::change(const std::string& path, const std::string& bytes, bool note_absence) {
    bool recording = false;
    if (!find(path)) {
        if (platform::exists(path)) {
            recording = platform::read_file(path) != bytes;
            if (recording) copy(path);
        } else if (note_absence) {
            recording = true;
            note_absent(path);
        }
    }
    try {
        platform::replace_file(path, bytes);
    } catch (...) {
        if (recording) remove_last_record();
        throw;
    }
    if (recording && kept_.size() == 1) prune_old_sets();
}

std::optional<std::string> BackupSet::keep(const std::string& path) {
    if (const Kept* kept = find(path)) {
        if (kept->copy.empty()) return std::nullopt;  // noted as absent
        return kept->copy;
    }
    if (!platform::exists(path)) return std::nullopt;
    const std::string copy_path = copy(path).copy;
    if (kept_.size() == 1) prune_old_sets();
    return copy_path;
}

std::optional<std::string> BackupSet::console_entry() const {
    const auto copies = std::count_if(kept_.begin(), kept_.end(), [](const Kept& kept) { return !kept.copy.empty(); });
    if (copies == 0) return std::nullopt;
    const char* files = copies > 1 ? "des fichiers" : "du fichier";
    return std::string("Copie ") + files + " avant modification conserv\u00e9e dans : " + *folder_;
}

std::vector<CopySet> copy_sets(const GameUnit& unit) {
    std::vector<CopySet> out;
    for (const fs::path& set : set_folders(game_folder(unit))) {
        CopySet copies{set.filename().u8string(), set.u8string(), {}};
        std::vector<fs::path> records;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(set, ec)) {
            const fs::path extension = entry.path().extension();
            if ((extension == path_record || extension == absent_record) && entry.is_regular_file(ec))
                records.push_back(entry.path());
        }
        std::sort(records.begin(), records.end());
        for (const fs::path& record : records) {
            const std::string original = platform::read_file(record.u8string());
            if (record.extension() == absent_record) {
                copies.files.push_back({original, {}});
                continue;
            }
            const fs::path copy = fs::path(record).replace_extension();
            if (fs::is_regular_file(copy, ec)) copies.files.push_back({original, copy.u8string()});
        }
        if (!copies.files.empty()) out.push_back(std::move(copies));
    }
    return out;
}

std::optional<CopySet> restore_latest(const GameUnit& unit) {
    std::vector<CopySet> sets = copy_sets(unit);
    if (sets.empty()) return std::nullopt;
    for (const KeptFile& file : sets.back().files) {
        if (file.absent())
            platform::remove_file(file.original);
        else
            platform::replace_file(file.original, platform::read_file(file.copy));
    }
    return std::move(sets.back());
}

}  // namespace velmorane::settings
