#include "parallel/worker_pool.hpp"
#include "roads/network/piece_blocks.hpp"
#include "roads/network/road_network.hpp"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <new>
#include <thread>

namespace tarvane {
namespace {

// Waits (a few seconds at most) until `blocks` holds `count` ready blocks.
bool ready_soon(piece_blocks& blocks, std::size_t count) {
    for (int i = 0; i < 5000; ++i) {
        if (blocks.ready() >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A worker keeps blocks ready; the store takes them for its blocks (exactly
// the size it asks for), falls back to its own when they run out, keeps
// every piece intact across both kinds, and frees them all (the sanitizer
// build checks that). Stopping ends the worker's task even with every block
// ready, and hands out no more.
TEST(piece_blocks, a_store_takes_its_blocks_ready_and_frees_them_all) {
    piece_blocks blocks(piece_block_bytes);
    parallel::worker_pool pool(2);
    parallel::worker_pool::task_group preparing =
        pool.start(1, [&](std::size_t) { blocks.prepare(4); });
    ASSERT_EQ(preparing.size(), 1u);
    ASSERT_TRUE(ready_soon(blocks, 4));
    EXPECT_EQ(blocks.take(piece_block_bytes - 1), nullptr);

    const std::size_t per_block = piece_block_bytes / sizeof(road_piece);
    {
        piece_store store{piece_block_allocator<road_piece>(&blocks)};
        store.emplace_back().object_id = 0;
        EXPECT_LT(blocks.ready(), 4u); // the store's first block was a ready one
        for (std::uint32_t id = 1; id < 20 * per_block; ++id) {
            store.emplace_back().object_id = id;
        }
        for (std::uint32_t id = 0; id < store.size(); ++id) {
            ASSERT_EQ(store[id].object_id, id);
        }
    }

    blocks.stop();
    preparing.wait();
    EXPECT_EQ(blocks.ready(), 0u);
    EXPECT_EQ(blocks.take(piece_block_bytes), nullptr);
}

// Without anyone preparing blocks, the store allocates its own.
TEST(piece_blocks, a_store_without_ready_blocks_allocates_its_own) {
    piece_blocks blocks(piece_block_bytes);
    piece_store store{piece_block_allocator<road_piece>(&blocks)};
    for (std::uint32_t id = 0; id < 3000; ++id) {
        store.emplace_back().object_id = id;
    }
    EXPECT_EQ(store.back().object_id, 2999u);
    piece_store plain;
    plain.emplace_back();
    EXPECT_EQ(plain.size(), 1u);
}

} // namespace
} // namespace tarvane
