#pragma once
// The shape shared by the adapters of the "udp" games that edit or install a file: the
// default folder, the instructions, the alert, the file dialog and the result of an edit.
// Each game gives a small table; the edit itself is the game's own.

#include <optional>
#include <string>

#include "core/adapter.h"
#include "core/settings/backups.h"

namespace velmorane {

struct FileGame {
    const char* init_trace;  // standard output, from init
    const char* file_name;   // the file the dialog asks for
    const char* label;       // dialog caption: "... pour " + label
    const char* first_line;  // first entry of the instructions
    // Default folder: where the dialog starts and what the instructions show. "{user}"
    // stands for the Windows user name.
    const char* folder;
    bool quoted_alert;  // the alert's file entry between double quotation marks
    // The folder the instructions show, when it is not the default folder.
    const char* shown_folder = nullptr;
    bool search_trace = false;  // "SEARCH FILE" on standard output before the dialog
};

// `pattern` with every "{user}" replaced by `user`.
std::string expand_user(const std::string& pattern, const std::string& user);

// The instructions' entry that names the game's file found on this PC, before its path.
inline const std::string found_file_entry = "Fichier trouv\u00e9 sur ce PC : ";

// The failure line of an edit; some games tell why after it.
inline const std::string edit_failed = "La modification du fichier a \u00e9chou\u00e9e.";

// What one "Configurer" ends with: the result line for the console (none when the adapter wrote
// its own entries), whether the game now sends to the simulator, and why it does not when the
// user can do something about it (one more entry, after the result line).
struct EditOutcome {
    std::optional<std::string> line;
    bool ok;
    std::optional<std::string> reason = std::nullopt;
};

class FileAdapter : public Adapter {
public:
    explicit FileAdapter(const FileGame& game) : game_(game) {}

    void init(Shell& shell) override;
    // The instructions; while the game asks for its file, the one found on this PC after them.
    void refresh_msg() override;
    void alert_msg() override;
    // The dialog opens on the file found on this PC, selected, else in the default folder.
    std::optional<std::string> search_file() override;
    // Runs edit() and writes its entries to the console itself: the result line, the reason,
    // then where the originals of the files it changed are kept. Returns none.
    std::optional<std::string> edit_setups(const std::string& game, const std::string& file,
                                           const std::string& ip) final;

    std::optional<bool> last_edit_ok() const override { return last_edit_ok_; }

protected:
    const FileGame& game() const { return game_; }

    // Edits the chosen file for the simulator address. Catches its own failures.
    virtual EditOutcome edit(const std::string& path, const std::string& ip) = 0;

    // While edit() runs: the copy set of this "Configurer". Every change to a game file goes
    // through backups().replace(path, bytes), which keeps the file's original first.
    settings::BackupSet& backups() { return *backups_; }
    // Says now where the originals are kept, rather than once edit() has returned: for an edit
    // that goes on to re-select its game. Nothing more is kept in this "Configurer".
    void report_kept_originals();

private:
    // The chosen game's file found on this PC, the best of them; none when there is none.
    std::optional<std::string> best_found_file() const;

    const FileGame& game_;
    std::optional<settings::BackupSet> backups_;
    std::string file_path_;
    std::optional<bool> last_edit_ok_;
};

}  // namespace velmorane
