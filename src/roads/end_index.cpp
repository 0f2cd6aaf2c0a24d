#include "roads/end_index.hpp"

#include "roads/end_index_tree.hpp"
#include "roads/load_road_pieces.hpp"
#include "roads/ordered_batches.hpp"

#include <algorithm>
#include <boost/geometry/index/detail/rtree/utilities/view.hpp>
#include <boost/iterator/iterator_adaptor.hpp>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tarvane {

namespace {

using namespace end_index_detail;

bool is_nan(float x, float y) {
    return std::isnan(x) || std::isnan(y);
}

// What the decisions need, gathered once before the matching loop.
struct match_context {
    const model_library& library;
    const road_network& network;
};

// What one end's query found: the first two ends in its snap square, and how
// many ends it holds, counted up to three (three means three or more).
struct end_candidates {
    road_end* first = nullptr;
    road_end* second = nullptr;
    unsigned count = 0;
};

// The tree's own depth-first intersects query, in the same order as
// `rtree::query`, that stops at the third value found. The rtree's query
// iterators stop as early, but their public form is type-erased (a heap
// allocation and a virtual call per step) and took twice the time of a whole
// query on ordinary ends.
using tree_view = bgi::detail::rtree::utilities::view<index_tree>;
using tree_members = tree_view::members_holder;

class first_three_in_square : public tree_members::visitor_const {
public:
    first_three_in_square(const index_box& square, end_candidates& found)
        : square_(square), found_(found) {}

    void operator()(const tree_members::internal_node& node) {
        for (const auto& child : bgi::detail::rtree::elements(node)) {
            if (found_.count == 3) {
                return;
            }
            if (overlaps(child.first)) {
                bgi::detail::rtree::apply_visitor(*this, *child.second);
            }
        }
    }

    void operator()(const tree_members::leaf& leaf) {
        for (const index_value& value : bgi::detail::rtree::elements(leaf)) {
            if (found_.count == 3) {
                return;
            }
            if (overlaps(value.first)) {
                (found_.count == 0 ? found_.first : found_.second) = value.second;
                ++found_.count;
            }
        }
    }

private:
    // Closed intervals on both axes, as the tree's intersects predicate.
    bool overlaps(const index_box& box) const {
        return !(box.max_corner().get<0>() < square_.min_corner().get<0>() ||
                 box.min_corner().get<0>() > square_.max_corner().get<0>() ||
                 box.max_corner().get<1>() < square_.min_corner().get<1>() ||
                 box.min_corner().get<1>() > square_.max_corner().get<1>());
    }

    const index_box& square_;
    end_candidates& found_;
};

bool may_join(const road_end& a, const road_end& b, const match_context& context) {
    const tag_rule& rule_a = tag_of(a, context.library, context.network);
    const tag_rule& rule_b = tag_of(b, context.library, context.network);
    if (rule_a.kind != tag_kind::layer || rule_b.kind != tag_kind::layer) {
        return true; // glue joins anything
    }
    return &rule_a == &rule_b || rule_a.name == rule_b.name;
}

// The ends within the closed snap square of half-side `t` around `end`. Reads
// only positions and the finished tree, so any number of ends may be queried
// at once; the links are left to the decisions.
end_candidates gather_candidates(const road_end& end, const index_tree& tree, float t) {
    end_candidates found;
    const float x = end.position.x;
    const float y = end.position.y;
    // A square with a NaN corner (a NaN position, a NaN threshold, or
    // infinity minus infinity) compares false everywhere; such an end is
    // left free rather than matched against whatever the tree happens to
    // return for it.
    if (is_nan(x - t, y - t) || is_nan(t + x, t + y) || tree.empty()) {
        return found;
    }
    const index_box square(index_point(x - t, y - t), index_point(t + x, t + y));
    // Only one, two or more matter: the walk stops at the third end, so a
    // pile of ends at one point costs no more per end than a junction.
    first_three_in_square visitor(square, found);
    const tree_view view(tree);
    view.apply_visitor(visitor);
    return found;
}

// Links `end` to the single other end within the closed snap square around it,
// when there is exactly one, both are free and their layers agree. Where three
// or more ends meet, all of them stay free. `candidates()` gives what the
// end's query finds; it is not called for an end that is linked already.
template <typename Candidates>
void match_end(road_end& end, Candidates&& candidates, const match_context& context) {
    if (end.link != nullptr) {
        return;
    }
    const end_candidates found = candidates();
    // With a non-negative threshold the end finds itself, so two values mean
    // exactly one other end nearby. The end must be one of the two: otherwise
    // the square does not hold its own position and nothing is linked.
    if (found.count == 2) {
        road_end* a = found.first;
        road_end* b = found.second;
        if ((a == &end || b == &end) && a->link == nullptr && b->link == nullptr &&
            may_join(*a, *b, context)) {
            a->link = b;
            b->link = a;
        }
    }
}

// An end as the tree is built from it: its position beside it, so that
// building reads the ends' positions from this list alone.
struct indexed_end {
    index_point at;
    road_end* end;
};

void add_end(std::vector<indexed_end>& ends, const road_end& end) {
    const float x = end.position.x;
    const float y = end.position.y;
    // A NaN coordinate has no place in the tree's ordering; such an end can
    // never be a candidate of another end, and is never queried either.
    if (!is_nan(x, y)) {
        // The tree only hands the pointers back to matching, which owns the
        // network mutably; the index itself never writes through them.
        ends.push_back({index_point(x, y), const_cast<road_end*>(&end)});
    }
}

// Hands the packing constructor the value of each end as it is read. The
// constructor keeps a (centre, iterator) entry per value while it sorts them,
// and copies each value once into its leaf; the list it reads from holds 16
// bytes per end rather than a value's 24, at the job's peak of memory. The
// same values in the same order make the same tree.
class value_iterator
    : public boost::iterator_adaptor<value_iterator, const indexed_end*, index_value,
                                     boost::use_default, index_value> {
public:
    explicit value_iterator(const indexed_end* end) : iterator_adaptor(end) {}

private:
    friend class boost::iterator_core_access;
    index_value dereference() const {
        return index_value(index_box(base()->at, base()->at), base()->end);
    }
};

} // namespace

