#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/platform/documents.h"

namespace velmorane::platform {
namespace {

// Sets or clears an environment variable while it lives; puts the old value back after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Documents, TheFolderTheDesktopNamesElseDocumentsInTheHomeFolder) {
    const ScopedVariable home("HOME", "/home/pilote");
    const struct {
        const char* documents;  // XDG_DOCUMENTS_DIR
        const char* folder;
    } cases[] = {
        {"/home/pilote/Dokumente", "/home/pilote/Dokumente"},
        {"", "/home/pilote/Documents"},
        {nullptr, "/home/pilote/Documents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.documents ? c.documents : "(unset)");
        const ScopedVariable documents("XDG_DOCUMENTS_DIR", c.documents);
        EXPECT_EQ(documents_folder(), c.folder);
    }
    EXPECT_TRUE(games_under_proton());
}

}  // namespace
}  // namespace velmorane::platform
