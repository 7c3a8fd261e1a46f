#pragma once
// The interface through which rFactor 2 calls an internals plug-in (its InternalsPluginV07), laid
// out as the game sees it: the game is built with Microsoft's compiler, this plug-in with GCC.
//
// The game calls the plug-in object through the object's virtual table, by slot number. In
// Microsoft's layout a virtual destructor takes one slot, its "scalar deleting destructor"; GCC
// gives it two (the complete-object and the deleting destructor), which would move every later
// method one slot down: the game's call to Startup would land in the destructor. So this
// interface declares no virtual destructor, and slot 0 holds a method that stands for
// Microsoft's. The object is destroyed through DestroyPluginObject, which knows its type.
//
// On x86-64 both compilers pass `this` first and follow the same calling convention; `long` is
// 32 bits with both, `bool` one byte. Structures the game passes by reference arrive as
// addresses; the plug-in reads those it needs by their published offsets
// (core/games/rfactor2/buffers.h).

#include <cstdint>

namespace velmorane::rf2_plugin {

// What the game passes, read as bytes.
struct TelemInfoV01;
struct ScoringInfoV01;
struct GraphicsInfoV01;
struct GraphicsInfoV02;
struct CommentaryRequestInfoV01;
struct PhysicsOptionsV01;
struct CameraControlInfoV01;
struct MessageInfoV01;
struct EnvironmentInfoV01;
struct ScreenInfoV01;
struct CustomControlInfoV01;
struct WeatherControlInfoV01;
struct MultiSessionRulesV01;
struct TrackRulesV01;
struct PitMenuV01;

// A setting the game shows in its plug-in options and keeps in CustomPluginVariables.JSON.
struct CustomVariableV01 {
    char mCaption[128];
    std::int32_t mNumSettings;     // 0 or 1: a free value
    std::int32_t mCurrentSetting;  // the default, then the user's choice
    unsigned char mExpansion[256];
};
static_assert(sizeof(CustomVariableV01) == 392);

struct CustomSettingV01 {
    char mName[128];
};

enum PluginObjectType : std::int32_t {
    PO_INVALID = -1,
    PO_GAMESTATS = 0,
    PO_NCPLUGIN = 1,
    PO_IVIBE = 2,
    PO_INTERNALS = 3,
    PO_RFONLINE = 4,
};

// The base of every plug-in object, as the game knows it: no virtual function, one pointer of
// the game's. The game holds a plug-in object by this base, 8 bytes past the object's virtual
// table pointer.
class PluginObject {
public:
    void* mInfo = nullptr;
};

// Version 7 of the internals interface: 50 slots in Microsoft's order, each commented with its
// number. Every method does nothing by default, as the game's own declaration has it.
class InternalsPluginV07 : public PluginObject {
public:
    // 0: stands for Microsoft's scalar deleting destructor. Bit 0 of `flags`: free the object.
    virtual void* DeletingDestructor(unsigned int flags) = 0;

    // InternalsPlugin
    virtual void Startup(std::int32_t /*version: the game's, times 1000*/) {}  // 1
    virtual void Shutdown() {}                                                 // 2
    virtual void Load() {}                                                     // 3
    virtual void Unload() {}                                                   // 4
    virtual void StartSession() {}                                             // 5
    virtual void EndSession() {}                                               // 6
    virtual void EnterRealtime() {}                                            // 7
    virtual void ExitRealtime() {}                                             // 8
    virtual bool WantsScoringUpdates() { return false; }                       // 9
    virtual void UpdateScoring(const ScoringInfoV01&) {}                       // 10
    // 0: none, 1: the player's car only, 2: every car.
    virtual std::int32_t WantsTelemetryUpdates() { return 0; }                   // 11
    virtual void UpdateTelemetry(const TelemInfoV01&) {}                         // 12
    virtual bool WantsGraphicsUpdates() { return false; }                        // 13
    virtual void UpdateGraphics(const GraphicsInfoV01&) {}                       // 14
    virtual bool RequestCommentary(CommentaryRequestInfoV01&) { return false; }  // 15
    virtual bool HasHardwareInputs() { return false; }                           // 16
    virtual void UpdateHardware(const double /*fDT*/) {}                         // 17
    virtual void EnableHardware() {}                                             // 18
    virtual void DisableHardware() {}                                            // 19
    virtual bool CheckHWControl(const char* const, double&) { return false; }    // 20
    virtual bool ForceFeedback(double&) { return false; }                        // 21
    virtual void Error(const char* const) {}                                     // 22

