#include "../settings_writers.h"

#include <functional>
#include <map>

#include "hardware_settings.h"
#include "kartkraft.h"
#include "xplane.h"

namespace velmorane {

namespace {
template <class T>
std::shared_ptr<Adapter> make() { return std::make_shared<T>(); }
}  // namespace

std::shared_ptr<Adapter> make_settings_writer(const std::string& adapter_name) {
    static const std::map<std::string, std::function<std::shared_ptr<Adapter>()>> writers{
        {"D4_Func", make<D4_Func>},       {"DR2_Func", make<DR2_Func>},   {"F18_Func", make<F18_Func>},
        {"F19_Func", make<F19_Func>},     {"KKraft_Func", make<KKraft_Func>},
        {"XP11_Func", make<XP11_Func>},   {"XP12_Func", make<XP12_Func>},
    };
    const auto found = writers.find(adapter_name);
    return found == writers.end() ? nullptr : found->second();
}

}  // namespace velmorane
