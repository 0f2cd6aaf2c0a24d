#include "roads/network/end_index.hpp"

#include "parallel/ordered_batches.hpp"
#include "roads/network/end_index_tree.hpp"

#include <algorithm>
#include <boost/geometry/index/detail/rtree/utilities/view.hpp>
#include <boost/iterator/iterator_adaptor.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarvane {

namespace {

using namespace end_index_detail;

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
// allocation and a virtual call per step), which made whole queries on
// ordinary ends markedly slower (README, Benchmarks).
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
    // Closed intervals on both axes, as the tree's intersects predicate. The
    // four tests are all made, without a branch between them: which one
    // fails is as good as random, and branching on each was measured a
    // large part of the query's time (README, Benchmarks).
    bool overlaps(const index_box& box) const {
        const bool left = box.max_corner().get<0>() < square_.min_corner().get<0>();
        const bool right = box.min_corner().get<0>() > square_.max_corner().get<0>();
        const bool below = box.max_corner().get<1>() < square_.min_corner().get<1>();
        const bool above = box.min_corner().get<1>() > square_.max_corner().get<1>();
        return !(left | right | below | above);
    }

    const index_box square_; // a copy: measured faster than a reference
    end_candidates& found_;
};

bool may_join(const road_end& a, const road_end& b) {
    const tag_rule& rule_a = *a.piece->rule;
    const tag_rule& rule_b = *b.piece->rule;
    if (rule_a.kind != tag_kind::layer || rule_b.kind != tag_kind::layer) {
        return true; // glue joins anything
    }
    return &rule_a == &rule_b || rule_a.name == rule_b.name;
}

// The ends within the closed snap square of half-side `t` around `end`. Reads
// only positions and the finished tree, so any number of ends may be queried
// at once; the links are left to the decisions.
end_candidates gather_candidates(const road_end& end, const std::vector<index_strip>& strips,
                                 float t) {
    end_candidates found;
    const std::optional<index_box> square = square_around(end.position, t);
    if (!square) {
        return found;
    }
    // Only one, two or more matter: the walk stops at the third end, counted
    // over every strip the square meets, so a pile of ends at one point costs
    // no more per end than a junction.
    first_three_in_square visitor(*square, found);
    for (const index_strip& strip : strips) {
        if (found.count == 3) {
            break;
        }
        if (meets(strip, *square) && !strip.values.empty()) {
            const tree_view view(strip.values);
            view.apply_visitor(visitor);
        }
    }
    return found;
}

// The one other end that `end` may be linked to, as its query `found` it:
// exactly one other end within the closed snap square around it, with a
// layer that agrees. With a non-negative threshold the end finds itself, so
// two values mean exactly one other end nearby; the end must be one of the
// two, or else the square does not hold its own position and nothing is
// linked. Where three or more ends meet, every one of them stays free.
road_end* partner_of(const road_end& end, const end_candidates& found) {
    if (found.count != 2 || (found.first != &end && found.second != &end) ||
        !may_join(*found.first, *found.second)) {
        return nullptr;
    }
    return found.first == &end ? found.second : found.first;
}

// Links `end` to its partner when both are still free. `partner()` gives
// the end's partner_of; it is not called for an end that is linked already.
template <typename Partner>
void match_end(road_end& end, Partner&& partner) {
    if (end.link != nullptr) {
        return;
    }
    road_end* other = partner();
    if (other != nullptr && other->link == nullptr) {
        end.link = other;
        other->link = &end;
    }
}

// Batches of matching: with several threads about an eighth of a thread's
// share, so that a batch that comes late or meets a crowded place holds up
// the decisions briefly; 256 to 4,096 pieces.
parallel::batch_sizing matching_batches(std::size_t pieces, unsigned threads) {
    return parallel::size_batches(pieces, threads, 8, 256, 4096);
}

// An end as the tree is built from it: its position beside it, so that
// building reads the ends' positions from this list alone.
struct indexed_end {
    index_point at;
    road_end* end;
};

