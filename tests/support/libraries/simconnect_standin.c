/* A stand-in for SimConnect's client library, built as "SimConnect.dll" on Windows and on Linux.
   It plays the simulator the test describes in its page (simconnect_standin.h): opening a
   connection fails while the simulator does not run; an open connection is acknowledged; a
   definition names variables of the page, or gets an exception when the simulator has no such
   variable in that unit; a request for the user's aircraft at every simulated frame is answered
   with one message per frame, carrying the values the test set, each step of frames signalling
   the connection's event once; when the test closes the simulator, each connection gets the quit
   message (its event signalled), after which its calls fail.

   Each connection opened with an event has a thread of its own, the simulator's side of the
   pipe: it runs the frames and signals the event. */
#include "simconnect_standin.h"

#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define EXPORT __declspec(dllexport)
#define CALL __stdcall
#else
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#define EXPORT __attribute__((visibility("default")))
#define CALL
#endif

typedef uint32_t dword; /* as SimConnect declares them; windows.h has its own */
typedef int32_t hresult;
#define S_OK_ 0
#define E_FAIL_ ((hresult)0x80004005)

enum { RECV_EXCEPTION = 1, RECV_OPEN = 2, RECV_QUIT = 3, RECV_SIMOBJECT_DATA = 8 };
enum { EXCEPTION_UNRECOGNIZED_ID = 3, EXCEPTION_NAME_UNRECOGNIZED = 7 };
enum { DATATYPE_FLOAT64 = 4, OBJECT_ID_USER = 0, PERIOD_SIM_FRAME = 3 };
#define UNUSED_ID 0xFFFFFFFFu

#define QUEUE 16
#define MESSAGE 320 /* the largest message: the open acknowledgement, 308 bytes */
#define DEFINITIONS 16
/* While the frames wait for the test: how often the thread looks at `frames`, in microseconds. */
#define IDLE_LOOK 500

struct connection {
    struct standin_page* page;
#ifdef _WIN32
    HANDLE mapping;
    HANDLE thread;
    CRITICAL_SECTION lock;
#else
    pthread_t thread;
    pthread_mutex_t lock;
#endif
    void* event; /* as given to SimConnect_Open; NULL: none, and no thread */
    int stopping;
    uint32_t generation;
    int quit_sent;
    int quit_signalled;
    /* Per definition id: its variables of the page, in order; a name the simulator lacks, -1. */
    int variables[DEFINITIONS][STANDIN_VARIABLES];
    int variable_count[DEFINITIONS];
    /* The request for every frame, once made. */
    int requested;
    dword request_id, define_id;
    uint32_t frames_seen;
    /* Queued messages; the lock guards them and the request, the caller's thread and the
       connection's thread both touching them. */
    unsigned char queue[QUEUE][MESSAGE];
    dword sizes[QUEUE];
    int head, count;
    unsigned char handed[MESSAGE]; /* the message last handed over */
};

static uint32_t load32(uint32_t* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
static void add32(uint32_t* p) { __atomic_fetch_add(p, 1, __ATOMIC_SEQ_CST); }

#ifdef _WIN32
static void lock(struct connection* c) { EnterCriticalSection(&c->lock); }
static void unlock(struct connection* c) { LeaveCriticalSection(&c->lock); }
static void sleep_us(uint32_t us) { Sleep((us + 999) / 1000); }
static void signal_event(struct connection* c) { SetEvent((HANDLE)c->event); }
static uint64_t monotonic_ns(void) {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (uint64_t)((double)count.QuadPart * 1e9 / (double)frequency.QuadPart);
}
static uint64_t thread_cpu_ns(void) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    const uint64_t k = ((uint64_t)kernel.dwHighDateTime << 32) | kernel.dwLowDateTime;
    const uint64_t u = ((uint64_t)user.dwHighDateTime << 32) | user.dwLowDateTime;
    return (k + u) * 100;
}
#else
static void lock(struct connection* c) { pthread_mutex_lock(&c->lock); }
static void unlock(struct connection* c) { pthread_mutex_unlock(&c->lock); }
static void sleep_us(uint32_t us) {
    struct timespec t = {us / 1000000, (long)(us % 1000000) * 1000};
    nanosleep(&t, NULL);
}
/* The handle is the program's eventfd (or pipe) descriptor, cast to a pointer. */
static void signal_event(struct connection* c) {
    const uint64_t one = 1;
    ssize_t written = write((int)(intptr_t)c->event, &one, sizeof one);
    (void)written;
}
static uint64_t monotonic_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}
static uint64_t thread_cpu_ns(void) {
    struct timespec t;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}
