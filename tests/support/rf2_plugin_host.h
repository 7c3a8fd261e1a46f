/* rFactor 2 as a plug-in's host, in C: what the game knows of an internals plug-in, written down
 * from the game's published interface and nothing of the plug-in's source. The game loads the
 * DLL, looks up its five exports, and calls the plug-in object only through slot numbers of its
 * virtual table, the object's `this` first (one calling convention on x86-64), the game's
 * structures passed by address. For the stand-in game and the plug-in's benchmark (Windows). */
#ifndef VELMORANE_RF2_PLUGIN_HOST_H
#define VELMORANE_RF2_PLUGIN_HOST_H

#include <windows.h>

#include <stdint.h>
#include <string.h>

/* The slots of the object's virtual table, as the game's compiler lays them out. */
enum Rf2Slot {
    RF2_DELETING_DESTRUCTOR = 0,
    RF2_STARTUP = 1,
    RF2_SHUTDOWN = 2,
    RF2_LOAD = 3,
    RF2_UNLOAD = 4,
    RF2_START_SESSION = 5,
    RF2_END_SESSION = 6,
    RF2_ENTER_REALTIME = 7,
    RF2_EXIT_REALTIME = 8,
    RF2_WANTS_SCORING_UPDATES = 9,
    RF2_UPDATE_SCORING = 10,
    RF2_WANTS_TELEMETRY_UPDATES = 11,
    RF2_UPDATE_TELEMETRY = 12,
    RF2_WANTS_GRAPHICS_UPDATES = 13,
    RF2_UPDATE_GRAPHICS = 14,
    RF2_REQUEST_COMMENTARY = 15,
    RF2_HAS_HARDWARE_INPUTS = 16,
    RF2_UPDATE_HARDWARE = 17,
    RF2_ENABLE_HARDWARE = 18,
    RF2_DISABLE_HARDWARE = 19,
    RF2_CHECK_HW_CONTROL = 20,
    RF2_FORCE_FEEDBACK = 21,
    RF2_ERROR = 22,
    RF2_SET_PHYSICS_OPTIONS = 23,
    RF2_WANTS_TO_VIEW_VEHICLE = 24,
    RF2_UPDATE_GRAPHICS_V02 = 25,
    RF2_WANTS_TO_DISPLAY_MESSAGE = 26,
    RF2_SET_ENVIRONMENT = 27,
    RF2_INIT_SCREEN = 28,
    RF2_UNINIT_SCREEN = 29,
    RF2_DEACTIVATE_SCREEN = 30,
    RF2_REACTIVATE_SCREEN = 31,
    RF2_RENDER_SCREEN_BEFORE_OVERLAYS = 32,
    RF2_RENDER_SCREEN_AFTER_OVERLAYS = 33,
    RF2_PRE_RESET = 34,
    RF2_POST_RESET = 35,
    RF2_INIT_CUSTOM_CONTROL = 36,
    RF2_WANTS_WEATHER_ACCESS = 37,
    RF2_ACCESS_WEATHER = 38,
    RF2_THREAD_STARTED = 39,
    RF2_THREAD_STOPPING = 40,
    RF2_GET_CUSTOM_VARIABLE = 41,
    RF2_ACCESS_CUSTOM_VARIABLE = 42,
    RF2_GET_CUSTOM_VARIABLE_SETTING = 43,
    RF2_WANTS_MULTI_SESSION_RULES_ACCESS = 44,
    RF2_ACCESS_MULTI_SESSION_RULES = 45,
    RF2_WANTS_TRACK_RULES_ACCESS = 46,
    RF2_ACCESS_TRACK_RULES = 47,
    RF2_WANTS_PIT_MENU_ACCESS = 48,
    RF2_ACCESS_PIT_MENU = 49,
    RF2_SLOTS = 50
};

/* The game's structures, 4-byte packed: sizes and the offsets the stand-in fills. */
enum {
    RF2_TELEM_INFO_SIZE = 1888, /* TelemInfoV01 */
    RF2_TELEM_ID = 0,
    RF2_TELEM_ELAPSED_TIME = 12,
    RF2_TELEM_POS = 160,
    RF2_TELEM_LOCAL_VEL = 184,
    RF2_TELEM_LOCAL_ACCEL = 208,
    RF2_TELEM_ORI = 232,
    RF2_SCORING_INFO_SIZE = 548, /* ScoringInfoV01 */
    RF2_SCORING_NUM_VEHICLES = 104,
    RF2_SCORING_GAME_PHASE = 108,
    RF2_SCORING_VEHICLE = 540,      /* the address of the array of VehicleScoringInfoV01 */
    RF2_VEHICLE_SCORING_SIZE = 584, /* VehicleScoringInfoV01 */
    RF2_VEHICLE_ID = 0,
    RF2_VEHICLE_IS_PLAYER = 196,
    RF2_VEHICLE_CONTROL = 197,
    RF2_PHYSICS_OPTIONS_SIZE = 40 /* PhysicsOptionsV01 */
};