indexed_end entry_of(const road_end& end) {
    // The tree only hands the pointers back to matching, which owns the
    // network mutably; the index itself never writes through them.
    return {index_point(end.position.x, end.position.y), const_cast<road_end*>(&end)};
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

index_tree pack(const indexed_end* first, const indexed_end* last) {
    // The packing constructor builds a better balanced tree much faster than
    // inserting one by one; the layout affects only speed and result order.
    return index_tree(value_iterator(first), value_iterator(last));
}

// One tree of every end, as the single thread builds it.
void build_one_tree(const road_network& network, std::vector<index_strip>& strips) {
    std::vector<indexed_end> ends;
    ends.reserve(network.pieces.size() * 2);
    for (const road_piece& piece : network.pieces) {
        for_each_indexed_end(piece, [&](const road_end& end) { ends.push_back(entry_of(end)); });
    }
    if (!ends.empty()) {
        strips.emplace_back().values = pack(ends.data(), ends.data() + ends.size());
    }
}

// Where the strips part: the X of every `count`th quantile of a sample of
// the ends, so that each strip holds about as many ends. An end belongs to
// the first strip whose upper bound lies above its X (to the last if none
// does), so ends at one X share a strip, whatever the sign of a zero. The
// sample is sorted on the calling thread while the workers wait: some 64
// pieces per strip keep the strips within a few tenths of a share of each
// other, where four times as many took longer to sort than a strip to pack.
std::vector<float> strip_bounds(const road_network& network, std::size_t count) {
    constexpr std::size_t samples_per_strip = 64;
    const std::size_t pieces = network.pieces.size();
    const std::size_t step = std::max<std::size_t>(1, pieces / (samples_per_strip * count));
    std::vector<float> sample;
    for (std::size_t i = 0; i < pieces; i += step) {
        for_each_indexed_end(network.pieces[i],
                             [&](const road_end& end) { sample.push_back(end.position.x); });
    }
    std::vector<float> bounds;
    if (sample.empty()) {
        return bounds;
    }
    std::sort(sample.begin(), sample.end());
    for (std::size_t s = 1; s < count; ++s) {
        bounds.push_back(sample[s * sample.size() / count]);
    }
    return bounds;
}

// Strips of ends by X, one per thread of the pool, packed at once. The ends
// are first counted per strip and per run of pieces, then written strip by
// strip into one list as large as the single tree's (each end once), each run
// of pieces by its own thread; then each strip is packed by a thread.
void build_strips(const road_network& network, parallel::worker_pool& pool,
                  std::vector<index_strip>& strips) {
    const std::size_t count = pool.threads();
    const std::vector<float> bounds = strip_bounds(network, count);
    if (bounds.empty()) {
        return; // no end is indexed
    }
    const auto strip_of = [&bounds](const road_end& end) {
        return static_cast<std::size_t>(
            std::upper_bound(bounds.begin(), bounds.end(), end.position.x) - bounds.begin());
    };

    const std::size_t pieces = network.pieces.size();
    const std::size_t runs = pool.threads();
    const auto run_range = [&](std::size_t run) {
        return std::pair{run * pieces / runs, (run + 1) * pieces / runs};
    };
    // ends_in[run * count + strip]: how many ends of that run of pieces lie in
    // that strip; then where the run's first end of that strip goes.
    std::vector<std::size_t> ends_in(runs * count, 0);
    parallel::run_batches(pool, runs, [&](std::size_t run) {
        const auto [first, last] = run_range(run);
        std::size_t* counts = &ends_in[run * count];
        for (std::size_t i = first; i < last; ++i) {
            for_each_indexed_end(network.pieces[i],
                                 [&](const road_end& end) { ++counts[strip_of(end)]; });
        }
    });

    std::vector<std::size_t> strip_start(count + 1, 0);
    for (std::size_t strip = 0; strip < count; ++strip) {
        std::size_t next = strip_start[strip];
        for (std::size_t run = 0; run < runs; ++run) {
            const std::size_t n = ends_in[run * count + strip];
            ends_in[run * count + strip] = next;
            next += n;
        }
        strip_start[strip + 1] = next;
    }

    // Every entry is written before it is read.
    const auto ends = std::make_unique_for_overwrite<indexed_end[]>(strip_start[count]);
    parallel::run_batches(pool, runs, [&](std::size_t run) {
        const auto [first, last] = run_range(run);
        std::size_t* next = &ends_in[run * count];
        for (std::size_t i = first; i < last; ++i) {
            for_each_indexed_end(network.pieces[i], [&](const road_end& end) {
                ends[next[strip_of(end)]++] = entry_of(end);
            });
        }
    });

    // A strip's range is the closed interval between its bounds: it holds
    // every end of the strip, whose X is at least the lower bound and below
    // the upper one. Ends at one X share a strip, so a pile of them (objects
    // stacked by the thousand) would leave one thread packing most ends while
    // the others wait: a strip of more than one and a half shares is packed
    // in parts of about a share each, trees of their own over the same range,
    // which a query then visits one after the other.
    const std::size_t share = (strip_start[count] + count - 1) / count;
    std::vector<std::pair<std::size_t, std::size_t>> parts; // ranges of `ends`, one per tree
    for (std::size_t strip = 0; strip < count; ++strip) {
        const std::size_t first = strip_start[strip];
        const std::size_t size = strip_start[strip + 1] - first;
        // Sampled bounds leave strips of about a share, give or take: those
        // stay whole, since every part costs each query in its range a visit.
        const std::size_t strip_parts =
            size > share + share / 2 ? (size + share - 1) / share : (size > 0 ? 1 : 0);
        for (std::size_t part = 0; part < strip_parts; ++part) {
            parts.emplace_back(first + part * size / strip_parts,
                               first + (part + 1) * size / strip_parts);
            index_strip& made = strips.emplace_back();
            if (strip > 0) {
                made.min_x = bounds[strip - 1];
            }
            if (strip + 1 < count) {
                made.max_x = bounds[strip];
            }
        }
    }
    parallel::run_batches(pool, parts.size(), [&](std::size_t i) {
        strips[i].values = pack(&ends[parts[i].first], &ends[parts[i].second]);
    });
}

} // namespace

