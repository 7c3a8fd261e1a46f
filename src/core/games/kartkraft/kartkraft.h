#pragma once
// KartKraft: the UDP manager section of "Game.ini" pointed at the simulator.

#include <string>

#include "core/game_unit.h"
#include "core/settings/file_adapter.h"

namespace velmorane {

namespace settings {

// `bytes` (an existing "Game.ini", or empty) with exactly one UDP manager section, holding the
// five lines for `ip`: in place of the first copy, or at the end, with the file's own line ends,
// in its own encoding. The endpoints of other programs that the section held (another port than
// the simulator's) stay, as read and in their order, after the simulator's; the section's other
// lines go. Every other section is kept as read. EditError when the file is not text this
// program edits.
std::string edit_kartkraft(const std::string& bytes, const std::string& ip);

}  // namespace settings

class KKraft_Func final : public FileAdapter {
public:
    KKraft_Func();

private:
    EditOutcome edit(const std::string& path, const std::string& ip) override;
};

extern const GameUnit kartkraft_unit;

}  // namespace velmorane
