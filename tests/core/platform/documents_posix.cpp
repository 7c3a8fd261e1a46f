#include <gtest/gtest.h>

#include <string>

#include "core/platform/documents.h"
#include "support/scoped_variable.h"

namespace velmorane::platform {
namespace {

using testing::ScopedVariable;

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