end_index::end_index() : trees_(std::make_unique<tree_set>()) {}
end_index::~end_index() = default;

void build_end_index(const road_network& network, end_index& index, parallel::worker_pool& pool,
                     std::ostream& log) {
    log << "Building a spatial index of road pieces." << std::endl;
    std::vector<index_strip>& strips = index.trees().strips;
    strips.clear();
    if (pool.threads() <= 1) {
        build_one_tree(network, strips);
    } else {
        build_strips(network, pool, strips);
    }
}

void match_ends(road_network& network, const end_index& index, const job_settings& settings,
                parallel::worker_pool& pool, std::ostream& log) {
    log << "Matching " << network.pieces.size() << " road pieces." << std::endl;
    const std::vector<index_strip>& strips = index.trees().strips;
    const float t = settings.snap_threshold;

    // With several threads the queries of a batch of pieces run in parallel
    // on the finished tree, ahead of the decisions, which are then taken batch
    // by batch on the calling thread; the queries also find each end's
    // partner, so that a decision reads no more than the two ends' links.
    // Batches are small enough that every thread gets a few of them. Alone,
    // a thread queries an end only when its decision comes and it is still
    // free (about half the ends of a road are linked by the time their turn
    // comes). Which of several near ends gets linked depends on the visiting
    // order: pieces in creation order, front before back.
    const bool queried_in_parallel = pool.threads() > 1;
    const std::size_t pieces = network.pieces.size();
    const parallel::batch_sizing sizing = matching_batches(pieces, pool.threads());
    const std::size_t batch_pieces = sizing.items_per_batch;
    const std::size_t batches = (pieces + batch_pieces - 1) / batch_pieces;
    using batch_partners = std::vector<road_end*>; // front, back, front, back...
    const auto partner_found = [&](const road_end& end) {
        return partner_of(end, gather_candidates(end, strips, t));
    };
    parallel::run_ordered_batches(
        pool, batches, [] { return std::make_unique<batch_partners>(); },
        [&](std::size_t batch, batch_partners& found) {
            if (!queried_in_parallel) {
                return;
            }
            const std::size_t first = batch * batch_pieces;
            const std::size_t last = std::min(pieces, first + batch_pieces);
            found.assign(2 * (last - first), nullptr);
            for (std::size_t i = first; i < last; ++i) {
                const road_piece& piece = network.pieces[i];
                found[2 * (i - first)] = partner_found(piece.front);
                if (piece.two_ended) {
                    found[2 * (i - first) + 1] = partner_found(piece.back);
                }
            }
        },
        [&](std::size_t batch, const batch_partners& found) {
            const std::size_t first = batch * batch_pieces;
            const std::size_t last = std::min(pieces, first + batch_pieces);
            for (std::size_t i = 0; i < last - first; ++i) {
                road_piece& piece = network.pieces[first + i];
                match_end(piece.front, [&] {
                    return queried_in_parallel ? found[2 * i] : partner_found(piece.front);
                });
                if (piece.two_ended) {
                    match_end(piece.back, [&] {
                        return queried_in_parallel ? found[2 * i + 1] : partner_found(piece.back);
                    });
                }
            }
        },
        sizing.slots_per_worker);
}

} // namespace tarvane
