#pragma once
// The program's state folder in a test's hands while the object lives, given back as it was
// found. On Linux the state folder follows XDG_DATA_HOME, pointed at a fresh folder; on Windows it
// is fixed, "C:\Configurateur Velmorane\Datas" (inside the test's Wine prefix): what was there is
// moved aside meanwhile. Either way the test starts without it.

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/platform/system.h"
#include "core/state_file.h"
#include "support/temp_folder.h"

namespace velmorane::testing {

class StateFolderForTest {
public:
    StateFolderForTest() {
        if (const char* xdg = std::getenv("XDG_DATA_HOME")) saved_xdg_ = xdg;
        set_xdg(temp_.path().u8string());
        folder_ = platform::state_folder();
        top_ = std::filesystem::u8path(folder_).parent_path();
        aside_ = top_.u8string() + ".test-aside";
        if (std::filesystem::exists(top_)) std::filesystem::rename(top_, std::filesystem::u8path(aside_));
    }
    StateFolderForTest(const StateFolderForTest&) = delete;
    StateFolderForTest& operator=(const StateFolderForTest&) = delete;
    ~StateFolderForTest() {
        // What the test made read-only goes too (Windows removes no read-only file).
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top_, ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(top_, ec);
        if (std::filesystem::exists(std::filesystem::u8path(aside_))) {
            std::filesystem::rename(std::filesystem::u8path(aside_), top_, ec);
            if (ec) std::cerr << "could not put back " << top_.u8string() << ": " << ec.message() << std::endl;
        }
        set_xdg(saved_xdg_.value_or(""));
    }

    // platform::state_folder() meanwhile.
    const std::string& folder() const { return folder_; }
    std::string file() const { return (std::filesystem::u8path(folder_) / state_file_name).u8string(); }

private:
    // putenv keeps the text it is given on some systems: the texts stay.
    static void set_xdg(const std::string& value) {
        static std::deque<std::string> texts;
        texts.push_back("XDG_DATA_HOME=" + value);
        putenv(texts.back().data());
    }

    TempFolder temp_;
    std::optional<std::string> saved_xdg_;
    std::string folder_;
    std::filesystem::path top_;  // "Configurateur Velmorane"
    std::string aside_;
};

}  // namespace velmorane::testing
