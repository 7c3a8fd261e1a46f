#include "core/games/iracing/telemetry_map.h"

#include <algorithm>

#include "core/platform/error.h"
#include "core/sync/bytes.h"

namespace velmorane::sync::irsdk {

namespace {

// Header fields.
constexpr std::size_t status_at = 4, num_vars_at = 24, var_header_offset_at = 28, num_buf_at = 32, buf_len_at = 36,
                      buffers_at = 48, buffer_descriptor_size = 16;
constexpr std::int32_t status_connected = 1;
// Variable header fields.
constexpr std::size_t type_at = 0, offset_at = 4, count_at = 8, name_at = 16;

constexpr auto reattach_period = std::chrono::seconds(1);

// Whether `length` bytes from `offset` lie within `size` bytes. Both are int32 values already
// shown to be non-negative: their 64-bit sum cannot overflow.
bool within(std::int64_t offset, std::int64_t length, std::size_t size) {
    return std::uint64_t(offset + length) <= std::uint64_t(size);
}

}  // namespace

const DataBuffer& Header::newest() const {
    const DataBuffer* newest = &buffers[0];
    for (std::size_t i = 1; i < buffer_count; ++i)
        if (buffers[i].tick_count > newest->tick_count) newest = &buffers[i];
    return *newest;
}

bool Header::same_layout(const Header& other) const {
    if (var_count != other.var_count || var_header_offset != other.var_header_offset ||
        buffer_count != other.buffer_count || buffer_length != other.buffer_length)
        return false;
    for (std::size_t i = 0; i < buffer_count; ++i)
        if (buffers[i].offset != other.buffers[i].offset) return false;
    return true;
}

std::optional<Header> parse_header(const std::byte* header, std::size_t map_size) {
    if (map_size < header_size) return std::nullopt;
    const std::int32_t num_vars = get_i32(header + num_vars_at);
    const std::int32_t var_header_offset = get_i32(header + var_header_offset_at);
    const std::int32_t num_buf = get_i32(header + num_buf_at);
    const std::int32_t buf_len = get_i32(header + buf_len_at);
    if (num_vars < 0 || var_header_offset < 0 || num_buf < 1 || num_buf > std::int32_t(max_buffers) || buf_len < 1)
        return std::nullopt;
    if (!within(var_header_offset, std::int64_t(num_vars) * std::int64_t(var_header_size), map_size))
        return std::nullopt;

    Header out;
    out.connected = (get_i32(header + status_at) & status_connected) != 0;
    out.var_count = std::size_t(num_vars);
    out.var_header_offset = std::size_t(var_header_offset);
    out.buffer_count = std::size_t(num_buf);
    out.buffer_length = std::size_t(buf_len);
    for (std::size_t i = 0; i < out.buffer_count; ++i) {
        const std::byte* descriptor = header + buffers_at + i * buffer_descriptor_size;
        const std::int32_t offset = get_i32(descriptor + 4);
        if (offset < 0 || !within(offset, buf_len, map_size)) return std::nullopt;
        out.buffers[i] = {get_i32(descriptor), std::size_t(offset)};
    }
    return out;
}

std::vector<Variable> parse_variables(const std::byte* block, const Header& header) {
    std::vector<Variable> out;
    for (std::size_t i = 0; i < header.var_count; ++i) {
        const std::byte* v = block + i * var_header_size;
        const std::int32_t type = get_i32(v + type_at);
        const std::int32_t offset = get_i32(v + offset_at);
        const std::int32_t count = get_i32(v + count_at);
        if (type < 0 || type > std::int32_t(VarType::float64) || offset < 0 || count < 1) continue;
        const auto var_type = VarType(type);
        if (!within(offset, std::int64_t(count) * std::int64_t(size_of(var_type)), header.buffer_length)) continue;
        const char* name = reinterpret_cast<const char*>(v + name_at);
        out.push_back({std::string(name, std::find(name, name + name_size, '\0')), var_type, std::size_t(offset),
                       std::size_t(count)});
    }
    return out;
}

std::optional<MapView> parse_map(const std::byte* map, std::size_t size) {
    auto header = parse_header(map, size);
    if (!header) return std::nullopt;
    auto variables = parse_variables(map + header->var_header_offset, *header);
    return MapView{*header, std::move(variables)};
}

double value_in(const std::byte* buffer, const Variable& variable) {
    const std::byte* p = buffer + variable.offset;
    switch (variable.type) {
        case VarType::character: return double(std::to_integer<std::uint8_t>(*p));
        case VarType::boolean: return *p != std::byte{0} ? 1.0 : 0.0;
        case VarType::int32: return get_i32(p);
        case VarType::bitfield: return get_u32(p);
        case VarType::float32: return get_f32(p);
        case VarType::float64: return get_f64(p);
    }
    return 0;
}

// --- The client -------------------------------------------------------------------------------

TelemetryMapClient::TelemetryMapClient(std::string map_name, std::vector<std::string> names)
    : map_name_(std::move(map_name)), names_(std::move(names)), found_(names_.size()) {}

bool TelemetryMapClient::attach() {
    detach();
    auto map = platform::SharedMemory::open_existing(map_name_);
    if (!map) return false;
    try {
        map->read(0, header_bytes_.data(), std::min(map->size(), header_size));
        const auto header = parse_header(header_bytes_.data(), map->size());
        if (!header || !header->connected) return false;
        map_ = std::move(map);
        look_up(*header);
    } catch (const platform::PlatformError&) {
        detach();  // the object shrank meanwhile: its header no longer holds within it
        return false;
    }
    reattach_at_ = std::chrono::steady_clock::now() + reattach_period;
    return true;
}

void TelemetryMapClient::detach() noexcept {
    map_.reset();
    connected_ = false;
}

void TelemetryMapClient::look_up(const Header& header) {
    header_ = header;
    std::vector<std::byte> block(header.var_count * var_header_size);
    map_->read(header.var_header_offset, block.data(), block.size());
    const std::vector<Variable> variables = parse_variables(block.data(), header);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const auto it =
            std::find_if(variables.begin(), variables.end(), [&](const Variable& v) { return v.name == names_[i]; });
        found_[i] = it == variables.end() ? std::nullopt : std::optional<Variable>(*it);
    }
    sample_.resize(header.buffer_length);
}

bool TelemetryMapClient::update() {
    if (!map_) return false;
    if (std::chrono::steady_clock::now() >= reattach_at_ && !attach()) return false;
    try {
        map_->read(0, header_bytes_.data(), header_size);
        const auto header = parse_header(header_bytes_.data(), map_->size());
        if (!header) {
            detach();
            return false;
        }
        if (!header->same_layout(header_)) look_up(*header);
        header_ = *header;
        connected_ = header_.connected;
        if (connected_) map_->read(header_.newest().offset, sample_.data(), header_.buffer_length);
    } catch (const platform::PlatformError&) {
        detach();  // the object shrank: its header no longer holds within it
        return false;
    }
    return true;
}

std::optional<double> TelemetryMapClient::value(std::size_t i) const {
    if (!connected_ || !found_[i]) return std::nullopt;
    return value_in(sample_.data(), *found_[i]);
}

}  // namespace velmorane::sync::irsdk
