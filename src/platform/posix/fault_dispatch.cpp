#include "platform/posix/fault_dispatch.hpp"

#include <array>
#include <atomic>
#include <csignal>
#include <mutex>

namespace tarvane::platform::posix {

namespace {

// The faults of one signal: its responders in the order of registration, and
// the action that was in place before the handler.
struct fault_signal {
    int number;
    std::array<std::atomic<fault_responder>, 4> responders{};
    struct sigaction previous {};
    bool installed = false;
};

std::array<fault_signal, 2> signals{{{SIGSEGV}, {SIGBUS}}};

fault_signal* find(int number) noexcept {
    for (fault_signal& signal : signals) {
        if (signal.number == number) {
            return &signal;
        }
    }
    return nullptr;
}

void on_fault(int number, siginfo_t* info, void* context) {
    fault_signal& signal = *find(number);
    for (const std::atomic<fault_responder>& slot : signal.responders) {
        const fault_responder responder = slot.load();
        if (responder != nullptr && responder(info->si_addr)) {
            return;
        }
    }
    const struct sigaction& previous = signal.previous;
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        previous.sa_sigaction(number, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(number);
    } else {
        // The faulting access runs again and meets the default action.
        ::sigaction(number, &previous, nullptr);
    }
}

void install(fault_signal& signal) noexcept {
    if (signal.installed) {
        return;
    }
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    // On the alternate stack where the thread has one: a stack that has just
    // overflowed cannot take the handler's frame.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal.number, &action, &signal.previous);
    signal.installed = true;
}

} // namespace

bool respond_to_faults(int number, fault_responder responder) noexcept {
    fault_signal* signal = find(number);
    if (signal == nullptr) {
        return false;
    }
    static std::mutex registering; // guards `installed` and the free slots
    const std::lock_guard<std::mutex> lock(registering);
    for (std::atomic<fault_responder>& slot : signal->responders) {
        fault_responder present = slot.load();
        if (present == responder) {
            return true;
        }
        if (present == nullptr) {
            slot.store(responder);
            install(*signal);
            return true;
        }
    }
    return false;
}

} // namespace tarvane::platform::posix
