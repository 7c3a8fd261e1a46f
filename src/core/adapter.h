#pragma once
// The adapter contract: what the shell calls on the adapter of the chosen game.
// An adapter offers the common operations and those of the method it serves; the
// shell shows the buttons of a method only for adapters that serve it, so the other
// operations keep their inert defaults.

#include <optional>
#include <string>

#include "shell.h"

namespace velmorane {

class Adapter {
public:
    virtual ~Adapter() = default;

    // Keeps the shell for the later operations and sets method, file_name, setup_file.
    virtual void init(Shell& shell) = 0;
    virtual void refresh_msg() = 0;
    virtual void alert_msg() = 0;

    // "udp" adapters: "Rechercher" and "Configurer".
    virtual std::optional<std::string> search_file() { return std::nullopt; }
    virtual std::optional<std::string> edit_setups(const std::string& /*game*/,
                                                   const std::string& /*file*/,
                                                   const std::string& /*ip*/) {
        return std::nullopt;
    }

    // "sync" adapters: "Synchroniser" starts a session, or stops the running one.
    virtual void sync_mgr(const std::string& /*ip*/) {}

protected:
    Shell& shell() const { return *shell_; }
    Shell* shell_ = nullptr;
};

// The four entries of "alert_msg": two lines, the file entry, spacer.
void add_alert_lines(Shell& shell, const std::string& file_entry);

// `text` between straight double quotation marks.
std::string quoted(const std::string& text);

}  // namespace velmorane