typedef struct Rf2CustomVariable {
    char mCaption[128];
    int32_t mNumSettings;
    int32_t mCurrentSetting;
    unsigned char mExpansion[256];
} Rf2CustomVariable;

typedef struct Rf2CustomSetting {
    char mName[128];
} Rf2CustomSetting;

typedef struct Rf2Plugin {
    HMODULE module;
    const char* (*GetPluginName)(void);
    int32_t (*GetPluginType)(void);
    int (*GetPluginVersion)(void);
    void* (*CreatePluginObject)(void);
    void (*DestroyPluginObject)(void*);
} Rf2Plugin;

/* Loads the DLL (a path with backslashes or slashes) and finds its five exports: 0 when one is
 * missing. */
static inline int rf2_load(Rf2Plugin* plugin, const wchar_t* path) {
    static wchar_t windows_path[32768];
    size_t i = 0;
    for (; path[i] && i + 1 < sizeof windows_path / sizeof windows_path[0]; ++i)
        windows_path[i] = path[i] == L'/' ? L'\\' : path[i];
    windows_path[i] = 0;
    memset(plugin, 0, sizeof *plugin);
    plugin->module = LoadLibraryW(windows_path);
    if (!plugin->module) return 0;
    plugin->GetPluginName = (const char* (*)(void))(void (*)(void))GetProcAddress(plugin->module, "GetPluginName");
    plugin->GetPluginType = (int32_t(*)(void))(void (*)(void))GetProcAddress(plugin->module, "GetPluginType");
    plugin->GetPluginVersion = (int (*)(void))(void (*)(void))GetProcAddress(plugin->module, "GetPluginVersion");
    plugin->CreatePluginObject = (void* (*)(void))(void (*)(void))GetProcAddress(plugin->module, "CreatePluginObject");
    plugin->DestroyPluginObject =
        (void (*)(void*))(void (*)(void))GetProcAddress(plugin->module, "DestroyPluginObject");
    return plugin->GetPluginName && plugin->GetPluginType && plugin->GetPluginVersion && plugin->CreatePluginObject &&
           plugin->DestroyPluginObject;
}

/* The object the game holds is the plug-in's base PluginObject; the object itself, with its
 * virtual table pointer first, begins 8 bytes before. */
static inline void* rf2_self(void* object) { return (char*)object - 8; }
static inline void* rf2_slot(void* object, int slot) { return (*(void***)rf2_self(object))[slot]; }

typedef void (*Rf2Void)(void*);
typedef void (*Rf2Long)(void*, int32_t);
typedef unsigned char (*Rf2Bool)(void*);
typedef int32_t (*Rf2WantsTelemetry)(void*);
typedef void (*Rf2Data)(void*, const void*);
typedef unsigned char (*Rf2BoolData)(void*, void*);
typedef void* (*Rf2DeletingDestructor)(void*, unsigned int);
typedef unsigned char (*Rf2GetCustomVariable)(void*, int32_t, Rf2CustomVariable*);
typedef void (*Rf2GetCustomVariableSetting)(void*, Rf2CustomVariable*, int32_t, Rf2CustomSetting*);
typedef void (*Rf2Double)(void*, double);
typedef unsigned char (*Rf2CheckHwControl)(void*, const char*, double*);
typedef unsigned char (*Rf2BoolDouble)(void*, double*);
typedef unsigned char (*Rf2AccessWeather)(void*, double, void*);

/* The calls the game makes, by slot. */
static inline void rf2_call(void* object, int slot) { ((Rf2Void)rf2_slot(object, slot))(rf2_self(object)); }
static inline void rf2_call_long(void* object, int slot, int32_t value) {
    ((Rf2Long)rf2_slot(object, slot))(rf2_self(object), value);
}
static inline int rf2_ask(void* object, int slot) { return ((Rf2Bool)rf2_slot(object, slot))(rf2_self(object)); }
static inline void rf2_hand(void* object, int slot, const void* data) {
    ((Rf2Data)rf2_slot(object, slot))(rf2_self(object), data);
}

#endif
