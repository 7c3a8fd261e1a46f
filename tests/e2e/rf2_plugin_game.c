/* A stand-in rFactor 2 for our plug-in (Windows, run under Wine by the tests): it loads the DLL
 * as the game does and calls it only through the slots of its virtual table
 * (support/rf2_plugin_host.h), then reads the three buffers back at the offsets the published
 * layout gives them, written down here again, apart from the plug-in's source.
 *
 *   rf2_plugin_game check PLUGIN.dll
 *       The plug-in's life, from its custom variables to DestroyPluginObject, with three cars
 *       handed over in another order than the scoring order; every buffer checked byte for
 *       byte. Exit code 0 when everything is as published, 1 otherwise (each fault on standard
 *       error), 2 when the DLL cannot be loaded.
 *   rf2_plugin_game run PLUGIN.dll
 *       A session in real time until Ctrl+C: scoring five times a second, the three cars' telemetry
 *       every 10 ms. The player is the first car of the scoring, handed over last: the first entry
 *       of the telemetry buffer is another car. Writes "ready" once the first frame is out. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "support/rf2_plugin_host.h"

/* --- The published buffers ----------------------------------------------------------------- */

#define TELEMETRY_NAME "$rFactor2SMMP_Telemetry$"
#define SCORING_NAME "$rFactor2SMMP_Scoring$"
#define EXTENDED_NAME "$rFactor2SMMP_Extended$"

enum {
    TELEMETRY_SIZE = 241680,
    SCORING_SIZE = 75312,
    EXTENDED_SIZE = 10152,
    /* every buffer */
    UPDATE_BEGIN = 0,
    UPDATE_END = 4,
    BYTES_UPDATED_HINT = 8,
    /* rF2Telemetry */
    TELEMETRY_NUM_VEHICLES = 12,
    TELEMETRY_VEHICLES = 16,
    /* rF2Scoring */
    SCORING_INFO = 12,
    SCORING_VEHICLES = 560,
    /* rF2Extended */
    EXTENDED_VERSION = 8,
    EXTENDED_IS_64BIT = 20,
    EXTENDED_PHYSICS = 24,
    EXTENDED_IN_REALTIME = 8256,
    EXTENDED_MULTIMEDIA_THREAD = 8257,
    EXTENDED_SIMULATION_THREAD = 8258,
    EXTENDED_SESSION_STARTED = 8259,
    EXTENDED_TICKS_STARTED = 8260,
    EXTENDED_TICKS_ENDED = 8268,
    EXTENDED_SCR_PLUGIN_ENABLED = 9720,
    EXTENDED_SCR_PLUGIN_DOUBLE_FILE_TYPE = 9724,
    EXTENDED_UNSUBSCRIBED_BUFFERS = 10144,
    EXTENDED_CONTROL_INPUTS = 10148
};

/* Rules, multi-session rules, force feedback, graphics, pit info, weather: the buffers of the
 * published plug-in that ours does not publish. */
#define LEFT_OUT_BUFFERS (4 | 8 | 16 | 32 | 64 | 128)

static int32_t get_i32(const unsigned char* p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}
static uint32_t get_u32(const unsigned char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
static uint64_t get_u64(const unsigned char* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}
static double get_f64(const unsigned char* p) {
    double v;
    memcpy(&v, p, 8);
    return v;
}
static void put_i32(unsigned char* p, int32_t v) { memcpy(p, &v, 4); }
static void put_f64(unsigned char* p, double v) { memcpy(p, &v, 8); }

/* A buffer as a reader sees it: opened by its name, never created. */
typedef struct Buffer {
    HANDLE mapping;
    const unsigned char* view;
} Buffer;

static int open_buffer(Buffer* buffer, const char* name, size_t size) {
    buffer->view = NULL;
    buffer->mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
    if (!buffer->mapping) return 0;
    buffer->view = (const unsigned char*)MapViewOfFile(buffer->mapping, FILE_MAP_READ, 0, 0, size);
    return buffer->view != NULL;
}

static void close_buffer(Buffer* buffer) {
    if (buffer->view) UnmapViewOfFile(buffer->view);
    if (buffer->mapping) CloseHandle(buffer->mapping);
    buffer->view = NULL;
    buffer->mapping = NULL;
}

static int buffer_exists(const char* name) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
    if (mapping) CloseHandle(mapping);
    return mapping != NULL;
}

