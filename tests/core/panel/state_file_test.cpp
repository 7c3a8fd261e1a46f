// The state file and the JSON text form the program writes it in.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/json_text.h"
#include "core/platform/files.h"
#include "core/platform/system.h"
#include "core/state_file.h"
#include "support/settings_support.h"

namespace velmorane {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::bytes_of;
using testing::crlf_lines;
using testing::put_file;
using testing::TempFolder;

// The program folder's default, as the build carries it beside the tests.
std::string carried_default() {
    return (fs::u8path(platform::program_folder()).parent_path() / "Datas" / state_file_name).u8string();
}

const std::string default_state = crlf_lines({"{", "    \"rFactor2\": {", "        \"config\": \"not done\",",
                                              "        \"path\": \"\",", "        \"IP\": \"\"", "    }", "}"},
                                             false);

TEST(JsonText, TheDefaultStateFileIsTheCarriedOneAndHundredBytesLong) {
    const ordered_json state = {{"rFactor2", {{"config", "not done"}, {"path", ""}, {"IP", ""}}}};
    EXPECT_EQ(json_text(state), default_state);
    EXPECT_EQ(default_state.size(), 100u);
    EXPECT_EQ(bytes_of(carried_default()), default_state);
}

TEST(JsonText, FourBlanksCrLfAsciiEscapesOrderAndTypesKept) {
    const std::string read =
        R"({"z": 1, "a": [1.5, true, null, "x", {}, []], "m": {"b": -2, "a": 1.0},)"
        R"( "path": "C:\\Jeux\\rFactor 2\\Bin64", "\u00e9t\u00e9": "\u00c9\u20ac\t\"\ud83d\ude00",)"
        R"( "big": 18446744073709551615, "e": 1e-7})";
    EXPECT_EQ(json_text(ordered_json::parse(read)),
              crlf_lines({"{", "    \"z\": 1,", "    \"a\": [", "        1.5,", "        true,", "        null,",
                          "        \"x\",", "        {},", "        []", "    ],", "    \"m\": {", "        \"b\": -2,",
                          "        \"a\": 1.0", "    },", R"(    "path": "C:\\Jeux\\rFactor 2\\Bin64",)",
                          R"(    "\u00e9t\u00e9": "\u00c9\u20ac\t\"\ud83d\ude00",)",
                          "    \"big\": 18446744073709551615,", "    \"e\": 1e-07", "}"},
                         false));
    EXPECT_EQ(json_text(ordered_json::object()), "{}");
    EXPECT_EQ(json_text(ordered_json::parse("\"\\u00E9\"")), "\"\\u00e9\"");  // hexadecimal digits in lowercase
}

class StateFiles : public ::testing::Test {
protected:
    TempFolder temp;
    const std::string folder = temp / "Configurateur Velmorane/Datas";
    const std::string file = (fs::u8path(folder) / state_file_name).u8string();
};

TEST_F(StateFiles, CreatedFromTheDefaultWhenMissingAndLeftAloneOtherwise) {
    StateFile state = StateFile::open(folder, carried_default());
    EXPECT_EQ(state.path(), file);
    EXPECT_EQ(bytes_of(file), default_state);
    EXPECT_EQ(state.rf2("config"), "not done");
    EXPECT_EQ(state.rf2_text("IP"), "");

    const std::string own = R"({"rFactor2": {"config": "done", "path": "x", "IP": "192.168.1.52"}, "other": 1})";
    put_file(file, own);
    EXPECT_EQ(StateFile::open(folder, carried_default()).rf2_text("IP"), "192.168.1.52");
    EXPECT_EQ(bytes_of(file), own);
}

TEST_F(StateFiles, WritesKeepOtherMembersAndTheirOrderAndNonAsciiPathsReadBack) {
    put_file(file, R"({"before": [1, 2.50], "rFactor2": {"IP": "", "config": "not done", "extra": 3}})");
    StateFile state = StateFile::read(folder);
    const std::string path =
        u8"C:\\Jeux\\rFactor 2 \u00e9t\u00e9 \u65e5\u672c\\Bin64\\Plugins\\rFactor2SharedMemoryMapPlugin64.dll";
    state.write_rf2({{"config", "done"}, {"path", path}, {"IP", "192.168.1.52"}});
    const std::string written = bytes_of(file);
    EXPECT_EQ(
        written,
        crlf_lines(
            {"{", "    \"before\": [", "        1,", "        2.5", "    ],", "    \"rFactor2\": {",
             "        \"IP\": \"192.168.1.52\",", "        \"config\": \"done\",", "        \"extra\": 3,",
             R"(        "path": "C:\\Jeux\\rFactor 2 \u00e9t\u00e9 \u65e5\u672c\\Bin64\\Plugins\\rFactor2SharedMemoryMapPlugin64.dll")",
             "    }", "}"},
            false));
    for (const char c : written) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
    EXPECT_EQ(StateFile::read(folder).rf2_text("path"), path);
    EXPECT_TRUE(rf2_setup_done(folder));
}

