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
    resolve(library_, "SimConnect_RequestDataOnSimObjectType", functions_.RequestDataOnSimObjectType);
}

std::optional<double> first_float64(const Message& message, DWORD request_id) {
    constexpr std::size_t data_at = sizeof(RecvSimObjectData);
    if (message.id != recv_id_simobject_data_bytype || message.size < data_at + 8) return std::nullopt;
    RecvSimObjectData answer;
    std::memcpy(&answer, message.data, sizeof answer);
    if (answer.dwRequestID != request_id) return std::nullopt;
    return sync::get_f64(message.data + data_at);
}

std::optional<Connection> Connection::open(const Functions& functions, const char* name) {
    HANDLE handle = nullptr;
    if (functions.Open(&handle, name, nullptr, 0, nullptr, 0) < 0 || !handle) return std::nullopt;
    return Connection(functions, handle);
}

Connection::Connection(Connection&& other) noexcept
    : functions_(other.functions_), handle_(std::exchange(other.handle_, nullptr)) {}

Connection::~Connection() {
    if (handle_) functions_->Close(handle_);
}

std::optional<Message> Connection::next_message() {
    Recv* data = nullptr;
    DWORD size = 0;
    if (functions_->GetNextDispatch(handle_, &data, &size) < 0 || !data || size < sizeof(Recv)) return std::nullopt;
    Recv header;
    std::memcpy(&header, data, sizeof header);
    return Message{header.dwID, reinterpret_cast<const std::byte*>(data), size};
}

bool Connection::add_float64(DWORD define_id, const char* name, const char* unit) {
    return functions_->AddToDataDefinition(handle_, define_id, name, unit, datatype_float64, 0.0f, unused) >= 0;
}

bool Connection::request_user_aircraft(DWORD request_id, DWORD define_id) {
    return functions_->RequestDataOnSimObjectType(handle_, request_id, define_id, 0, simobject_type_user) >= 0;
}

}  // namespace velmorane::simconnect
