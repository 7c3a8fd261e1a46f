#include <gtest/gtest.h>

#include "core/adapters/settings/xplane.h"
#include "core/fake_host.h"
#include "settings_support.h"

namespace velmorane {
namespace {

using testing::bytes_of;
using testing::crlf_lines;
using testing::put_file;

const std::string incomplete = "La modification du fichier a \u00e9chou\u00e9e. Les modifications du fichier n'ont pas "
                               "pu \u00eatre totalement effectu\u00e9es";

// The counted keys of both versions besides the data output flags, as a file holds them.
const std::vector<std::string> port_lines = {
    "_inet_rate 20.000000", "_rcv_port 49010",    "_snd_port 49011",
    "_bcn_port 49700",      "_snd_use_ip_42 0",   "_snd_pt_str_42 49010",
    "_snd_ip_str_42 10.0.0.1",
};
const std::vector<std::string> port_lines_after = {
    "_inet_rate 60.000000", "_rcv_port 49000",  "_snd_port 49001",       "_bcn_port 49707",
    "_snd_use_ip_42 1",     "_snd_pt_str_42 49000", "_snd_ip_str_42 192.168.1.52",
};

const std::vector<std::string> xp11_indices = {"2",  "3",  "4",  "15",  "16",  "17",  "19",  "20",
                                               "96", "97", "98", "99", "100", "132", "133", "135"};

struct Outcome {
    std::optional<std::string> result;
    std::string bytes;
};

class XPlane : public ::testing::Test {
protected:
    Outcome configure(const std::string& game, const std::string& bytes) {
        put_file(path, bytes);
        testing::FakeHost host;
        refresh_game(host, game);
        Outcome run;
        run.result = host.state().core->edit_setups(game, path, "192.168.1.52");
        run.bytes = bytes_of(path);
        return run;
    }
    testing::TempFolder folder;
    const std::string path = folder / "X-Plane.prf";
};

TEST_F(XPlane, Version12SwitchesOnIndex17OnlyAndPointsTheOutputAtTheSimulator) {
    std::vector<std::string> before = {"I", "1200 Version", "_Binet2 1", "_Binet17 0", "_Binet170 1", "_Binet017 1",
                                       "_Binet 1", "_udp_rate 20.000000", "_disk17 1", "P_rcv_port 7"};
    before.insert(before.end(), port_lines.begin(), port_lines.end());
    before.push_back("_inet_rate");  // a known key without a value
    std::vector<std::string> after = {"I", "1200 Version", "_Binet2 0", "_Binet17 1", "_Binet170 0", "_Binet017 0",
                                      "_Binet 0", "_udp_rate 20.000000", "_disk17 1", "P_rcv_port 7"};
    after.insert(after.end(), port_lines_after.begin(), port_lines_after.end());
    after.push_back("_inet_rate");

    const Outcome run = configure("X-Plane 12", crlf_lines(before, false));
    EXPECT_EQ(run.result, "Fichier pour X-Plane 12 modifi\u00e9 avec succ\u00e8s : " + path);
    EXPECT_EQ(run.bytes, crlf_lines(after, false));
}

// An X-Plane 11 file with every counted key once, less the keys of `dropped`, plus `extra`.
std::string xp11_file(std::size_t dropped, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> lines = {"I", "1100 Version", "_udp_rate 20.000000"};
    for (const auto& index : xp11_indices) lines.push_back("_Binet" + index + " 0");
    lines.insert(lines.end(), port_lines.begin(), port_lines.end());
    lines.resize(lines.size() - dropped);
    lines.insert(lines.end(), extra.begin(), extra.end());
    return crlf_lines(lines);
}

TEST_F(XPlane, Version11SucceedsAtExactly23EditsAndWritesTheFileWhateverTheCount) {
    const struct {
        const char* what;
        std::string bytes;
        bool success;
    } cases[] = {
        {"24 keys", xp11_file(0), false},
        {"23 keys", xp11_file(1), true},
        {"22 keys", xp11_file(2), false},
        {"23 keys, one of them twice", xp11_file(2, {"_rcv_port 1"}), true},
        {"22 keys and one without a value", xp11_file(2, {"_snd_ip_str_42"}), false},
        {"22 keys and flags off the list", xp11_file(2, {"_Binet1 1", "_Binet0170 1", "_Binet 1"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = configure("X-Plane 11", c.bytes);
        EXPECT_EQ(run.result, c.success ? "Fichier pour X-Plane 11 modifi\u00e9 avec succ\u00e8s : " + path : incomplete);
        EXPECT_NE(run.bytes, c.bytes);
        EXPECT_NE(run.bytes.find("_udp_rate 60.000000\r\n_Binet2 1\r\n"), std::string::npos);
    }
}

TEST_F(XPlane, EachChangedLineIsKeySpaceValueAndEveryOtherLineStaysAsRead) {
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"a value with spaces", "_snd_ip_str_42 10.0.0.1 old\r\n", "_snd_ip_str_42 192.168.1.52\r\n"},
        {"an empty value", "_rcv_port \r\n", "_rcv_port 49000\r\n"},
        {"a last line without its end", "x y\r\n_bcn_port 1", "x y\r\n_bcn_port 49707\r\n"},
        {"line feeds only", "a b\n_snd_port 1\n\n", "a b\n_snd_port 49001\n\n"},
        {"a key after a blank", " _rcv_port 1\r\n", " _rcv_port 1\r\n"},
        {"a tab after the key", "_rcv_port\t1\r\n", "_rcv_port\t1\r\n"},
        {"bytes of another code page", "_acf \xe9t\xe9\r\n_rcv_port 1\r\n", "_acf \xe9t\xe9\r\n_rcv_port 49000\r\n"},
        {"_udp_rate, unknown to version 12", "_udp_rate 20.000000\r\n", "_udp_rate 20.000000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(configure("X-Plane 12", c.bytes).bytes, c.expected);
    }
}

TEST_F(XPlane, AFileThatCannotBeReadOrWrittenHasItsOwnLine) {
    testing::FakeHost host;
    refresh_game(host, "X-Plane 11");
    const std::string missing = folder / "X-Plane.prf";
    EXPECT_EQ(host.state().core->edit_setups("X-Plane 11", missing, "192.168.1.52"),
              "La modification du fichier a \u00e9chou\u00e9e. Impossible d'ouvrir le fichier.");
    EXPECT_FALSE(std::filesystem::exists(missing));

    put_file(path, xp11_file(1));
    testing::make_read_only(path);
    EXPECT_EQ(host.state().core->edit_setups("X-Plane 11", path, "192.168.1.52"),
              "La modification du fichier a \u00e9chou\u00e9e. Impossible d'enregistrer le fichier");
    EXPECT_EQ(bytes_of(path), xp11_file(1));
}

}  // namespace
}  // namespace velmorane
