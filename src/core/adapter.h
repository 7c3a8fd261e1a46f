#pragma once
// The adapter contract: what the shell calls on the adapter of the chosen game.
// An adapter offers the common operations and those of the method it serves; the
// shell shows the buttons of a method only for adapters that serve it, so the other
// operations keep their inert defaults.

#include <optional>
#include <stdexcept>
#include <string>

#include "core/shell.h"
#include "core/text.h"

namespace velmorane {

class Adapter {
public:
    virtual ~Adapter() = default;

    // Keeps the shell for the later operations and sets method, file_name, setup_file.
    virtual void init(Shell& shell) = 0;
    virtual void refresh_msg() = 0;
    // "Configurer" without a chosen file. Adapters that ask for no file of their own name the
    // settings file of the hardware settings games.
    virtual void alert_msg();

    // "udp" adapters: "Rechercher" and "Configurer".
    virtual std::optional<std::string> search_file() { return std::nullopt; }
    virtual std::optional<std::string> edit_setups(const std::string& /*game*/, const std::string& /*file*/,
                                                   const std::string& /*ip*/) {
        return std::nullopt;
    }
    // Whether the last edit_setups did what it had to; none before the first one, and for an
    // adapter that edits nothing.
    virtual std::optional<bool> last_edit_ok() const { return std::nullopt; }

    // "sync" adapters: "Synchroniser" starts a session, or stops the running one.
    virtual void sync_mgr(const std::string& /*ip*/) {}
    // Whether the last session ended on a failure rather than by a stop.
    virtual bool sync_interrupted() const { return false; }
    // Whether a session runs ("Synchroniser" reads "Arrêter la synchronisation").
    virtual bool sync_running() const { return false; }

protected:
    Shell& shell() const { return *shell_; }
    Shell* shell_ = nullptr;
};

// Thrown by an init that cannot go on for a reason the user can act on. The game switch shows
// what() as one console entry in place of its generic failure line.
class GameUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The four entries of "alert_msg": two lines, the file entry, spacer.
void add_alert_lines(Shell& shell, const std::string& file_entry);

}  // namespace velmorane
