#pragma once
// SimConnect, the client interface of Microsoft Flight Simulator, as far as this program uses it:
// the few types, constants and functions of its public C interface, declared here, and its client
// library "SimConnect.dll", loaded at run time from a full path with its functions resolved by name.
//
// A client connection is a pipe to the running simulator. Requests go out at once; answers come
// back as messages that the client takes one at a time (SimConnect_GetNextDispatch), which only
// says "no message" when there is none left. The client may give SimConnect_Open an event of its
// own, which the library signals when messages arrive: one signal may stand for several queued
// messages. Every message starts with the same header, and the structures are laid out packed to
// 1 byte.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/platform/calling_convention.h"
#include "core/platform/dynamic_library.h"

namespace velmorane::simconnect {

using DWORD = std::uint32_t;
using HRESULT = std::int32_t;  // negative: failed
using HANDLE = void*;

#pragma pack(push, 1)
struct Recv {
    DWORD dwSize;  // of the whole message
    DWORD dwVersion;
    DWORD dwID;  // RecvId
};
// An answer to a data request; the requested values follow it.
struct RecvSimObjectData {
    Recv header;
    DWORD dwRequestID;
    DWORD dwObjectID;
    DWORD dwDefineID;
    DWORD dwFlags;
    DWORD dwentrynumber;
    DWORD dwoutof;
    DWORD dwDefineCount;
};
// The simulator refuses a request: which exception, which request (its send id), which argument.
struct RecvException {
    Recv header;
    DWORD dwException;
    DWORD dwSendID;
    DWORD dwIndex;
};
#pragma pack(pop)
static_assert(sizeof(Recv) == 12 && sizeof(RecvSimObjectData) == 40 && sizeof(RecvException) == 24,
              "SimConnect's messages are packed");

enum RecvId : DWORD {
    recv_id_exception = 1,
    recv_id_open = 2,            // the simulator acknowledges the connection
    recv_id_quit = 3,            // the simulator is closing
    recv_id_simobject_data = 8,  // an answer to SimConnect_RequestDataOnSimObject
};

constexpr DWORD datatype_float64 = 4;
constexpr DWORD object_id_user = 0;    // the user's aircraft
constexpr DWORD period_sim_frame = 3;  // every simulated frame, rendered or not
constexpr DWORD unused = 0xFFFFFFFF;

// The client library's functions this program calls.
struct Functions {
    HRESULT(VELMORANE_STDCALL* Open)
    (HANDLE* phSimConnect, const char* szName, void* hWnd, DWORD UserEventWin32, HANDLE hEventHandle,
     DWORD ConfigIndex);
    HRESULT(VELMORANE_STDCALL* Close)(HANDLE hSimConnect);
    HRESULT(VELMORANE_STDCALL* GetNextDispatch)(HANDLE hSimConnect, Recv** ppData, DWORD* pcbData);
    HRESULT(VELMORANE_STDCALL* AddToDataDefinition)
    (HANDLE hSimConnect, DWORD DefineID, const char* DatumName, const char* UnitsName, DWORD DatumType, float fEpsilon,
     DWORD DatumID);
    HRESULT(VELMORANE_STDCALL* RequestDataOnSimObject)
    (HANDLE hSimConnect, DWORD RequestID, DWORD DefineID, DWORD ObjectID, DWORD Period, DWORD Flags, DWORD origin,
     DWORD interval, DWORD limit);
};

// The client library, loaded. Throws std::runtime_error when it lacks one of the functions.
class Library {
public:
    explicit Library(platform::DynamicLibrary library);
    const Functions& functions() const { return functions_; }

private:
    platform::DynamicLibrary library_;
    Functions functions_;
};

// A message received, as the library hands it over: valid until the connection's next call.
struct Message {
    DWORD id;
    const std::byte* data;  // from the header on
    std::size_t size;
};

// The `count` 64-bit floats of an answer to request `request_id`, copied to `out`; false for any
// other message, or one too short.
bool read_float64s(const Message& message, DWORD request_id, double* out, std::size_t count);
// The exception a message recv_id_exception carries.
std::optional<RecvException> exception_of(const Message& message);

// One client connection, closed on destruction. Used by one thread at a time.
class Connection {
public:
    // SimConnect_Open with the client name `name`, no window, the event `event` (a native handle of
    // platform::WakeUpEvent), configuration 0. None when the library refuses: the simulator does
    // not run. The connection is of use once the simulator has acknowledged it (a message
    // recv_id_open).
    static std::optional<Connection> open(const Functions& functions, const char* name, HANDLE event);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // The next message received; none when there is none.
    std::optional<Message> next_message();
    // Definition `define_id` gets the simulation variable `name` in `unit`, as a 64-bit float.
    // False when the library refuses.
    bool add_float64(DWORD define_id, const char* name, const char* unit);
    // Asks for definition `define_id` of the user's aircraft at the end of every simulated frame,
    // as request `request_id`, every frame's values sent whether they changed or not. False when
    // the library refuses.
    bool request_every_frame(DWORD request_id, DWORD define_id);

private:
    Connection(const Functions& functions, HANDLE handle) : functions_(&functions), handle_(handle) {}

    const Functions* functions_;
    HANDLE handle_;
};

}  // namespace velmorane::simconnect
