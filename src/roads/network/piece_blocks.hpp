#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace tarvane {

// Blocks of memory for the piece store, their pages written ahead on another
// thread while the object loop places pieces into the blocks before them.
// The first write to a fresh page costs its writer a fault, and on a virtual
// machine that hands freed memory back to its host, far more than writing
// the page: placing a terrain's pieces spent a third of its time in those
// faults, on the one thread that places them all.
class piece_blocks {
public:
    explicit piece_blocks(std::size_t block_bytes) : block_bytes_(block_bytes) {}
    ~piece_blocks();
    piece_blocks(const piece_blocks&) = delete;
    piece_blocks& operator=(const piece_blocks&) = delete;

    // Keeps up to `ahead` blocks ready, until stop(): on the thread that
    // prepares them, which it returns to then (or once memory runs out).
    void prepare(std::size_t ahead) noexcept;
    // Ends prepare() and releases the blocks not taken; later takes get
    // none.
    void stop() noexcept;

    // A ready block, when `bytes` is the block size and one is ready; null
    // otherwise. It was allocated with operator new.
    void* take(std::size_t bytes) noexcept;

    // How many blocks are ready now.
    std::size_t ready() noexcept;

private:
    const std::size_t block_bytes_;
    std::mutex mutex_;
    std::condition_variable wanted_; // ready blocks fell to half of `ahead_`, or stop
    std::vector<void*> ready_;
    std::size_t ahead_ = 0;
    bool stopped_ = false;
};

// The piece store's allocator: its blocks from `blocks` while blocks are
// ready there, all else from operator new. Every allocation comes from
// operator new and goes back to operator delete, so that any of these
// allocators frees what another one allocated.
template <typename T>
class piece_block_allocator {
public:
    using value_type = T;
    using is_always_equal = std::true_type;

    piece_block_allocator() noexcept = default;
    explicit piece_block_allocator(piece_blocks* blocks) noexcept : blocks_(blocks) {}
    template <typename U>
    piece_block_allocator(const piece_block_allocator<U>& other) noexcept
        : blocks_(other.blocks()) {}

    T* allocate(std::size_t count) {
        if (blocks_ != nullptr) {
            if (void* block = blocks_->take(count * sizeof(T))) {
                return static_cast<T*>(block);
            }
        }
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t) noexcept { ::operator delete(memory); }

    piece_blocks* blocks() const noexcept { return blocks_; }

    template <typename U>
    bool operator==(const piece_block_allocator<U>&) const noexcept {
        return true;
    }

private:
    piece_blocks* blocks_ = nullptr;
};

} // namespace tarvane