TEST_F(StateFiles, AFailedWriteChangesNeitherTheFileNorTheState) {
    put_file(file, default_state);
    StateFile state = StateFile::read(folder);
    testing::make_read_only(file);
    try {
        state.write_rf2({{"config", "done"}});
        ADD_FAILURE() << "a read-only state file was written";
    } catch (const StateFileError& e) {
        EXPECT_EQ(e.fault(), StateFileError::Fault::access);
        EXPECT_EQ(e.path(), file);
        EXPECT_EQ(e.reason(), "ne peut pas \u00eatre modifi\u00e9");
    }
    EXPECT_EQ(bytes_of(file), default_state);
    EXPECT_EQ(state.rf2("config"), "not done");
}

TEST_F(StateFiles, WhatIsWrongWithAFileIsSaidInFrench) {
    const struct {
        const char* content;  // null: a folder in the file's place
        const char* member;   // asked for
        const char* reason;
        bool done;  // all the same, the panel's rule sees the set-up done
    } cases[] = {
        {nullptr, "config", "ne peut pas \u00eatre lu", false},
        {"", "config", "n'est pas un fichier JSON valide", false},
        {R"({"rFactor2": {"config": "done")", "config", "n'est pas un fichier JSON valide", false},
        {R"({"rFactor2": {'config': "done"}})", "config", "n'est pas un fichier JSON valide", false},
        {"[1, 2]", "config", "ne contient pas d'objet \"rFactor2\"", false},
        {R"({"rfactor2": {"config": "done"}})", "config", "ne contient pas d'objet \"rFactor2\"", false},
        {R"({"rFactor2": "done"})", "config", "ne contient pas d'objet \"rFactor2\"", false},
        {R"({"rFactor2": {"path": "", "IP": ""}})", "config", "ne contient pas le membre \"config\" de \"rFactor2\"",
         false},
        {R"({"rFactor2": {"config": "done", "IP": ""}})", "path", "ne contient pas le membre \"path\" de \"rFactor2\"",
         true},
        {R"({"rFactor2": {"config": "done", "path": 7}})", "path",
         "ne donne pas de texte pour le membre \"path\" de \"rFactor2\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(a folder)");
        fs::remove_all(fs::u8path(file));
        if (c.content)
            put_file(file, c.content);
        else
            fs::create_directories(fs::u8path(file));
        try {
            StateFile::open(folder, carried_default()).rf2_text(c.member);
            ADD_FAILURE() << "no failure";
        } catch (const StateFileError& e) {
            EXPECT_EQ(e.fault(), StateFileError::Fault::content);
            EXPECT_EQ(e.path(), file);
            EXPECT_EQ(e.reason(), c.reason);
        }
        if (c.content) {
            EXPECT_EQ(bytes_of(file), c.content);  // never repaired
        }
        EXPECT_EQ(rf2_setup_done(folder), c.done);
    }
}

TEST_F(StateFiles, AFolderThatCannotBeMadeOrADefaultThatIsMissing) {
    put_file(temp / "Configurateur Velmorane", "a file where the folder goes");
    EXPECT_THROW(StateFile::open(folder, carried_default()), StateFileError);
    fs::remove(fs::u8path(temp / "Configurateur Velmorane"));
    try {
        StateFile::open(folder, temp / "no program folder/Datas/game_info.json");
        ADD_FAILURE() << "no failure";
    } catch (const StateFileError& e) {
        EXPECT_EQ(e.fault(), StateFileError::Fault::access);
        EXPECT_EQ(e.reason(), "ne peut pas \u00eatre cr\u00e9\u00e9");
    }
    EXPECT_FALSE(fs::exists(fs::u8path(file)));
}

TEST(StateFile, OnlyAnExactDoneCountsAsSetUp) {
    TempFolder folder;
    struct Case {
        const char* content;  // null: no file
        bool done;
    };
    const Case cases[] = {
        {nullptr, false},
        {"{\r\n    \"rFactor2\": {\r\n        \"config\": \"done\",\r\n        \"path\": \"\",\r\n        \"IP\": "
         "\"\"\r\n    }\r\n}",
         true},
        {"{\"rFactor2\": {\"config\": \"not done\", \"path\": \"\", \"IP\": \"\"}}", false},
        {"{\"rFactor2\": {\"config\": \"Done\"}}", false},
        {"{\"rFactor2\": {\"config\": \"done \"}}", false},
        {"{\"rFactor2\": {\"config\": 1}}", false},
        {"{\"rFactor2\": {}}", false},
        {"{\"rFactor2\": \"done\"}", false},
        {"{\"other\": {\"config\": \"done\"}}", false},
        {"[1, 2]", false},
        {"{\"rFactor2\": {\"config\": \"done\"", false},  // cut short
        {"", false},
    };
    for (const auto& c : cases) {
        fs::remove(folder.path() / state_file_name);
        if (c.content) put_file(folder / state_file_name, c.content);
        EXPECT_EQ(rf2_setup_done(folder.path().u8string()), c.done) << (c.content ? c.content : "(no file)");
    }
}

}  // namespace
}  // namespace velmorane