/* --- The game's side ------------------------------------------------------------------------- */

enum { CARS = 3 };

/* Three cars: their slot ids in the scoring order, the player first. */
static const int32_t scoring_ids[CARS] = {12, 5, 9};
/* The order the game hands their telemetry over. */
static const int arrival[CARS] = {1, 2, 0};
/* Each car's heading, its speed and its acceleration. */
static const double yaws[CARS] = {0.5, -1.0, 2.0};
static const double speeds[CARS] = {-30.0, -12.5, -45.0};
static const double accelerations[CARS][3] = {{0.75, -9.5, 3.25}, {1.5, -9.0, -2.0}, {-0.5, -9.75, 6.0}};

typedef struct Game {
    unsigned char scoring[RF2_SCORING_INFO_SIZE];
    unsigned char vehicles[CARS][RF2_VEHICLE_SCORING_SIZE];
    unsigned char telemetry[CARS][RF2_TELEM_INFO_SIZE];
} Game;

static void fill_pattern(unsigned char* bytes, size_t size, unsigned seed) {
    for (size_t i = 0; i < size; ++i) bytes[i] = (unsigned char)(seed * 31 + i * 7);
}

/* The scoring of `cars` cars, the player's flagged, as the game fills it; its pointer to the
 * array of cars is the game's own address. */
static void make_scoring(Game* game, int cars, unsigned char phase) {
    fill_pattern(game->scoring, sizeof game->scoring, 1);
    put_i32(game->scoring + RF2_SCORING_NUM_VEHICLES, cars);
    game->scoring[RF2_SCORING_GAME_PHASE] = phase;
    const unsigned char* array = &game->vehicles[0][0];
    memcpy(game->scoring + RF2_SCORING_VEHICLE, &array, sizeof array);
    for (int i = 0; i < CARS; ++i) {
        fill_pattern(game->vehicles[i], RF2_VEHICLE_SCORING_SIZE, 10 + i);
        put_i32(game->vehicles[i] + RF2_VEHICLE_ID, scoring_ids[i]);
        game->vehicles[i][RF2_VEHICLE_IS_PLAYER] = i == 0;
        game->vehicles[i][RF2_VEHICLE_CONTROL] = i == 0 ? 0 : 1; /* the local player, the AI */
    }
}

/* Car `i` (scoring order) at `time`: level, heading yaws[i]. */
static void make_telemetry(Game* game, int i, double time) {
    unsigned char* t = game->telemetry[i];
    fill_pattern(t, RF2_TELEM_INFO_SIZE, 20 + i);
    put_i32(t + RF2_TELEM_ID, scoring_ids[i]);
    put_f64(t + RF2_TELEM_ELAPSED_TIME, time);
    const double v[3] = {0, 0, speeds[i]};
    const double ori[9] = {cos(yaws[i]), 0, -sin(yaws[i]), 0, 1, 0, sin(yaws[i]), 0, cos(yaws[i])};
    for (int k = 0; k < 3; ++k) {
        put_f64(t + RF2_TELEM_LOCAL_VEL + 8 * k, v[k]);
        put_f64(t + RF2_TELEM_LOCAL_ACCEL + 8 * k, accelerations[i][k]);
    }
    for (int k = 0; k < 9; ++k) put_f64(t + RF2_TELEM_ORI + 8 * k, ori[k]);
}

/* --- check ----------------------------------------------------------------------------------- */

static int checks, failures;

