/* A stand-in for SimConnect's client library, built as "SimConnect.dll" on Windows and on Linux.
   It plays the simulator the test describes in its page (simconnect_standin.h): opening a
   connection fails while the simulator does not run; an open connection is acknowledged; a data
   request on the user's aircraft is answered at once with the value the test set, or with an
   exception when the simulator has no such variable in that unit; when the test closes the
   simulator, each connection gets the quit message, after which its calls fail. */
#include "simconnect_standin.h"

#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define EXPORT __declspec(dllexport)
#define CALL __stdcall
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#define EXPORT __attribute__((visibility("default")))
#define CALL
#endif

typedef uint32_t dword; /* as SimConnect declares them; windows.h has its own */
typedef int32_t hresult;
#define S_OK_ 0
#define E_FAIL_ ((hresult)0x80004005)

enum { RECV_EXCEPTION = 1, RECV_OPEN = 2, RECV_QUIT = 3, RECV_SIMOBJECT_DATA_BYTYPE = 9 };
enum { EXCEPTION_UNRECOGNIZED_ID = 3, EXCEPTION_NAME_UNRECOGNIZED = 7 };
enum { DATATYPE_FLOAT64 = 4, SIMOBJECT_TYPE_USER = 0 };
#define UNUSED_ID 0xFFFFFFFFu

#define QUEUE 16
#define MESSAGE 320 /* the largest message: the open acknowledgement, 308 bytes */
#define DEFINITIONS 16

struct connection {
    struct standin_page* page;
#ifdef _WIN32
    HANDLE mapping;
#endif
    uint32_t generation;
    int quit_sent;
    int variable_of[DEFINITIONS]; /* per definition id: the page's variable, -1 unknown, -2 none */
    unsigned char queue[QUEUE][MESSAGE];
    dword sizes[QUEUE];
    int head, count;
    unsigned char handed[MESSAGE]; /* the message last handed over */
};

