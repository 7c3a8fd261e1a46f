/*
 * Digs the version strings out of a PE file held in memory. version_resource goes from the file's
 * headers to the resource directory and down its three levels to the version data; VersionBlocks
 * then reads that span as nested, length-prefixed blocks, and version_strings gathers the text of
 * the innermost ones in a map. Positions are offsets in the file, while addresses in the loaded
 * image (RVAs) pass through file_offset first. The bytes are read through Bytes, which throws
 * BadFile on a read past the end; version_strings catches it and returns an empty map.
 */
#include "core/games/rfactor2/version_info.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/text.h"

namespace velmorane {

namespace {

// The file ends, or points, somewhere it cannot.
struct BadFile {};

// A bounds-checked, little-endian view; it does not own the bytes, which must outlive it.
class Bytes {
public:
    explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    void need(std::size_t at, std::size_t count) const {
        // Written as a subtraction so that a huge `at` or `count` cannot wrap round. With 100
        // bytes, at 98 and count 4, 4 exceeds the 2 left and it throws.
        if (at > bytes_.size() || count > bytes_.size() - at) throw BadFile{};
    }
    std::uint16_t u16(std::size_t at) const {
        need(at, 2);
        return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
    }
    // The upper half is widened before the shift: as a promoted int, 0x8000 shifted by 16 would
    // not fit.
    std::uint32_t u32(std::size_t at) const { return u16(at) | std::uint32_t(u16(at + 2)) << 16; }

private:
    unsigned byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }

    std::string_view bytes_;
};

constexpr std::uint32_t rt_version = 16;  // the resource type of version information
// Top bit of a directory entry's target: set, the target is another directory; clear, a data
// entry.
constexpr std::uint32_t subdirectory = 0x80000000;
constexpr int max_sections = 96;  // what Windows loads

// The file offset of the `count` bytes at `rva` in the image, from the section that holds them.
std::size_t file_offset(const Bytes& file, std::size_t sections, std::size_t section_count, std::uint32_t rva,
                        std::size_t count) {
    for (std::size_t i = 0; i < section_count; ++i) {
        const std::size_t header = sections + 40 * i;
        const std::uint32_t address = file.u32(header + 12);
        const std::uint32_t raw_size = file.u32(header + 16);
        const std::uint32_t raw_at = file.u32(header + 20);
        // The order matters, as the unsigned difference would wrap for an rva below the section.
        // The raw size is the bound because only those bytes are in the file.
        if (rva < address || rva - address >= raw_size) continue;
        if (count > raw_size - (rva - address)) throw BadFile{};
        // With a section at 0x3000 whose data starts at 0x1200 in the file, rva 0x3058 gives
        // 0x1258. The sum is made in size_t, then checked against the file's size.
        const std::size_t at = std::size_t(raw_at) + (rva - address);
        file.need(at, count);
        return at;
    }
    throw BadFile{};
}

// The version resource's bytes: offset and size in the file.
struct Span {
    std::size_t at, size;
};

Span version_resource(const Bytes& file) {
    if (file.u16(0) != 0x5A4D) throw BadFile{};  // "MZ"
    // The DOS header stores the position of the PE signature at 0x3C.
    const std::size_t pe = file.u32(0x3C);
    if (file.u32(pe) != 0x00004550) throw BadFile{};  // "PE\0\0"
    const std::size_t coff = pe + 4;
    const std::size_t section_count = file.u16(coff + 2);
    const std::size_t optional_size = file.u16(coff + 16);
    const std::size_t optional = coff + 20;
    std::size_t directories = 0;
    switch (file.u16(optional)) {
        case 0x10B: directories = optional + 96; break;   // PE32
        case 0x20B: directories = optional + 112; break;  // PE32+
        default: throw BadFile{};
    }
    // The resource directory is the third data directory.
    const std::size_t directory_count = file.u32(directories - 4);
    // Each directory takes 8 bytes, and the third must lie inside the optional header, whose
    // declared size also places the section table.
    if (directory_count < 3 || directories + 3 * 8 > optional + optional_size) throw BadFile{};
    if (section_count > max_sections) throw BadFile{};
    const std::size_t sections = optional + optional_size;
    file.need(sections, 40 * section_count);
    // 16 skips two directories of 8 bytes; the address comes first, the size 4 bytes on.
    const std::uint32_t root_rva = file.u32(directories + 16);
    const std::uint32_t root_size = file.u32(directories + 20);
    if (root_rva == 0 || root_size < 16) throw BadFile{};
    const std::size_t root = file_offset(file, sections, section_count, root_rva, 16);

    // Type, name, language: the version type, then the first entry at the next two levels.
    std::uint32_t entry_target = 0;
    std::size_t directory = root;
    // The fixed three levels bound the walk, even if a directory's offsets point back to itself.
    for (int level = 0; level < 3; ++level) {
        file.need(directory, 16);
        // Named entries and numbered ones are counted apart but stored in one run, 8 bytes each,
        // after the 16-byte header.
        const std::size_t entries = std::size_t(file.u16(directory + 12)) + file.u16(directory + 14);
        std::optional<std::uint32_t> target;
        for (std::size_t i = 0; i < entries && !target; ++i) {
            const std::size_t entry = directory + 16 + 8 * i;
            if (level > 0 || file.u32(entry) == rt_version) target = file.u32(entry + 4);
        }
        if (!target) throw BadFile{};
        const bool to_directory = (*target & subdirectory) != 0;
        // Levels 0 and 1 must lead to directories and level 2 to data; anything else is refused.
        if (to_directory != (level < 2)) throw BadFile{};
        entry_target = *target & ~subdirectory;
        // Targets count from the root directory, not from the one that holds the entry.
        directory = root + entry_target;
    }
    const std::size_t data_entry = root + entry_target;
    const std::uint32_t data_rva = file.u32(data_entry);
    const std::uint32_t data_size = file.u32(data_entry + 4);
    // Unlike the directory targets, the data's address is an RVA, so it is translated through the
    // sections, which also checks its whole length.
    return {file_offset(file, sections, section_count, data_rva, data_size), data_size};
}

// UTF-16LE to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string text_at(const Bytes& file, std::size_t at, std::size_t count) {
    std::u16string units(count, u'\0');
    for (std::size_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>(file.u16(at + 2 * i));
    return *utf8_of_utf16(units, Malformed::replace);
}

// One block of the version information: its length, the length of its value, its type (1:
// text), its key, then its value and its children, each on a 4-byte boundary.
struct Block {
    std::string key;
    std::size_t value, children, end;
};

class VersionBlocks {
public:
    VersionBlocks(const Bytes& file, Span resource)
        : file_(file), start_(resource.at), end_(resource.at + resource.size) {}

