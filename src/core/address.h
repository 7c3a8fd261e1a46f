#pragma once
#include <string>

namespace velmorane {

// The panel's verdict on the simulator address: four parts split at '.'; the fourth is not
// empty, digits only, of value 3 to 254; the first three are empty or digits only.
bool address_valid(const std::string& text);

}  // namespace velmorane