end_index::end_index() : tree_(std::make_unique<tree>()) {}
end_index::~end_index() = default;

void build_end_index(const road_network& network, end_index& index, std::ostream& log) {
    log << "Building a spatial index of road pieces." << std::endl;
    std::vector<indexed_end> ends;
    ends.reserve(network.pieces.size() * 2);
    for (const road_piece& piece : network.pieces) {
        add_end(ends, piece.front);
        // A branch piece's back lies at the centre of its crossroad and is
        // never matched.
        if (piece.two_ended) {
            add_end(ends, piece.back);
        }
    }
    // The packing constructor builds a better balanced tree much faster than
    // inserting one by one; the layout affects only speed and result order.
    const indexed_end* first = ends.data();
    index.get().values = index_tree(value_iterator(first), value_iterator(first + ends.size()));
}

void match_ends(road_network& network, const end_index& index, const job_settings& settings,
                const model_library& library, std::ostream& log) {
    log << "Matching " << network.pieces.size() << " road pieces." << std::endl;
    const match_context context{library, network};
    const index_tree& tree = index.get().values;
    const float t = settings.snap_threshold;

    // With several threads the queries of a batch of pieces run in parallel
    // on the finished tree, ahead of the decisions, which are then taken batch
    // by batch on the calling thread. Alone, a thread queries an end only when
    // its decision comes and it is still free (about half the ends of a road
    // are linked by the time their turn comes). Which of several near ends
    // gets linked depends on the visiting order: pieces in creation order,
    // front before back.
    const bool ahead = settings.threads > 1;
    constexpr std::size_t batch_pieces = 4096;
    const std::size_t pieces = network.pieces.size();
    const std::size_t batches = (pieces + batch_pieces - 1) / batch_pieces;
    using batch_candidates = std::vector<end_candidates>; // front, back, front, back...
    pending_list pending;
    for (road_piece& piece : network.pieces) {
        pending.push_back(piece);
    }
    run_ordered_batches(
        settings.threads, batches, [] { return std::make_unique<batch_candidates>(); },
        [&](std::size_t batch, batch_candidates& found) {
            if (!ahead) {
                return;
            }
            const std::size_t first = batch * batch_pieces;
            const std::size_t last = std::min(pieces, first + batch_pieces);
            found.assign(2 * (last - first), end_candidates{});
            for (std::size_t i = first; i < last; ++i) {
                const road_piece& piece = network.pieces[i];
                found[2 * (i - first)] = gather_candidates(piece.front, tree, t);
                if (piece.two_ended) {
                    found[2 * (i - first) + 1] = gather_candidates(piece.back, tree, t);
                }
            }
        },
        [&](std::size_t batch, const batch_candidates& found) {
            const std::size_t first = batch * batch_pieces;
            const std::size_t last = std::min(pieces, first + batch_pieces);
            for (std::size_t i = 0; i < last - first; ++i) {
                road_piece& piece = pending.front();
                pending.pop_front();
                match_end(
                    piece.front,
                    [&] { return ahead ? found[2 * i] : gather_candidates(piece.front, tree, t); },
                    context);
                if (piece.two_ended) {
                    match_end(
                        piece.back,
                        [&] {
                            return ahead ? found[2 * i + 1]
                                         : gather_candidates(piece.back, tree, t);
                        },
                        context);
                }
            }
        });
}

} // namespace tarvane
