#include "roads/end_index.hpp"

#include "roads/end_index_tree.hpp"
#include "roads/load_road_pieces.hpp"

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace tarvane {

namespace {

using namespace end_index_detail;

bool is_nan(float x, float y) {
    return std::isnan(x) || std::isnan(y);
}

// What one end query needs, gathered once before the matching loop.
struct match_context {
    float half_side; // the snap threshold, in x and in y
    const index_tree& tree;
    std::vector<index_value> found; // reused by every query, emptied after each
    const model_library& library;
    const road_network& network;
};

bool may_join(const road_end& a, const road_end& b, const match_context& context) {
    const tag_rule& rule_a = tag_of(a, context.library, context.network);
    const tag_rule& rule_b = tag_of(b, context.library, context.network);
    if (rule_a.kind != tag_kind::layer || rule_b.kind != tag_kind::layer) {
        return true; // glue joins anything
    }
    return &rule_a == &rule_b || rule_a.name == rule_b.name;
}

// Links `end` to the single other end within the closed snap square around it,
// when there is exactly one, both are free and their layers agree. Where three
// or more ends meet, all of them stay free.
void match_end(road_end& end, match_context& context) {
    if (end.link != nullptr) {
        return;
    }
    const float x = end.position.x;
    const float y = end.position.y;
    const float t = context.half_side;
    const index_box square(index_point(x - t, y - t), index_point(t + x, t + y));
    // A square with a NaN corner (a NaN position, a NaN threshold, or
    // infinity minus infinity) compares false everywhere; such an end is
    // left free rather than matched against whatever the tree happens to
    // return for it.
    if (is_nan(x - t, y - t) || is_nan(t + x, t + y)) {
        return;
    }
    if (!context.tree.empty()) {
        context.tree.query(bgi::intersects(square), std::back_inserter(context.found));
    }
    // With a non-negative threshold the end finds itself, so two values mean
    // exactly one other end nearby. The end must be one of the two: otherwise
    // the square does not hold its own position and nothing is linked.
    if (context.found.size() == 2) {
        road_end* a = context.found[0].second;
        road_end* b = context.found[1].second;
        if ((a == &end || b == &end) && a->link == nullptr && b->link == nullptr &&
            may_join(*a, *b, context)) {
            a->link = b;
            b->link = a;
        }
    }
    context.found.clear();
}

void add_value(std::vector<index_value>& values, const road_end& end) {
    const float x = end.position.x;
    const float y = end.position.y;
    // A NaN coordinate has no place in the tree's ordering; such an end can
    // never be a candidate of another end, and is never queried either.
    if (is_nan(x, y)) {
        return;
    }
    // The tree only hands the pointers back to matching, which owns the
    // network mutably; the index itself never writes through them.
    values.emplace_back(index_box(index_point(x, y), index_point(x, y)),
                        const_cast<road_end*>(&end));
}

} // namespace

end_index::end_index() : tree_(std::make_unique<tree>()) {}
end_index::~end_index() = default;

void build_end_index(const road_network& network, end_index& index, std::ostream& log) {
    log << "Building a spatial index of road pieces." << std::endl;
    std::vector<index_value> values;
    values.reserve(network.pieces.size() * 2);
    for (const road_piece& piece : network.pieces) {
        add_value(values, piece.front);
        // A branch piece's back lies at the centre of its crossroad and is
        // never matched.
        if (piece.two_ended) {
            add_value(values, piece.back);
        }
    }
    // The packing constructor builds a better balanced tree much faster than
    // inserting one by one; the layout affects only speed and result order.
    index.get().values = index_tree(values.begin(), values.end());
}

void match_ends(road_network& network, const end_index& index, const job_settings& settings,
                const model_library& library, std::ostream& log) {
    log << "Matching " << network.pieces.size() << " road pieces." << std::endl;
    match_context context{settings.snap_threshold, index.get().values, {}, library, network};
    context.found.reserve(16);

    // Which of several near ends gets linked depends on the visiting order:
    // pieces in creation order, front before back.
    pending_list pending;
    for (road_piece& piece : network.pieces) {
        pending.push_back(piece);
    }
    while (!pending.empty()) {
        road_piece& piece = pending.front();
        pending.pop_front();
        match_end(piece.front, context);
        if (piece.two_ended) {
            match_end(piece.back, context);
        }
    }
}

} // namespace tarvane