#endif

static void notify(struct connection* c) {
    if (!c->event) return;
    add32(&c->page->signals);
    signal_event(c);
}

static int alive(struct connection* c) {
    return load32(&c->page->running) && load32(&c->page->generation) == c->generation;
}

static void put32(unsigned char* at, uint32_t value) { memcpy(at, &value, 4); }

/* A message of `size` bytes whose header says `id`, queued; the caller fills in the rest. The
   caller holds the lock. */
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
    lock(c);
    unsigned char* m = queue_message(c, RECV_EXCEPTION, 24);
    if (m) put32(m + 12, exception);
    unlock(c);
    notify(c);
}

/* A numbered frame: its number in the third variable, its time noted. */
static void number_frame(struct standin_page* page) {
    const uint32_t n = __atomic_add_fetch(&page->frame_number, 1, __ATOMIC_SEQ_CST);
    __atomic_store_n(&page->frame_times_ns[n % STANDIN_FRAME_TIMES], monotonic_ns(), __ATOMIC_SEQ_CST);
    const double value = (double)n;
    uint64_t bits;
    memcpy(&bits, &value, 8);
    __atomic_store_n(&page->variables[2].value_bits, bits, __ATOMIC_SEQ_CST);
}

/* One frame's message of the request's values; the caller holds the lock. */
static int queue_frame(struct connection* c) {
    const dword define = c->define_id;
    const int count = c->variable_count[define];
    unsigned char* m = queue_message(c, RECV_SIMOBJECT_DATA, 40 + 8 * (dword)count);
    if (!m) return 0;
    put32(m + 12, c->request_id);
    put32(m + 16, 1); /* dwObjectID: the user's aircraft */
    put32(m + 20, define);
    put32(m + 28, 1); /* dwentrynumber */
    put32(m + 32, 1); /* dwoutof */
    put32(m + 36, (dword)count);
    for (int i = 0; i < count; ++i) {
        const uint64_t bits =
            __atomic_load_n(&c->page->variables[c->variables[define][i]].value_bits, __ATOMIC_SEQ_CST);
        memcpy(m + 40 + 8 * i, &bits, 8);
    }
    add32(&c->page->answers);
    return 1;
}

/* The simulator's side of one connection: the frames, and the quit message when it closes. */
static void run_frames(struct connection* c) {
    uint64_t counted = thread_cpu_ns();
    while (!__atomic_load_n(&c->stopping, __ATOMIC_SEQ_CST)) {
        const uint32_t period = load32(&c->page->frame_period_us);
        sleep_us(period ? period : IDLE_LOOK);
        int signal = 0;
        lock(c);
        uint32_t frames = 1;
        if (!period) {
            const uint32_t advanced = load32(&c->page->frames);
            frames = advanced - c->frames_seen;
            c->frames_seen = advanced;
        }
        if (!alive(c)) {
            if (load32(&c->page->quit_message) && !c->quit_signalled) signal = c->quit_signalled = 1;
        } else if (c->requested && load32(&c->page->answering)) {
            for (uint32_t i = 0; i < frames; ++i) {
                if (load32(&c->page->numbered)) number_frame(c->page);
                signal |= queue_frame(c);
            }
        }
        unlock(c);
        if (signal) notify(c);
        const uint64_t now = thread_cpu_ns();
        __atomic_fetch_add(&c->page->frames_cpu_ns, now - counted, __ATOMIC_SEQ_CST);
        counted = now;
    }
}

#ifdef _WIN32
static DWORD WINAPI frame_thread(LPVOID c) {
    run_frames(c);
    return 0;
}
#else
static void* frame_thread(void* c) {
    run_frames(c);
    return NULL;
}
#endif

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

static int start_thread(struct connection* c) {
#ifdef _WIN32
    InitializeCriticalSection(&c->lock);
    if (!c->event) return 1;
    c->thread = CreateThread(NULL, 0, frame_thread, c, 0, NULL);
    return c->thread != NULL;
#else
    pthread_mutex_init(&c->lock, NULL);
    if (!c->event) return 1;
    return pthread_create(&c->thread, NULL, frame_thread, c) == 0;
#endif
}

