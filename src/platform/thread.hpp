#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace tarvane::platform {

// A thread of the operating system with a stack of a chosen size, which the
// standard threads cannot be given. It runs `body` once and is joined when
// the object goes. `body` must not throw: an exception that leaves it ends
// the process, as with std::thread.
class thread {
public:
    // Throws std::system_error when the system refuses a thread (too many
    // threads, no memory for the stack). A `stack_size` of 0 takes the
    // system's default; others are rounded up to what the system needs.
    thread(std::size_t stack_size, std::function<void()> body);
    ~thread();

    thread(thread&& other) noexcept;
    thread& operator=(thread&&) = delete;
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

private:
    struct native; // the system's handle and the body, defined per system
    std::unique_ptr<native> native_;
};

} // namespace tarvane::platform