    // V02
    virtual void SetPhysicsOptions(PhysicsOptionsV01&) {}  // 23

    // V03
    virtual unsigned char WantsToViewVehicle(CameraControlInfoV01&) { return 0; }  // 24
    virtual void UpdateGraphics(const GraphicsInfoV02&) {}                         // 25
    virtual bool WantsToDisplayMessage(MessageInfoV01&) { return false; }          // 26

    // V04
    virtual void SetEnvironment(const EnvironmentInfoV01&) {}  // 27

    // V05
    virtual void InitScreen(const ScreenInfoV01&) {}                         // 28
    virtual void UninitScreen(const ScreenInfoV01&) {}                       // 29
    virtual void DeactivateScreen(const ScreenInfoV01&) {}                   // 30
    virtual void ReactivateScreen(const ScreenInfoV01&) {}                   // 31
    virtual void RenderScreenBeforeOverlays(const ScreenInfoV01&) {}         // 32
    virtual void RenderScreenAfterOverlays(const ScreenInfoV01&) {}          // 33
    virtual void PreReset(const ScreenInfoV01&) {}                           // 34
    virtual void PostReset(const ScreenInfoV01&) {}                          // 35
    virtual bool InitCustomControl(CustomControlInfoV01&) { return false; }  // 36

    // V06
    virtual bool WantsWeatherAccess() { return false; }                                             // 37
    virtual bool AccessWeather(double /*trackNodeSize*/, WeatherControlInfoV01&) { return false; }  // 38
    // 0: the multimedia thread, 1: the simulation thread.
    virtual void ThreadStarted(std::int32_t /*type*/) {}   // 39
    virtual void ThreadStopping(std::int32_t /*type*/) {}  // 40

    // V07
    // Called at start-up with 0, 1, 2... until it answers false.
    virtual bool GetCustomVariable(std::int32_t /*i*/, CustomVariableV01&) { return false; }             // 41
    virtual void AccessCustomVariable(CustomVariableV01&) {}                                             // 42
    virtual void GetCustomVariableSetting(CustomVariableV01&, std::int32_t /*i*/, CustomSettingV01&) {}  // 43
    virtual bool WantsMultiSessionRulesAccess() { return false; }                                        // 44
    virtual bool AccessMultiSessionRules(MultiSessionRulesV01&) { return false; }                        // 45
    virtual bool WantsTrackRulesAccess() { return false; }                                               // 46
    virtual bool AccessTrackRules(TrackRulesV01&) { return false; }                                      // 47
    virtual bool WantsPitMenuAccess() { return false; }                                                  // 48
    virtual bool AccessPitMenu(PitMenuV01&) { return false; }                                            // 49

protected:
    // Not virtual: the object goes through DestroyPluginObject.
    ~InternalsPluginV07() = default;
};

}  // namespace velmorane::rf2_plugin

// What the game looks up in the DLL.
extern "C" {
__declspec(dllexport) const char* GetPluginName();
__declspec(dllexport) velmorane::rf2_plugin::PluginObjectType GetPluginType();
__declspec(dllexport) int GetPluginVersion();
// The new object, as the game's base type (8 bytes past the object's start).
__declspec(dllexport) velmorane::rf2_plugin::PluginObject* CreatePluginObject();
__declspec(dllexport) void DestroyPluginObject(velmorane::rf2_plugin::PluginObject* object);
}
