#pragma once
// X-Plane 11 and 12: "X-Plane.prf" set to send the network data output of chosen indices to
// the simulator.

#include <string>
#include <vector>

#include "core/game_unit.h"
#include "core/settings/file_adapter.h"

namespace velmorane {

namespace settings {

struct XPlaneVersion {
    std::vector<std::string> indices;  // data output flags switched on, matched as text
    bool udp_rate;                     // "_udp_rate" is one of the keys
    int required_count;                // edits of counted keys that make a success, at least
};
const XPlaneVersion& xplane11();
const XPlaneVersion& xplane12();

struct XPlaneEdit {
    std::string bytes;
    int count;  // lines changed or added under a counted key
};
// Lines are "key value"; the values of the known keys are replaced, every other line kept. The
// keys of the send slot 42 that the file lacks are added where X-Plane keeps them. EditError
// when the file is not text this program edits.
XPlaneEdit edit_xplane(const std::string& bytes, const std::string& ip, const XPlaneVersion& version);

}  // namespace settings

class XPlaneAdapter : public FileAdapter {
protected:
    XPlaneAdapter(const FileGame& game, const settings::XPlaneVersion& version, const char* success)
        : FileAdapter(game), version_(version), success_(success) {}

private:
    EditOutcome edit(const std::string& path, const std::string& ip) final;
    const settings::XPlaneVersion& version_;
    const char* success_;
};

class XP11_Func final : public XPlaneAdapter {
public:
    XP11_Func();
};

class XP12_Func final : public XPlaneAdapter {
public:
    XP12_Func();
};

extern const GameUnit xplane11_unit;
extern const GameUnit xplane12_unit;

}  // namespace velmorane
