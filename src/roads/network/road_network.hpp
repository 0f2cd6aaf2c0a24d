#pragma once

#include "config/tag_rule.hpp"
#include "roads/geometry/points.hpp"
#include "roads/library/road_model.hpp"
#include "roads/network/piece_blocks.hpp"

#include <array>
#include <boost/container/deque.hpp>
#include <boost/container/options.hpp>
#include <boost/intrusive/list.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvane {

struct road_piece;

// One end of a road piece: the unit that matching indexes and links.
struct road_end {
    road_piece* piece = nullptr; // never null once the piece is placed
    world_point position;
    road_end* link = nullptr; // the end this one was matched with; symmetric
};

// Membership in the work list of pieces that matching and chain assembly
// drain. A safe-mode hook is null whenever the piece is in no list, so "is
// pending" is answered from the hook alone.
using pending_hook =
    boost::intrusive::list_member_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>>;

// One placed road element. Pieces never move once created: ends of other
// pieces and the spatial index point into them.
struct road_piece {
    std::array<float, 12> transform{};     // the object's 4x3 transform, row by row
    const road_element* element = nullptr; // lives in the model library
    const tag_rule* rule = nullptr;        // its model's rule; never null once placed
    road_end front;                        // at the element's start
    road_end back;                         // at the element's end
    bool two_ended = false;                // main elements only
    // How many pieces of the same world record were placed before this one:
    // a crossroad's main piece is 0, its branches, placed right after it, 1
    // and 2. The record, not its id (ids need not be unique), is the object
    // a piece belongs to (road_objects.hpp).
    std::uint8_t object_part = 0;
    std::uint32_t object_id = 0; // the world record's id, for reports
    pending_hook pending;
};

using pending_list = boost::intrusive::list<
    road_piece, boost::intrusive::member_hook<road_piece, pending_hook, &road_piece::pending>,
    boost::intrusive::constant_time_size<true>>;

// One run of linked pieces, from `head` to `tail`.
struct road_chain {
    road_end* head = nullptr;
    road_end* tail = nullptr;
    std::size_t pieces = 0; // how many it holds: sizes the batches chains are traced in
};

// The pieces of a job in creation order. A deque keeps every piece in place
// (ends of other pieces and the spatial index point into them); its blocks
// hold 64 KiB, where std::deque's hold 512 bytes, three pieces: the object
// loop places every piece on one thread, and spent much of its time
// allocating blocks. The blocks may come prepared (piece_blocks).
inline constexpr std::size_t piece_block_target_bytes = std::size_t{64} << 10;
using piece_store = boost::container::deque<
    road_piece, piece_block_allocator<road_piece>,
    boost::container::deque_options_t<boost::container::block_bytes<piece_block_target_bytes>>>;
// What the store asks for a block: as many pieces as the target holds.
inline constexpr std::size_t piece_block_bytes =
    piece_block_target_bytes / sizeof(road_piece) * sizeof(road_piece);

// The state of the road phases of one job.
struct road_network {
    road_network() = default;
    road_network(const road_network&) = delete;
    road_network& operator=(const road_network&) = delete;

    // Before the pieces, which take blocks from it while it lasts.
    piece_blocks blocks{piece_block_bytes};
    piece_store pieces{piece_block_allocator<road_piece>(&blocks)};
    std::set<std::string> layer_names;
    std::unordered_map<const road_model*, const tag_rule*> tag_cache;
    // Transparent comparison, so that the object loop can test a directory
    // without building a string for it.
    std::set<std::string, std::less<>> ignored_directories;
    // Model path -> objects of it whose transform places no finite piece.
    std::map<std::string, std::size_t> non_finite_objects;
    std::vector<road_chain> chains;
};

} // namespace tarvane
