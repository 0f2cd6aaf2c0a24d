#include "platform/thread.hpp"

#include <cerrno>
#include <exception>
#include <process.h>
#include <system_error>
#include <utility>
#include <windows.h>

namespace tarvane::platform {

struct thread::native {
    explicit native(std::function<void()> run) : body(std::move(run)) {}

    std::function<void()> body;
    HANDLE handle = nullptr;
};

namespace {

unsigned __stdcall run_body(void* argument) {
    auto& body = *static_cast<std::function<void()>*>(argument);
    try {
        body();
    } catch (...) {
        std::terminate();
    }
    return 0;
}

} // namespace

// _beginthreadex rather than CreateThread: the C runtime sets itself up for
// the thread. The size is a reservation; pages are committed as the stack
// grows, in the system's own granularity.
thread::thread(std::size_t stack_size, std::function<void()> body)
    : native_(std::make_unique<native>(std::move(body))) {
    const auto handle =
        ::_beginthreadex(nullptr, static_cast<unsigned>(stack_size), run_body, &native_->body,
                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        throw std::system_error(errno, std::generic_category(), "Cannot start a thread");
    }
    native_->handle = reinterpret_cast<HANDLE>(handle);
}

thread::thread(thread&& other) noexcept = default;

thread::~thread() {
    if (native_) {
        ::WaitForSingleObject(native_->handle, INFINITE);
        ::CloseHandle(native_->handle);
    }
}

} // namespace tarvane::platform
