/*
 * Checks how X-Plane 11 and 12 preference files are configured, by comparing the console line and
 * the exact bytes left on disk. The fixture's configure() writes a file, runs the configuration on
 * it and reads it back, so a test needs only the input and the expected result. The inputs are
 * built from shared lists of lines, paired with the lists expected afterwards. The tests cover
 * which keys change, how many edits count as success, where absent keys are inserted, what stays
 * untouched, and files that cannot be opened or saved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/games/xplane/xplane.h"
#include "support/configure_game.h"
#include "support/scratch_state_folder.h"
#include "support/settings_support.h"

namespace velmorane {
namespace {

using testing::bytes_of;
using testing::crlf_lines;
using testing::joined_lines;
using testing::put_file;

const std::string incomplete =
    "La modification du fichier a \u00e9chou\u00e9e. Les modifications du fichier n'ont pas "
    "pu \u00eatre totalement effectu\u00e9es";
const std::string cannot_open = "La modification du fichier a \u00e9chou\u00e9e. Impossible d'ouvrir le fichier.";

// The counted keys of both versions besides the data output flags, as a file holds them.
const std::vector<std::string> port_lines = {
    "_inet_rate 20.000000", "_rcv_port 49010",      "_snd_port 49011",         "_bcn_port 49700",
    "_snd_use_ip_42 0",     "_snd_pt_str_42 49010", "_snd_ip_str_42 10.0.0.1",
};
// Same keys in the same order as port_lines, so either list can stand in the same place of a file.
const std::vector<std::string> port_lines_after = {
    "_inet_rate 60.000000",
    "_rcv_port 49000",
    "_snd_port 49001",
    "_bcn_port 49707",
    "_snd_use_ip_42 1",
    "_snd_pt_str_42 49000",
    "_snd_ip_str_42 192.168.1.52",
};

// These 16 flags, the 7 lines of port_lines and _udp_rate make the 24 keys counted for version 11.
const std::vector<std::string> xp11_indices = {"2",  "3",  "4",  "15", "16",  "17",  "19",  "20",
                                               "96", "97", "98", "99", "100", "132", "133", "135"};

// The left operand is taken by value, so the shared constant lists stay unchanged when a test
// joins them.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Outcome {
    std::vector<std::string> console;
    std::string bytes;
    // at() throws when the run printed nothing, instead of reading past the end.
    const std::string& result() const { return console.at(0); }
};

class XPlane : public ::testing::Test {
protected:
    // Overwrites the file of an earlier call, so one test can run many cases in turn. The bytes
    // are read after the run, whatever its result line says.
    Outcome configure(const std::string& game, const std::string& bytes) {
        put_file(path, bytes);
        Outcome run;
        run.console = testing::configure_game(game, path);
        run.bytes = bytes_of(path);
        return run;
    }
    std::string success(const std::string& version) {
        return "Fichier pour X-Plane " + version + " modifi\u00e9 avec succ\u00e8s : " + path;
    }
    testing::ScratchStateFolder state;
    // Must be declared before path, which is initialised from it.
    testing::TempFolder folder;
    const std::string path = folder / "X-Plane.prf";
};

// Every _Binet flag but 17 goes to 0, even those numbered 170 or 017 or not numbered at all, so
// the index is compared as a whole. P_rcv_port stays because a key has to begin its line, and the
// _inet_rate without a value is left alone although the key is known.
TEST_F(XPlane, Version12SwitchesOnIndex17OnlyAndPointsTheOutputAtTheSimulator) {
    const std::vector<std::string> before =
        std::vector<std::string>{"I",           "1200 Version", "_Binet2 1",           "_Binet17 0", "_Binet170 1",
                                 "_Binet017 1", "_Binet 1",     "_udp_rate 20.000000", "_disk17 1",  "P_rcv_port 7"} +
        port_lines + std::vector<std::string>{"_inet_rate"};  // a known key without a value
    const std::vector<std::string> after =
        std::vector<std::string>{"I",           "1200 Version", "_Binet2 0",           "_Binet17 1", "_Binet170 0",
                                 "_Binet017 0", "_Binet 0",     "_udp_rate 20.000000", "_disk17 1",  "P_rcv_port 7"} +
        port_lines_after + std::vector<std::string>{"_inet_rate"};

    const Outcome run = configure("X-Plane 12", crlf_lines(before, false));
    EXPECT_EQ(run.result(), success("12"));
    EXPECT_EQ(run.bytes, crlf_lines(after, false));
}

// An X-Plane 11 file with every counted key once, less the keys of `without`, plus `extra`.
std::string xp11_file(const std::vector<std::string>& without, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> lines = {"I", "1100 Version", "_udp_rate 20.000000"};
    for (const auto& index : xp11_indices) lines.push_back("_Binet" + index + " 0");
    lines = lines + port_lines;
    // The space after the key makes the match a whole key. Each key of `without` must be among the
    // lines: erasing at end() is undefined.
    for (const std::string& key : without)
        lines.erase(
            std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(key + ' ', 0) == 0; }));
    return crlf_lines(lines + extra);
}

// Edits are counted by line, not by distinct key: 22 keys with _rcv_port twice make 23 edits and
// succeed. Added keys count as well: without the address slot 21 keys are left, and the three
// added ones bring the count back to 24. Lines without a value and flags off the list add nothing.
TEST_F(XPlane, Version11SucceedsFrom23EditsAndWritesTheFileWhateverTheCount) {
    const struct {
        const char* what;
        std::string bytes;
        bool success;
    } cases[] = {
        {"all 24 keys", xp11_file({}), true},
        {"23 keys: no _udp_rate, as X-Plane 11 often saves it", xp11_file({"_udp_rate"}), true},
        {"22 keys", xp11_file({"_udp_rate", "_snd_port"}), false},
        {"22 keys, one of them twice", xp11_file({"_udp_rate", "_snd_port"}, {"_rcv_port 1"}), true},
        {"22 keys and one without a value", xp11_file({"_udp_rate", "_snd_port"}, {"_snd_port"}), false},
        {"22 keys and flags off the list",
         xp11_file({"_udp_rate", "_snd_port"}, {"_Binet1 1", "_Binet0170 1", "_Binet 1"}), false},
        {"no address slot: its three keys are added", xp11_file({"_snd_use_ip_42", "_snd_pt_str_42", "_snd_ip_str_42"}),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = configure("X-Plane 11", c.bytes);
        EXPECT_EQ(run.result(), c.success ? success("11") : incomplete);
        // The file is changed even when the run reports an incomplete modification.
        EXPECT_NE(run.bytes, c.bytes);
        // The line ends on both sides make this a match of the whole line. Version 11 switches
        // index 2 on, where version 12 switches it off.
        EXPECT_NE(run.bytes.find("\r\n_Binet2 1\r\n"), std::string::npos);
        EXPECT_NE(run.bytes.find("\r\n_snd_ip_str_42 192.168.1.52\r\n"), std::string::npos);
    }
}

// The keys of version 12 that are not the address slot's, before and after.
const std::vector<std::string> xp12_head = {"I",           "1200 Version", "_Binet17 0", "_inet_rate 1.000000",
                                            "_rcv_port 1", "_snd_port 1",  "_bcn_port 1"};
// Five edits; with the three keys of slot 42 the file is complete for version 12.
const std::vector<std::string> xp12_head_after = {
    "I", "1200 Version", "_Binet17 1", "_inet_rate 60.000000", "_rcv_port 49000", "_snd_port 49001", "_bcn_port 49707"};

// An absent key goes among its own family by slot number, compared as a number: 42 comes after
// slot 9, though the text "42" sorts before "9". With no line of its family, the address goes
// after the last port, even that of slot 43, and the switch goes before the first port.
TEST_F(XPlane, TheKeysOfTheSlotThatTheFileLacksAreAddedWhereXPlaneKeepsThem) {
    const std::string ip = "_snd_ip_str_42 192.168.1.52";
    const struct {
        const char* what;
        std::vector<std::string> slot;  // between the head and "_disk17 1"
        // The lines expected in place of slot, with the added ones where they belong; the empty
        // case is completed in the loop.
        std::vector<std::string> expected;
    } cases[] = {
        {"between the addresses of lower and higher slots",
         {"_snd_use_ip_42 1", "_snd_pt_str_42 49000", "_snd_ip_str_3 10.0.0.3", "_snd_ip_str_64 10.0.0.64"},
         {"_snd_use_ip_42 1", "_snd_pt_str_42 49000", "_snd_ip_str_3 10.0.0.3", ip, "_snd_ip_str_64 10.0.0.64"}},
        {"before the address of a higher slot",
         {"_snd_use_ip_42 1", "_snd_pt_str_42 49000", "_snd_ip_str_64 10.0.0.64"},
         {"_snd_use_ip_42 1", "_snd_pt_str_42 49000", ip, "_snd_ip_str_64 10.0.0.64"}},
        {"after the address of a lower slot",
         {"_snd_pt_str_42 49000", "_snd_ip_str_9 10.0.0.9", "_snd_use_ip_42 0"},
         {"_snd_pt_str_42 49000", "_snd_ip_str_9 10.0.0.9", ip, "_snd_use_ip_42 1"}},
        {"after the last port when no slot holds an address",
         {"_snd_use_ip_41 0", "_snd_use_ip_42 0", "_snd_pt_str_41 49000", "_snd_pt_str_42 49000",
          "_snd_pt_str_43 49000"},
         {"_snd_use_ip_41 0", "_snd_use_ip_42 1", "_snd_pt_str_41 49000", "_snd_pt_str_42 49000",
          "_snd_pt_str_43 49000", ip}},
        {"a file without slot 42: each key after its family's lower slots",
         {"_snd_use_ip_0 0", "_snd_use_ip_1 0", "_snd_pt_str_0 49000", "_snd_pt_str_1 49000"},
         {"_snd_use_ip_0 0", "_snd_use_ip_1 0", "_snd_use_ip_42 1", "_snd_pt_str_0 49000", "_snd_pt_str_1 49000",
          "_snd_pt_str_42 49000", ip}},
        {"no switches: the switch before the ports",
         {"_snd_pt_str_50 49000", "_snd_ip_str_50 10.0.0.50"},
         {"_snd_use_ip_42 1", "_snd_pt_str_42 49000", "_snd_pt_str_50 49000", ip, "_snd_ip_str_50 10.0.0.50"}},
        {"no slot at all: at the end", {}, {}},
        {"a slot key without a value is there already",
         {"_snd_use_ip_42 0", "_snd_pt_str_42 49000", "_snd_ip_str_42"},
         {"_snd_use_ip_42 1", "_snd_pt_str_42 49000", "_snd_ip_str_42"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> expected = xp12_head_after + c.expected + std::vector<std::string>{"_disk17 1"};
        // Without any slot line the three keys go to the very end, after _disk17, so they cannot
        // be part of c.expected.
        if (c.slot.empty())
            expected = expected + std::vector<std::string>{"_snd_use_ip_42 1", "_snd_pt_str_42 49000", ip};
        // False only for the case whose _snd_ip_str_42 has no value: that line is neither filled
        // in nor added again, so one edit is lacking and the run reports an incomplete
        // modification.
        const bool complete = std::find(expected.begin(), expected.end(), ip) != expected.end();
        // Added lines must take the line end that the file already uses.
        for (const char* end : {"\r\n", "\n"}) {
            const std::vector<std::string> lines = xp12_head + c.slot + std::vector<std::string>{"_disk17 1"};
            const Outcome run = configure("X-Plane 12", joined_lines(lines, end));
            EXPECT_EQ(run.result(), complete ? success("12") : incomplete);
            EXPECT_EQ(run.bytes, joined_lines(expected, end));
        }
    }
}

TEST_F(XPlane, EachChangedLineIsKeySpaceValueAndEveryOtherLineStaysAsRead) {
    // Added at the end of each file here that has no slot key, in the order switch, port, address.
    // A last line without its end is given one first: "_bcn_port 1" becomes "_bcn_port 49707\r\n"
    // before these lines follow.
    const std::string slot = "_snd_use_ip_42 1\r\n_snd_pt_str_42 49000\r\n_snd_ip_str_42 192.168.1.52\r\n";
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"a value with spaces", "_snd_ip_str_42 10.0.0.1 old\r\n",
         "_snd_use_ip_42 1\r\n_snd_pt_str_42 49000\r\n_snd_ip_str_42 192.168.1.52\r\n"},
        {"an empty value", "_rcv_port \r\n", "_rcv_port 49000\r\n" + slot},
        {"a last line without its end", "x y\r\n_bcn_port 1", "x y\r\n_bcn_port 49707\r\n" + slot},
        {"line feeds only, the last line without its end", "a b\n_snd_port 1",
         "a b\n_snd_port 49001\n_snd_use_ip_42 1\n_snd_pt_str_42 49000\n_snd_ip_str_42 192.168.1.52\n"},
        {"CR only", "a b\r_snd_port 1\r\r",
         "a b\r_snd_port 49001\r\r_snd_use_ip_42 1\r_snd_pt_str_42 49000\r_snd_ip_str_42 192.168.1.52\r"},
        {"a key after a blank", " _rcv_port 1\r\n", " _rcv_port 1\r\n" + slot},
        {"a tab after the key", "_rcv_port\t1\r\n", "_rcv_port\t1\r\n" + slot},
        {"bytes of another code page", "_acf \xe9t\xe9\r\n_rcv_port 1\r\n",
         "_acf \xe9t\xe9\r\n_rcv_port 49000\r\n" + slot},
        {"_udp_rate, unknown to version 12", "_udp_rate 20.000000\r\n", "_udp_rate 20.000000\r\n" + slot},
        {"UTF-8 with its mark", "\xEF\xBB\xBF_acf \xC3\xA9t\xC3\xA9\r\n",
         "\xEF\xBB\xBF_acf \xC3\xA9t\xC3\xA9\r\n" + slot},
        {"UTF-16", testing::utf16_with_mark("_acf \xC3\xA9t\xC3\xA9\r\n_rcv_port 1\r\n"),
         testing::utf16_with_mark("_acf \xC3\xA9t\xC3\xA9\r\n_rcv_port 49000\r\n" + slot)},
    };
    // Only the bytes are compared; the result line of these short files is left out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(configure("X-Plane 12", c.bytes).bytes, c.expected);
    }
}

TEST_F(XPlane, AFileThatCannotBeReadOrWrittenHasItsOwnLine) {
    const std::string missing = folder / "missing/X-Plane.prf";
    // Comparing the whole console also proves that the message is the only line printed.
    EXPECT_EQ(testing::configure_game("X-Plane 11", missing), std::vector<std::string>{cannot_open});
    // A failed opening must not leave a new file behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(missing)));

    // The explicit length keeps the zero bytes, which would otherwise end the string after the I.
    const std::string unknown_text = std::string("I\0\r\0\n\0", 6);  // UTF-16 without its mark
    EXPECT_EQ(configure("X-Plane 11", unknown_text).console, std::vector<std::string>{cannot_open});
    EXPECT_EQ(bytes_of(path), unknown_text);

    // This file has all 24 keys and would succeed if it could be written, so the read-only state
    // alone causes the failure. It replaces the unreadable text of the step before and has to be
    // written before the file is made read-only.
    put_file(path, xp11_file({}));
    testing::make_read_only(path);
    const std::string cannot_write =
        "La modification du fichier a \u00e9chou\u00e9e. Impossible d'enregistrer le fichier";
    // Calls configure_game directly, because configure() would first try to write the read-only
    // file itself.
    EXPECT_EQ(testing::configure_game("X-Plane 11", path), std::vector<std::string>{cannot_write});
    // A failed save must leave the old content whole, not cut short or partly edited.
    EXPECT_EQ(bytes_of(path), xp11_file({}));
}

}  // namespace
}  // namespace velmorane
