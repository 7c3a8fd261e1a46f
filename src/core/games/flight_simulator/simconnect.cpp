/*
 * Binds the client library's entry points by name, then wraps a client connection so that callers
 * get optionals and booleans instead of HRESULTs. A Connection keeps a pointer to the function
 * table it was opened with, so the Library holding that table must neither move nor be destroyed
 * before it. Received messages are views into the client library's memory; the parsers check id
 * and size before copying anything out.
 */
#include "core/games/flight_simulator/simconnect.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/sync/bytes.h"

namespace velmorane::simconnect {

namespace {

template <class Function>
void resolve(const platform::DynamicLibrary& library, const char* name, Function& out) {
    void* address = library.symbol(name);
    if (!address) throw std::runtime_error(std::string("SimConnect.dll has no function ") + name);
    out = reinterpret_cast<Function>(address);
}

}  // namespace

Library::Library(platform::DynamicLibrary library) : library_(std::move(library)), functions_{} {
    resolve(library_, "SimConnect_Open", functions_.Open);
    resolve(library_, "SimConnect_Close", functions_.Close);
    resolve(library_, "SimConnect_GetNextDispatch", functions_.GetNextDispatch);
    resolve(library_, "SimConnect_AddToDataDefinition", functions_.AddToDataDefinition);
    resolve(library_, "SimConnect_RequestDataOnSimObject", functions_.RequestDataOnSimObject);
}

bool read_float64s(const Message& message, DWORD request_id, double* out, std::size_t count) {
    constexpr std::size_t data_at = sizeof(RecvSimObjectData);
    // Five values need at least 40 + 8 * 5 = 80 bytes; a longer message passes.
    if (message.id != recv_id_simobject_data || message.size < data_at + 8 * count) return false;
    RecvSimObjectData answer;
    std::memcpy(&answer, message.data, sizeof answer);
    // Every check precedes the first write, so `out` keeps its old values on false.
    if (answer.dwRequestID != request_id) return false;
    for (std::size_t i = 0; i < count; ++i) out[i] = sync::get_f64(message.data + data_at + 8 * i);
    return true;
}

std::optional<RecvException> exception_of(const Message& message) {
    if (message.id != recv_id_exception || message.size < sizeof(RecvException)) return std::nullopt;
    RecvException exception;
    std::memcpy(&exception, message.data, sizeof exception);
    return exception;
}

std::optional<Connection> Connection::open(const Functions& functions, const char* name, HANDLE event) {
    HANDLE handle = nullptr;
    if (functions.Open(&handle, name, nullptr, 0, event, 0) < 0 || !handle) return std::nullopt;
    return Connection(functions, handle);
}

// The source's handle becomes null, so its destructor skips Close and the connection is closed
// only once.
Connection::Connection(Connection&& other) noexcept
    : functions_(other.functions_), handle_(std::exchange(other.handle_, nullptr)) {}

Connection::~Connection() {
    if (handle_) functions_->Close(handle_);
}

std::optional<Message> Connection::next_message() {
    Recv* data = nullptr;
    DWORD size = 0;
    // A failed call, a null pointer and a truncated header all give none, which ends a caller's
    // draining loop.
    if (functions_->GetNextDispatch(handle_, &data, &size) < 0 || !data || size < sizeof(Recv)) return std::nullopt;
    Recv header;
    std::memcpy(&header, data, sizeof header);
    return Message{header.dwID, reinterpret_cast<const std::byte*>(data), size};
}

bool Connection::add_float64(DWORD define_id, const char* name, const char* unit) {
    // Values arrive in the order they were added to the definition, so the order of these calls
    // fixes the indexes in read_float64s.
    return functions_->AddToDataDefinition(handle_, define_id, name, unit, datatype_float64, 0.0f, unused) >= 0;
}

bool Connection::request_every_frame(DWORD request_id, DWORD define_id) {
    // The last three zeros are origin, interval and limit: start at once, skip no frame, no end.
    return functions_->RequestDataOnSimObject(handle_, request_id, define_id, object_id_user, period_sim_frame, 0, 0, 0,
                                              0) >= 0;
}

}  // namespace velmorane::simconnect