static uint32_t load32(uint32_t* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
static void add32(uint32_t* p) { __atomic_fetch_add(p, 1, __ATOMIC_SEQ_CST); }

static int alive(struct connection* c) {
    return load32(&c->page->running) && load32(&c->page->generation) == c->generation;
}

static void put32(unsigned char* at, uint32_t value) { memcpy(at, &value, 4); }

/* A message of `size` bytes whose header says `id`, queued; the caller fills in the rest. */
static unsigned char* queue_message(struct connection* c, dword id, dword size) {
    if (c->count == QUEUE || size > MESSAGE) return NULL;
    const int slot = (c->head + c->count++) % QUEUE;
    unsigned char* m = c->queue[slot];
    memset(m, 0, MESSAGE);
    c->sizes[slot] = size;
    put32(m, size);
    put32(m + 4, 4); /* dwVersion */
    put32(m + 8, id);
    return m;
}

static void queue_exception(struct connection* c, dword exception) {
    unsigned char* m = queue_message(c, RECV_EXCEPTION, 24);
    if (m) put32(m + 12, exception);
}

static struct standin_page* map_page(struct connection* c) {
    (void)c; /* Windows keeps its mapping handle there */
#ifdef _WIN32
    char name[256];
    const dword length = GetEnvironmentVariableA(STANDIN_ENVIRONMENT, name, sizeof name);
    if (length == 0 || length >= sizeof name) return NULL;
    c->mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (!c->mapping) return NULL;
    void* view = MapViewOfFile(c->mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(struct standin_page));
    if (!view) CloseHandle(c->mapping);
    return (struct standin_page*)view;
#else
    const char* name = getenv(STANDIN_ENVIRONMENT);
    if (!name || strlen(name) > 250) return NULL;
    char object[256] = "/";
    strcat(object, name);
    const int fd = shm_open(object, O_RDWR, 0);
    if (fd < 0) return NULL;
    void* view = mmap(NULL, sizeof(struct standin_page), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return view == MAP_FAILED ? NULL : (struct standin_page*)view;
#endif
}

static void unmap_page(struct connection* c) {
#ifdef _WIN32
    UnmapViewOfFile(c->page);
    CloseHandle(c->mapping);
#else
    munmap(c->page, sizeof(struct standin_page));
#endif
}

EXPORT hresult CALL SimConnect_Open(void** phSimConnect, const char* szName, void* hWnd, dword UserEventWin32,
                                    void* hEventHandle, dword ConfigIndex) {
    struct connection* c = calloc(1, sizeof *c);
    if (!c) return E_FAIL_;
    c->page = map_page(c);
    if (!c->page) {
        free(c);
        return E_FAIL_;
    }
    add32(&c->page->open_calls);
    if (!szName || strcmp(szName, "Request Data") != 0 || hWnd || UserEventWin32 || hEventHandle || ConfigIndex)
        add32(&c->page->wrong_arguments);
    if (!load32(&c->page->running)) {
        unmap_page(c);
        free(c);
        return E_FAIL_;
    }
    c->generation = load32(&c->page->generation);
    for (int i = 0; i < DEFINITIONS; ++i) c->variable_of[i] = -2;
    unsigned char* open = queue_message(c, RECV_OPEN, 308);
    memcpy(open + 12, "Stand-in Flight Simulator", 25);
    add32(&c->page->opened);
    *phSimConnect = c;
    return S_OK_;
}

EXPORT hresult CALL SimConnect_Close(void* hSimConnect) {
    struct connection* c = hSimConnect;
    if (!c) return E_FAIL_;
    add32(&c->page->closed);
    unmap_page(c);
    free(c);
    return S_OK_;
}

/* Once the simulator has closed: the quit message first, if it sends one; then nothing. */
static int usable(struct connection* c) { return alive(c) || (load32(&c->page->quit_message) && !c->quit_sent); }

EXPORT hresult CALL SimConnect_GetNextDispatch(void* hSimConnect, void** ppData, dword* pcbData) {
    struct connection* c = hSimConnect;
    if (!alive(c)) {
        if (!load32(&c->page->quit_message) || c->quit_sent) return E_FAIL_;
        c->quit_sent = 1;
        c->count = 0;
        memset(c->handed, 0, 12);
        put32(c->handed, 12);
        put32(c->handed + 4, 4);
        put32(c->handed + 8, RECV_QUIT);
        add32(&c->page->quits);
        *ppData = c->handed;
        *pcbData = 12;
        return S_OK_;
    }
    if (c->count == 0) return E_FAIL_; /* as the library says "no message" */
    memcpy(c->handed, c->queue[c->head], MESSAGE);
    *pcbData = c->sizes[c->head];
    *ppData = c->handed;
    c->head = (c->head + 1) % QUEUE;
    --c->count;
    return S_OK_;
}

static int find_variable(struct standin_page* page, const char* name, const char* unit) {
    for (int i = 0; i < STANDIN_VARIABLES; ++i) {
        const struct standin_variable* v = &page->variables[i];
        if (v->name[0] && strcmp(v->name, name) == 0 && strcmp(v->unit, unit) == 0) return i;
    }
    return -1;
}

EXPORT hresult CALL SimConnect_AddToDataDefinition(void* hSimConnect, dword DefineID, const char* DatumName,
                                                   const char* UnitsName, dword DatumType, float fEpsilon,
                                                   dword DatumID) {
    struct connection* c = hSimConnect;
    if (!usable(c)) return E_FAIL_;
    if (DefineID >= DEFINITIONS || !DatumName || !UnitsName) return E_FAIL_;
    if (DatumType != DATATYPE_FLOAT64 || fEpsilon != 0.0f || DatumID != UNUSED_ID) add32(&c->page->wrong_arguments);
    c->variable_of[DefineID] = find_variable(c->page, DatumName, UnitsName);
    if (c->variable_of[DefineID] < 0) queue_exception(c, EXCEPTION_NAME_UNRECOGNIZED);
    return S_OK_;
}

EXPORT hresult CALL SimConnect_RequestDataOnSimObjectType(void* hSimConnect, dword RequestID, dword DefineID,
                                                          dword dwRadiusMeters, dword type) {
    struct connection* c = hSimConnect;
    if (!usable(c)) return E_FAIL_;
    if (dwRadiusMeters != 0 || type != SIMOBJECT_TYPE_USER) add32(&c->page->wrong_arguments);
    if (!alive(c) || !load32(&c->page->answering)) return S_OK_;
    const int variable = DefineID < DEFINITIONS ? c->variable_of[DefineID] : -2;
    if (variable < 0) {
        queue_exception(c, EXCEPTION_UNRECOGNIZED_ID);
        return S_OK_;
    }
    unsigned char* m = queue_message(c, RECV_SIMOBJECT_DATA_BYTYPE, 48);
    if (!m) return S_OK_;
    put32(m + 12, RequestID);
    put32(m + 16, 1); /* dwObjectID: the user's aircraft */
    put32(m + 20, DefineID);
    put32(m + 28, 1); /* dwentrynumber */
    put32(m + 32, 1); /* dwoutof */
    put32(m + 36, 1); /* dwDefineCount */
    const uint64_t bits = __atomic_load_n(&c->page->variables[variable].value_bits, __ATOMIC_SEQ_CST);
    memcpy(m + 40, &bits, 8);
    add32(&c->page->answers);
    return S_OK_;
}
