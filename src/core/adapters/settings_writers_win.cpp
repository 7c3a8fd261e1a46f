#include "settings_writers.h"

namespace velmorane {

std::shared_ptr<Adapter> make_settings_writer(const std::string&) { return nullptr; }

}  // namespace velmorane
