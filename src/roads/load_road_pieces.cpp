// Stub: replaced by object loading.
#include "roads/load_road_pieces.hpp"

namespace tarvane {
void load_road_pieces(const job_settings&, model_library&, const tag_rule&, road_network&,
                      std::ostream& log) {
    log << "Loading roads and models." << std::endl;
}
void report_loading(const model_library&, const road_network&, std::ostream&) {}
// Hands back the caller's own object by reference, so the result lives only as long as `untagged`
// does.
const tag_rule& select_tag(const std::string&, const job_settings&, const tag_rule& untagged,
                           std::ostream&) {
    return untagged;
}
// Needs an end whose `piece` and that piece's `rule` are set; both are dereferenced unchecked.
const tag_rule& tag_of(const road_end& end, const model_library&, const road_network&) {
    return *end.piece->rule;
}
} // namespace tarvane
