#include "core/link_check.h"

#include <algorithm>

#include "core/game_unit.h"
#include "core/locate/finder.h"
#include "core/platform/documents.h"
#include "core/platform/system.h"

namespace velmorane {

const std::string click_configure = "cliquez sur Configurer";

std::string LinkPoint::line() const { return subject + " : " + todo.value_or("ok"); }

LinkQuery LinkQuery::on_this_pc(const GameUnit& unit, std::optional<std::string> address,
                                std::optional<std::string> file) {
    LinkQuery query;
    query.address = std::move(address);
    if (!file && unit.places) {
        const auto found = locate::found_files(unit.places);
        if (!found.empty()) file = found.front();
    }
    query.file = std::move(file);
    query.program_folder = platform::program_folder();
    query.state_folder = platform::state_folder();
    query.documents = platform::documents_folder();
    query.under_proton = platform::games_under_proton();
    return query;
}

std::vector<LinkPoint> check_link(const GameUnit& unit, const LinkQuery& query) {
    if (!unit.link) return {};
    return unit.link(query);
}

bool all_ok(const std::vector<LinkPoint>& points) {
    return std::all_of(points.begin(), points.end(), [](const LinkPoint& p) { return p.ok(); });
}

LinkPoint output_point(std::string subject, bool enabled, const std::optional<std::string>& ip,
                       const std::optional<std::string>& port, const LinkQuery& query, unsigned expected_port) {
    const std::string expected = std::to_string(expected_port);
    if (!enabled) return to_do(std::move(subject), "sortie d\u00e9sactiv\u00e9e ; " + click_configure);
    if (!ip || ip->empty()) return to_do(std::move(subject), "aucune adresse ; " + click_configure);
    if (query.address && *ip != *query.address)
        return to_do(std::move(subject), "envoie vers " + *ip + " ; " + click_configure);
    if (expected_port && port != expected)
        return to_do(std::move(subject),
                     "envoie sur le port " + port.value_or("?") + " au lieu de " + expected + " ; " + click_configure);
    if (!query.address) subject += " (vers " + *ip + ")";
    return in_place(std::move(subject));
}

}  // namespace velmorane