    Block root() const { return block(start_, end_); }

    // The children of `parent`, in order.
    template <class Visit>
    void each_child(const Block& parent, Visit visit) const {
        for (std::size_t at = aligned(parent.children); at + 6 <= parent.end;) {
            // A zero length would make block() throw, so it is taken as the end of the children
            // instead.
            if (file_.u16(at) == 0) break;  // padding
            const Block child = block(at, parent.end);
            visit(child);
            // A block is at least 6 bytes long, so every turn moves forward and the loop ends.
            at = aligned(child.end);
        }
    }

    // The text value of a String block, up to its NUL or its end.
    std::string text(const Block& string) const {
        std::size_t units = 0;
        const std::size_t value = aligned(string.value);
        while (value + 2 * units + 2 <= string.end && file_.u16(value + 2 * units) != 0) ++units;
        return text_at(file_, value, units);
    }

private:
    // Rounds up to 4 counted from the resource's start, not the file's, since the resource may
    // begin anywhere: 30 becomes 32, and 32 stays.
    std::size_t aligned(std::size_t at) const { return start_ + ((at - start_ + 3) & ~std::size_t(3)); }

    Block block(std::size_t at, std::size_t limit) const {
        const std::size_t length = file_.u16(at);
        const std::size_t value_length = file_.u16(at + 2);
        const bool text = file_.u16(at + 4) == 1;
        // A block must hold its three 16-bit fields and stay within its parent, or within the
        // resource for the root.
        if (length < 6 || length > limit - at) throw BadFile{};
        const std::size_t end = at + length;
        std::size_t key_end = at + 6;
        while (key_end + 2 <= end && file_.u16(key_end) != 0) key_end += 2;
        if (key_end + 2 > end) throw BadFile{};
        // For the key "ProductName", 11 units, the NUL is at at + 28 and `value` is at + 30.
        Block b{text_at(file_, at + 6, (key_end - at - 6) / 2), key_end + 2, 0, end};
        // A text value's length counts 16-bit units, a binary one's bytes: 6 means 12 bytes for
        // text. The minimum keeps an overlong value from pushing the children past the block.
        b.children = std::min(end, aligned(b.value) + (text ? 2 * value_length : value_length));
        return b;
    }

    // A reference: the Bytes must outlive this object.
    const Bytes& file_;
    std::size_t start_, end_;
};

}  // namespace

std::map<std::string, std::string> version_strings(std::string_view bytes) {
    std::map<std::string, std::string> strings;
    try {
        const Bytes file(bytes);
        const VersionBlocks blocks(file, version_resource(file));
        const Block root = blocks.root();
        if (root.key != "VS_VERSION_INFO") return {};
        blocks.each_child(root, [&](const Block& info) {
            // Other children of the root are passed over without being read further.
            if (info.key != "StringFileInfo") return;
            blocks.each_child(info, [&](const Block& table) {
                blocks.each_child(table,
                                  [&](const Block& string) { strings.emplace(string.key, blocks.text(string)); });
            });
        });
    } catch (const BadFile&) {
        // Damage found part-way also discards the strings gathered so far, so a caller never gets
        // a partial map.
        return {};
    }
    return strings;
}

}  // namespace velmorane