static void end_thread(struct connection* c) {
    __atomic_store_n(&c->stopping, 1, __ATOMIC_SEQ_CST);
#ifdef _WIN32
    if (c->event) {
        WaitForSingleObject(c->thread, INFINITE);
        CloseHandle(c->thread);
    }
    DeleteCriticalSection(&c->lock);
#else
    if (c->event) pthread_join(c->thread, NULL);
    pthread_mutex_destroy(&c->lock);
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
    if (!szName || strcmp(szName, "Request Data") != 0 || hWnd || UserEventWin32 || !hEventHandle || ConfigIndex)
        add32(&c->page->wrong_arguments);
    if (!load32(&c->page->running)) {
        unmap_page(c);
        free(c);
        return E_FAIL_;
    }
    c->generation = load32(&c->page->generation);
    c->event = hEventHandle;
    unsigned char* open = queue_message(c, RECV_OPEN, 308);
    memcpy(open + 12, "Stand-in Flight Simulator", 25);
    if (!start_thread(c)) {
        unmap_page(c);
        free(c);
        return E_FAIL_;
    }
    add32(&c->page->opened);
    *phSimConnect = c;
    notify(c);
    return S_OK_;
}

EXPORT hresult CALL SimConnect_Close(void* hSimConnect) {
    struct connection* c = hSimConnect;
    if (!c) return E_FAIL_;
    end_thread(c);
    add32(&c->page->closed);
    unmap_page(c);
    free(c);
    return S_OK_;
}

/* Once the simulator has closed: the quit message first, if it sends one; then nothing. */
static int usable(struct connection* c) { return alive(c) || (load32(&c->page->quit_message) && !c->quit_sent); }

EXPORT hresult CALL SimConnect_GetNextDispatch(void* hSimConnect, void** ppData, dword* pcbData) {
    struct connection* c = hSimConnect;
    add32(&c->page->dispatch_calls);
    hresult result = S_OK_;
    lock(c);
    if (!alive(c)) {
        if (!load32(&c->page->quit_message) || c->quit_sent) {
            result = E_FAIL_;
        } else {
            c->quit_sent = 1;
            c->count = 0;
            memset(c->handed, 0, 12);
            put32(c->handed, 12);
            put32(c->handed + 4, 4);
            put32(c->handed + 8, RECV_QUIT);
            add32(&c->page->quits);
            *ppData = c->handed;
            *pcbData = 12;
        }
    } else if (c->count == 0) {
        result = E_FAIL_; /* as the library says "no message" */
    } else {
        memcpy(c->handed, c->queue[c->head], MESSAGE);
        *pcbData = c->sizes[c->head];
        *ppData = c->handed;
        c->head = (c->head + 1) % QUEUE;
        --c->count;
        if (c->handed[8] == RECV_SIMOBJECT_DATA) add32(&c->page->data_handed);
    }
    unlock(c);
    return result;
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
    const int variable = find_variable(c->page, DatumName, UnitsName);
    lock(c);
    const int full = c->variable_count[DefineID] == STANDIN_VARIABLES;
    if (!full) c->variables[DefineID][c->variable_count[DefineID]++] = variable;
    unlock(c);
    if (full) return E_FAIL_;
    if (variable < 0) queue_exception(c, EXCEPTION_NAME_UNRECOGNIZED);
    return S_OK_;
}

EXPORT hresult CALL SimConnect_RequestDataOnSimObject(void* hSimConnect, dword RequestID, dword DefineID,
                                                      dword ObjectID, dword Period, dword Flags, dword origin,
                                                      dword interval, dword limit) {
    struct connection* c = hSimConnect;
    if (!usable(c)) return E_FAIL_;
    if (ObjectID != OBJECT_ID_USER || Period != PERIOD_SIM_FRAME || Flags || origin || interval || limit)
        add32(&c->page->wrong_arguments);
    int known = DefineID < DEFINITIONS && c->variable_count[DefineID] > 0;
    for (int i = 0; known && i < c->variable_count[DefineID]; ++i)
        if (c->variables[DefineID][i] < 0) known = 0;
    if (!known) {
        queue_exception(c, EXCEPTION_UNRECOGNIZED_ID);
        return S_OK_;
    }
    lock(c);
    c->request_id = RequestID;
    c->define_id = DefineID;
    c->frames_seen = load32(&c->page->frames);
    c->requested = 1;
    unlock(c);
    return S_OK_;
}
