#pragma once
// Windows program files made by the tests: a PE image whose one section holds a version resource
// (VERSIONINFO), laid out as resource compilers and linkers write them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmorane::testing {

using VersionStrings = std::vector<std::pair<std::string, std::string>>;

namespace pe_detail {

inline void put16(std::string& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}
inline void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}
inline void pad4(std::string& bytes) { bytes.resize((bytes.size() + 3) & ~std::size_t(3), '\0'); }

// UTF-8 to UTF-16LE, NUL-terminated.
inline std::string utf16z(const std::string& utf8) {
    std::string out;
    const auto unit = [&](std::uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    unit(0);
    return out;
}

// A block: length, value length (in characters for text), type, key, value, children; each
// part on a 4-byte boundary.
inline std::string block(const std::string& key, const std::string& value, std::uint16_t value_length, bool text,
                         const std::vector<std::string>& children = {}) {
    std::string b(6, '\0');
    b += utf16z(key);
    pad4(b);
    b += value;
    for (const auto& child : children) {
        pad4(b);
        b += child;
    }
    put16(b, 0, static_cast<std::uint32_t>(b.size()));
    put16(b, 2, value_length);
    put16(b, 4, text ? 1 : 0);
    return b;
}

}  // namespace pe_detail

// A VS_VERSIONINFO with its fixed part (version 1.5.2.0), one string table per entry of
// `tables` (keyed "040C04B0", "040904B0", ...), and the translation.
inline std::string version_resource(const std::vector<VersionStrings>& tables) {
    using namespace pe_detail;
    std::string fixed(52, '\0');
    put32(fixed, 0, 0xFEEF04BD);  // signature
    put32(fixed, 4, 0x00010000);
    put32(fixed, 8, 0x00010005);   // 1.5
    put32(fixed, 12, 0x00020000);  // 2.0
    put32(fixed, 40, 0x00040004);  // VOS_NT_WINDOWS32
    put32(fixed, 44, 2);           // VFT_DLL
    std::vector<std::string> string_tables;
    const char* keys[] = {"040C04B0", "040904B0", "000004B0"};
    for (std::size_t t = 0; t < tables.size(); ++t) {
        std::vector<std::string> strings;
        for (const auto& [name, value] : tables[t]) {
            const std::string text = utf16z(value);
            strings.push_back(block(name, text, static_cast<std::uint16_t>(text.size() / 2), true));
        }
        string_tables.push_back(block(keys[t % 3], "", 0, true, strings));
    }
    std::string translation(4, '\0');
    put16(translation, 0, 0x040C);
    put16(translation, 2, 1200);
    return block("VS_VERSION_INFO", fixed, 52, false,
                 {block("StringFileInfo", "", 0, true, string_tables),
                  block("VarFileInfo", "", 0, true, {block("Translation", translation, 4, false)})});
}

// A 64-bit (or 32-bit) DLL image whose ".rsrc" section holds `resource` as its version resource
// (type 16, name 1, French), the section's bytes ending the file.
inline std::string pe_with_resource(const std::string& resource, bool is_64bit = true) {
    using namespace pe_detail;
    const std::size_t optional_size = is_64bit ? 240 : 224;
    const std::size_t coff = 0x44, optional = coff + 20, section = optional + optional_size, raw = 0x200;
    const std::uint32_t section_rva = 0x1000;
    std::string file(raw, '\0');
    file[0] = 'M', file[1] = 'Z';
    put32(file, 0x3C, 0x40);
    file.replace(0x40, 4, std::string("PE\0\0", 4));
    put16(file, coff, is_64bit ? 0x8664 : 0x014C);
    put16(file, coff + 2, 1);  // sections
    put16(file, coff + 16, static_cast<std::uint32_t>(optional_size));
    put16(file, coff + 18, 0x2022);  // an executable DLL
    put16(file, optional, is_64bit ? 0x20B : 0x10B);
    const std::size_t directories = optional + (is_64bit ? 112 : 96);
    put32(file, directories - 4, 16);

    // Type 16, name 1, language 0x40C, each a directory of one entry; then the data entry and
    // the data.
    std::string rsrc(88, '\0');
    const std::uint32_t entries[] = {16, 0x80000000 | 24, 1, 0x80000000 | 48, 0x040C, 72};
    for (std::size_t level = 0; level < 3; ++level) {
        put16(rsrc, 24 * level + 14, 1);
        put32(rsrc, 24 * level + 16, entries[2 * level]);
        put32(rsrc, 24 * level + 20, entries[2 * level + 1]);
    }
    put32(rsrc, 72, section_rva + 88);
    put32(rsrc, 76, static_cast<std::uint32_t>(resource.size()));
    rsrc += resource;

    put32(file, directories + 16, section_rva);
    put32(file, directories + 20, static_cast<std::uint32_t>(rsrc.size()));
    file.replace(section, 5, ".rsrc");
    put32(file, section + 8, static_cast<std::uint32_t>(rsrc.size()));
    put32(file, section + 12, section_rva);
    put32(file, section + 16, static_cast<std::uint32_t>(rsrc.size()));
    put32(file, section + 20, raw);
    return file + rsrc;
}

// A DLL whose version information holds `strings`.
inline std::string pe_with_version(const VersionStrings& strings, bool is_64bit = true) {
    return pe_with_resource(version_resource({strings}), is_64bit);
}

}  // namespace velmorane::testing