#define CHECK(condition, ...)                                                    \
    do {                                                                         \
        ++checks;                                                                \
        if (!(condition)) {                                                      \
            ++failures;                                                          \
            fprintf(stderr, "rf2_plugin_game.c:%d: %s: ", __LINE__, #condition); \
            fprintf(stderr, __VA_ARGS__);                                        \
            fputc('\n', stderr);                                                 \
        }                                                                        \
    } while (0)

static int counters_equal(const Buffer* b) { return get_u32(b->view + UPDATE_BEGIN) == get_u32(b->view + UPDATE_END); }

static int all_zero(const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (bytes[i]) return 0;
    return 1;
}

static void check_telemetry_frame(const Buffer* telemetry, const Game* game, const int* cars, int count,
                                  const char* what) {
    CHECK(counters_equal(telemetry), "%s: the frame is whole", what);
    CHECK(get_i32(telemetry->view + TELEMETRY_NUM_VEHICLES) == count, "%s: %d cars", what,
          (int)get_i32(telemetry->view + TELEMETRY_NUM_VEHICLES));
    CHECK(get_i32(telemetry->view + BYTES_UPDATED_HINT) == 8 + RF2_TELEM_INFO_SIZE * count, "%s: hint %d", what,
          (int)get_i32(telemetry->view + BYTES_UPDATED_HINT));
    for (int k = 0; k < count; ++k) {
        const unsigned char* entry = telemetry->view + TELEMETRY_VEHICLES + RF2_TELEM_INFO_SIZE * k;
        const int car = cars[k];
        CHECK(memcmp(entry, game->telemetry[car], RF2_TELEM_INFO_SIZE) == 0, "%s: entry %d holds car %d", what, k, car);
        CHECK(get_i32(entry + RF2_TELEM_ID) == scoring_ids[car], "%s: mID of entry %d", what, k);
        CHECK(get_f64(entry + RF2_TELEM_LOCAL_VEL + 16) == speeds[car], "%s: mLocalVel.z of entry %d", what, k);
        CHECK(get_f64(entry + RF2_TELEM_LOCAL_ACCEL) == accelerations[car][0], "%s: mLocalAccel.x of entry %d", what,
              k);
        CHECK(get_f64(entry + RF2_TELEM_ORI + 48) == sin(yaws[car]), "%s: mOri[2].x of entry %d", what, k);
    }
}

static void check_scoring(const Buffer* scoring, const Game* game, int cars, unsigned char phase, const char* what) {
    CHECK(counters_equal(scoring), "%s: whole", what);
    CHECK(get_i32(scoring->view + BYTES_UPDATED_HINT) == 552 + RF2_VEHICLE_SCORING_SIZE * cars, "%s: hint %d", what,
          (int)get_i32(scoring->view + BYTES_UPDATED_HINT));
    CHECK(memcmp(scoring->view + SCORING_INFO, game->scoring, RF2_SCORING_INFO_SIZE) == 0,
          "%s: the scoring info, byte for byte", what);
    CHECK(scoring->view[120] == phase, "%s: mGamePhase %d", what, scoring->view[120]);
    CHECK(get_i32(scoring->view + 116) == cars, "%s: mNumVehicles", what);
    for (int j = 0; j < CARS; ++j) {
        const unsigned char* entry = scoring->view + SCORING_VEHICLES + RF2_VEHICLE_SCORING_SIZE * j;
        if (j < cars) {
            CHECK(memcmp(entry, game->vehicles[j], RF2_VEHICLE_SCORING_SIZE) == 0, "%s: car %d, byte for byte", what,
                  j);
            CHECK(get_i32(entry) == scoring_ids[j], "%s: mID of car %d", what, j);
            CHECK(entry[196] == (j == 0), "%s: mIsPlayer of car %d", what, j);
        } else {
            CHECK(all_zero(entry, RF2_VEHICLE_SCORING_SIZE), "%s: no car left at %d", what, j);
        }
    }
}

static void check_the_table_of(void* object) {
    /* The questions answer as the plug-in's design says; the calls that it leaves alone return. */
    CHECK(rf2_ask(object, RF2_WANTS_SCORING_UPDATES) == 1, "scoring wanted");
    CHECK(((Rf2WantsTelemetry)rf2_slot(object, RF2_WANTS_TELEMETRY_UPDATES))(rf2_self(object)) == 2,
          "every car's telemetry wanted");
    const int unwanted[] = {RF2_WANTS_GRAPHICS_UPDATES,   RF2_HAS_HARDWARE_INPUTS,
                            RF2_WANTS_WEATHER_ACCESS,     RF2_WANTS_MULTI_SESSION_RULES_ACCESS,
                            RF2_WANTS_TRACK_RULES_ACCESS, RF2_WANTS_PIT_MENU_ACCESS};
    for (size_t i = 0; i < sizeof unwanted / sizeof unwanted[0]; ++i)
        CHECK(rf2_ask(object, unwanted[i]) == 0, "slot %d answers no", unwanted[i]);
    unsigned char anything[4096] = {0};
    double value = 0.25;
    const int handed[] = {RF2_UPDATE_GRAPHICS,
                          RF2_UPDATE_GRAPHICS_V02,
                          RF2_SET_ENVIRONMENT,
                          RF2_INIT_SCREEN,
                          RF2_UNINIT_SCREEN,
                          RF2_DEACTIVATE_SCREEN,
                          RF2_REACTIVATE_SCREEN,
                          RF2_RENDER_SCREEN_BEFORE_OVERLAYS,
                          RF2_RENDER_SCREEN_AFTER_OVERLAYS,
                          RF2_PRE_RESET,
                          RF2_POST_RESET,
                          RF2_ACCESS_CUSTOM_VARIABLE};
    for (size_t i = 0; i < sizeof handed / sizeof handed[0]; ++i) rf2_hand(object, handed[i], anything);
    const int refused[] = {RF2_REQUEST_COMMENTARY,         RF2_WANTS_TO_DISPLAY_MESSAGE, RF2_INIT_CUSTOM_CONTROL,
                           RF2_ACCESS_MULTI_SESSION_RULES, RF2_ACCESS_TRACK_RULES,       RF2_ACCESS_PIT_MENU};
    for (size_t i = 0; i < sizeof refused / sizeof refused[0]; ++i)
        CHECK(((Rf2BoolData)rf2_slot(object, refused[i]))(rf2_self(object), anything) == 0, "slot %d refuses",
              refused[i]);
    CHECK(((Rf2BoolData)rf2_slot(object, RF2_WANTS_TO_VIEW_VEHICLE))(rf2_self(object), anything) == 0,
          "no camera wanted");
    CHECK(((Rf2AccessWeather)rf2_slot(object, RF2_ACCESS_WEATHER))(rf2_self(object), 10.0, anything) == 0,
          "the weather left alone");
    CHECK(((Rf2CheckHwControl)rf2_slot(object, RF2_CHECK_HW_CONTROL))(rf2_self(object), "Throttle", &value) == 0,
          "no control taken");
    CHECK(((Rf2BoolDouble)rf2_slot(object, RF2_FORCE_FEEDBACK))(rf2_self(object), &value) == 0 && value == 0.25,
          "the force feedback left alone");
    ((Rf2Double)rf2_slot(object, RF2_UPDATE_HARDWARE))(rf2_self(object), 0.0025);
    rf2_call(object, RF2_ENABLE_HARDWARE);
    rf2_call(object, RF2_DISABLE_HARDWARE);
    rf2_call(object, RF2_LOAD);
    rf2_call(object, RF2_UNLOAD);
    ((void (*)(void*, const char*))rf2_slot(object, RF2_ERROR))(rf2_self(object), "an error of the game");
}

static void check_custom_variables(void* object) {
    Rf2CustomVariable variable;
    memset(&variable, 0xAB, sizeof variable);
    Rf2GetCustomVariable get = (Rf2GetCustomVariable)rf2_slot(object, RF2_GET_CUSTOM_VARIABLE);
    CHECK(get(rf2_self(object), 0, &variable) == 1, "a variable at index 0");
    CHECK(strcmp(variable.mCaption, " Enabled") == 0, "\" Enabled\" first, with its blank: \"%.20s\"",
          variable.mCaption);
    CHECK(variable.mNumSettings == 2 && variable.mCurrentSetting == 1, "two settings, on by default");
    Rf2CustomSetting setting;
    Rf2GetCustomVariableSetting name = (Rf2GetCustomVariableSetting)rf2_slot(object, RF2_GET_CUSTOM_VARIABLE_SETTING);
    name(rf2_self(object), &variable, 0, &setting);
    CHECK(strcmp(setting.mName, "False") == 0, "setting 0: \"%.20s\"", setting.mName);
    name(rf2_self(object), &variable, 1, &setting);
    CHECK(strcmp(setting.mName, "True") == 0, "setting 1: \"%.20s\"", setting.mName);
    CHECK(get(rf2_self(object), 1, &variable) == 0, "no other variable");
    /* The game then gives the user's choice back. */
    variable.mCurrentSetting = 1;
    memcpy(variable.mCaption, " Enabled", 9);
    ((Rf2Data)rf2_slot(object, RF2_ACCESS_CUSTOM_VARIABLE))(rf2_self(object), &variable);
}

static int check(const wchar_t* path) {
    Rf2Plugin plugin;
    if (!rf2_load(&plugin, path)) {
        fprintf(stderr, "rf2_plugin_game: cannot load the plug-in or find its five exports\n");
        return 2;
    }
    CHECK(plugin.GetPluginName()[0] != 0, "a name");
    CHECK(plugin.GetPluginType() == 3, "an internals plug-in");
    CHECK(plugin.GetPluginVersion() == 7, "version 7 of the interface");

    CHECK(!buffer_exists(TELEMETRY_NAME) && !buffer_exists(EXTENDED_NAME), "no buffer before the game starts");
    void* object = plugin.CreatePluginObject();
    CHECK(object != NULL, "an object");
    if (!object) return 1;
    check_custom_variables(object);
    CHECK(!buffer_exists(TELEMETRY_NAME), "no buffer before Startup");

    rf2_call_long(object, RF2_STARTUP, 1125000);
    Buffer telemetry, scoring, extended;
    CHECK(open_buffer(&telemetry, TELEMETRY_NAME, TELEMETRY_SIZE), "the telemetry buffer, 241,680 bytes");
    CHECK(open_buffer(&scoring, SCORING_NAME, SCORING_SIZE), "the scoring buffer, 75,312 bytes");
    CHECK(open_buffer(&extended, EXTENDED_NAME, EXTENDED_SIZE), "the extended buffer, 10,152 bytes");
    if (!telemetry.view || !scoring.view || !extended.view) return 1;
    const unsigned char* x = extended.view;
    CHECK(memcmp(x + EXTENDED_VERSION, "3.7.15.1\0", 9) == 0, "the version text: \"%.12s\"", (const char*)x + 8);
    CHECK(x[EXTENDED_IS_64BIT] == 1, "the 64-bit flag");
    CHECK(get_i32(x + EXTENDED_UNSUBSCRIBED_BUFFERS) == LEFT_OUT_BUFFERS, "the buffers left out: %d",
          (int)get_i32(x + EXTENDED_UNSUBSCRIBED_BUFFERS));
    /* mSCRPluginEnabled is one byte (then padding): 0, not enabled; the file type unknown. */
    CHECK(all_zero(x + EXTENDED_SCR_PLUGIN_ENABLED, 4) && get_i32(x + EXTENDED_SCR_PLUGIN_DOUBLE_FILE_TYPE) == -1,
          "the SCR plug-in not enabled, its file type unknown: byte %u", (unsigned)x[EXTENDED_SCR_PLUGIN_ENABLED]);
    CHECK(all_zero(x + EXTENDED_CONTROL_INPUTS, 4), "no control input enabled");
    CHECK(!x[EXTENDED_IN_REALTIME] && !x[EXTENDED_SESSION_STARTED], "no session yet");
    CHECK(counters_equal(&extended) && get_u32(x) > 0, "the extended buffer published whole");
    CHECK(counters_equal(&telemetry) && counters_equal(&scoring), "the other buffers whole");
    CHECK(all_zero(telemetry.view + 8, TELEMETRY_SIZE - 8) && all_zero(scoring.view + 8, SCORING_SIZE - 8),
          "the other buffers empty");

    check_the_table_of(object);
    rf2_call_long(object, RF2_THREAD_STARTED, 0);
    rf2_call_long(object, RF2_THREAD_STARTED, 1);
    CHECK(x[EXTENDED_MULTIMEDIA_THREAD] == 1 && x[EXTENDED_SIMULATION_THREAD] == 1, "both threads started");
    unsigned char physics[RF2_PHYSICS_OPTIONS_SIZE];
    fill_pattern(physics, sizeof physics, 3);
    rf2_hand(object, RF2_SET_PHYSICS_OPTIONS, physics);
    CHECK(memcmp(x + EXTENDED_PHYSICS, physics, sizeof physics) == 0, "the physics options");

    rf2_call(object, RF2_START_SESSION);
    CHECK(x[EXTENDED_SESSION_STARTED] == 1 && get_u64(x + EXTENDED_TICKS_STARTED) > 0, "the session started");
    rf2_call(object, RF2_ENTER_REALTIME);
    CHECK(x[EXTENDED_IN_REALTIME] == 1, "in real time");

    static Game game;
    make_scoring(&game, CARS, 5);
    rf2_hand(object, RF2_UPDATE_SCORING, game.scoring);
    check_scoring(&scoring, &game, CARS, 5, "scoring");

    /* One frame: the three cars in their order of arrival. */
    for (int i = 0; i < CARS; ++i) make_telemetry(&game, i, 10.0);
    for (int k = 0; k < CARS; ++k) {
        rf2_hand(object, RF2_UPDATE_TELEMETRY, game.telemetry[arrival[k]]);
        if (k < CARS - 1)
            CHECK(get_u32(telemetry.view + UPDATE_BEGIN) == get_u32(telemetry.view + UPDATE_END) + 1,
                  "a frame being written after car %d", k);
    }
    check_telemetry_frame(&telemetry, &game, arrival, CARS, "first frame");

    /* Two cars at the next step, then the first of them again: a frame of two. */
    for (int i = 0; i < CARS; ++i) make_telemetry(&game, i, 10.02);
    rf2_hand(object, RF2_UPDATE_TELEMETRY, game.telemetry[arrival[0]]);
    rf2_hand(object, RF2_UPDATE_TELEMETRY, game.telemetry[arrival[1]]);
    const Game two_cars = game;
    make_telemetry(&game, arrival[0], 10.04);
    rf2_hand(object, RF2_UPDATE_TELEMETRY, game.telemetry[arrival[0]]);
    CHECK(get_i32(telemetry.view + TELEMETRY_NUM_VEHICLES) == 2, "a car seen again ends the frame");
    CHECK(memcmp(telemetry.view + TELEMETRY_VEHICLES + RF2_TELEM_INFO_SIZE, two_cars.telemetry[arrival[1]],
                 RF2_TELEM_INFO_SIZE) == 0,
          "the second car of that frame");
    CHECK(get_u32(telemetry.view + UPDATE_BEGIN) == get_u32(telemetry.view + UPDATE_END) + 1, "the next frame begun");
    /* Leaving the driving screen ends it. */
    rf2_call(object, RF2_EXIT_REALTIME);
    CHECK(x[EXTENDED_IN_REALTIME] == 0, "out of real time");
    const int last[1] = {arrival[0]};
    check_telemetry_frame(&telemetry, &game, last, 1, "the frame ended by ExitRealtime");

    /* A pause's heartbeat, with a car gone. */
    make_scoring(&game, CARS - 1, 9);
    rf2_hand(object, RF2_UPDATE_SCORING, game.scoring);
    check_scoring(&scoring, &game, CARS - 1, 9, "heartbeat");

    rf2_call(object, RF2_END_SESSION);
    CHECK(x[EXTENDED_SESSION_STARTED] == 0 && get_u64(x + EXTENDED_TICKS_ENDED) >= get_u64(x + EXTENDED_TICKS_STARTED),
          "the session ended");
    rf2_call(object, RF2_START_SESSION);
    CHECK(all_zero(telemetry.view + 8, TELEMETRY_SIZE - 8) && all_zero(scoring.view + 8, SCORING_SIZE - 8),
          "a new session starts from empty buffers");
    CHECK(counters_equal(&telemetry) && counters_equal(&scoring), "cleared as whole updates");

    rf2_call_long(object, RF2_THREAD_STOPPING, 1);
    CHECK(x[EXTENDED_SIMULATION_THREAD] == 0, "the simulation thread stopping");
    rf2_call(object, RF2_SHUTDOWN);
    CHECK(all_zero(x + 8, EXTENDED_SIZE - 8), "the extended buffer zeroed at shutdown, version text included");
    CHECK(all_zero(telemetry.view + 8, TELEMETRY_SIZE - 8) && all_zero(scoring.view + 8, SCORING_SIZE - 8),
          "the other buffers zeroed at shutdown");
    CHECK(counters_equal(&telemetry) && counters_equal(&scoring) && counters_equal(&extended), "zeroed as updates");
    plugin.DestroyPluginObject(object);
    close_buffer(&telemetry);
    close_buffer(&scoring);
    close_buffer(&extended);
    CHECK(!buffer_exists(TELEMETRY_NAME) && !buffer_exists(SCORING_NAME) && !buffer_exists(EXTENDED_NAME),
          "no buffer left once the plug-in has gone");

    /* A buffer's name held by another kind of object: the plug-in stays idle, and the game runs. */
    HANDLE squatter = CreateEventA(NULL, TRUE, FALSE, SCORING_NAME);
    object = plugin.CreatePluginObject();
    rf2_call_long(object, RF2_STARTUP, 1125000);
    CHECK(!buffer_exists(TELEMETRY_NAME) && !buffer_exists(EXTENDED_NAME), "idle: no buffer made");
    rf2_call(object, RF2_START_SESSION);
    rf2_call(object, RF2_ENTER_REALTIME);
    rf2_hand(object, RF2_UPDATE_SCORING, game.scoring);
    rf2_hand(object, RF2_UPDATE_TELEMETRY, game.telemetry[0]);
    rf2_call(object, RF2_SHUTDOWN);
    plugin.DestroyPluginObject(object);
    CloseHandle(squatter);

    /* The game may destroy the object through slot 0, as its compiler's own objects. */
    object = plugin.CreatePluginObject();
    rf2_call_long(object, RF2_STARTUP, 1125000);
    CHECK(buffer_exists(EXTENDED_NAME), "a second life");
    void* self = rf2_self(object);
    CHECK(((Rf2DeletingDestructor)rf2_slot(object, RF2_DELETING_DESTRUCTOR))(self, 1) == self, "deleted by slot 0");
    CHECK(!buffer_exists(EXTENDED_NAME), "its buffers gone with it");

    CHECK(FreeLibrary(plugin.module), "unloaded");
    printf("%d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}

/* --- run --------------------------------------------------------------------------------------- */

static volatile LONG ending;

static BOOL WINAPI on_ctrl(DWORD event) {
    (void)event;
    InterlockedExchange(&ending, 1);
    return TRUE;
}

static int run(const wchar_t* path) {
    Rf2Plugin plugin;
    if (!rf2_load(&plugin, path)) {
        fprintf(stderr, "rf2_plugin_game: cannot load the plug-in or find its five exports\n");
        return 2;
    }
    SetConsoleCtrlHandler(on_ctrl, TRUE);
    void* object = plugin.CreatePluginObject();
    rf2_call_long(object, RF2_STARTUP, 1125000);
    rf2_call(object, RF2_START_SESSION);
    rf2_call(object, RF2_ENTER_REALTIME);
    static Game game;
    make_scoring(&game, CARS, 5);
    double time = 0;
    for (int step = 0; !ending; ++step, time += 0.01) {
        if (step % 20 == 0) rf2_hand(object, RF2_UPDATE_SCORING, game.scoring);
        for (int k = 0; k < CARS; ++k) {
            make_telemetry(&game, arrival[k], time);
            rf2_hand(object, RF2_UPDATE_TELEMETRY, game.telemetry[arrival[k]]);
        }
        if (step == 0) {
            printf("ready\n");
            fflush(stdout);
        }
        Sleep(10);
    }
    rf2_call(object, RF2_EXIT_REALTIME);
    rf2_call(object, RF2_END_SESSION);
    rf2_call(object, RF2_SHUTDOWN);
    plugin.DestroyPluginObject(object);
    FreeLibrary(plugin.module);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && wcscmp(argv[1], L"check") == 0) return check(argv[2]);
    if (argc == 3 && wcscmp(argv[1], L"run") == 0) return run(argv[2]);
    fprintf(stderr, "usage: rf2_plugin_game check|run PLUGIN.dll\n");
    return 2;
}
