#include "platform/thread.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>
#include <pthread.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tarvane::platform {

struct thread::native {
    explicit native(std::function<void()> run) : body(std::move(run)) {}

    std::function<void()> body;
    pthread_t id{};
};

namespace {

void* run_body(void* argument) {
    // A thread takes its malloc arena with its first allocation, made here as
    // it starts: made later, when the first work comes to all of a job's
    // threads at once, the arenas cost the job milliseconds (the loading of
    // two million objects on 15 threads took 14 ms instead of 10). The
    // volatile store keeps the pair from being optimised away.
    void* volatile allocation = std::malloc(1);
    std::free(allocation);
    auto& body = *static_cast<std::function<void()>*>(argument);
    try {
        body();
    } catch (...) {
        std::terminate();
    }
    return nullptr;
}

// The attributes of a thread to be started, released however the start ends.
class thread_attributes {
public:
    thread_attributes() {
        if (const int error = ::pthread_attr_init(&attributes_); error != 0) {
            throw std::system_error(error, std::generic_category(), "Cannot start a thread");
        }
    }
    ~thread_attributes() { ::pthread_attr_destroy(&attributes_); }
    thread_attributes(const thread_attributes&) = delete;
    thread_attributes& operator=(const thread_attributes&) = delete;

    // At least the system's least stack, in whole pages (which some systems
    // require).
    void set_stack_size(std::size_t size) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        size = std::max<std::size_t>(size, PTHREAD_STACK_MIN);
        if (page > 0) {
            size = (size + page - 1) / page * page;
        }
        if (const int error = ::pthread_attr_setstacksize(&attributes_, size); error != 0) {
            throw std::system_error(error, std::generic_category(),
                                    "Cannot give a thread the stack size asked for");
        }
    }
    pthread_attr_t* get() { return &attributes_; }

private:
    pthread_attr_t attributes_;
};

} // namespace

thread::thread(std::size_t stack_size, std::function<void()> body)
    : native_(std::make_unique<native>(std::move(body))) {
    thread_attributes attributes;
    if (stack_size != 0) {
        attributes.set_stack_size(stack_size);
    }
    if (const int error =
            ::pthread_create(&native_->id, attributes.get(), run_body, &native_->body);
        error != 0) {
        throw std::system_error(error, std::generic_category(), "Cannot start a thread");
    }
}

thread::thread(thread&& other) noexcept = default;

thread::~thread() {
    if (native_) {
        ::pthread_join(native_->id, nullptr);
    }
}

} // namespace tarvane::platform
