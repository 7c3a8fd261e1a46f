#pragma once
// Steam's key-value text, as in "libraryfolders.vdf" and "appmanifest_*.acf": keys and values
// between double quotes (or bare words), blocks between braces, "//" comments to the end of the
// line, backslash escapes inside quotes ("\\", "\"", "\n", "\t", "\r"). No maintained C++ library
// reads it. The reader is strict and bounded: anything else, a file beyond max_key_values_size
// or blocks nested deeper than max_key_values_depth is damaged, and a damaged file is not read at
// all.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorane::locate {

// Steam's lists are a few kilobytes; a library with thousands of apps stays well below this.
constexpr std::size_t max_key_values_size = 1024 * 1024;
constexpr std::size_t max_key_values_depth = 32;

// One key with either a text value or a block of pairs.
struct KeyValue {
    std::string key;
    std::string value;               // a text value; empty for a block
    std::vector<KeyValue> children;  // a block's pairs, in the file's order
    bool block = false;

    // The first pair of this block whose key is `key`, without regard to ASCII case; none.
    const KeyValue* find(std::string_view key) const;
    // The text value of that pair; none when it is missing or a block.
    std::optional<std::string> text(std::string_view key) const;
};

// The whole text as one unnamed block of its top-level pairs; none when it is damaged.
std::optional<KeyValue> parse_key_values(std::string_view text);

// The same for a file; none when it is missing, larger than max_key_values_size, unreadable or
// damaged.
std::optional<KeyValue> read_key_values(const std::string& path);

}  // namespace velmorane::locate
