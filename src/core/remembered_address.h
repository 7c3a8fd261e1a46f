#pragma once
// The simulator address remembered between runs: the last address the panel's check let pass,
// kept in "simulator.json" in the state folder ({"address": "192.168.1.52"}), and filled in at
// the next start unless the command line gives one.

#include <optional>
#include <string>

namespace velmorane {

inline const std::string remembered_address_file = "simulator.json";

struct RememberedAddress {
    std::optional<std::string> address;  // none: nothing remembered, or nothing usable
    // Why a file that is there could not serve (the console line), none when it served or is
    // absent.
    std::optional<std::string> problem;
};

// The address kept in `folder`. A file that is not ours (not JSON, no text "address", an address
// the check refuses) is set aside with a reason, never thrown.
RememberedAddress read_remembered_address(const std::string& folder);

// Keeps `address` in `folder` (created when missing), replacing the file in one step; false when
// it cannot be written. An address equal to the one kept is not written again.
bool remember_address(const std::string& folder, const std::string& address);

}  // namespace velmorane
