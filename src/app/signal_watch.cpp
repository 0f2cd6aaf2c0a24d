#include "app/signal_watch.hpp"

#include "output/interruption.hpp"

#include <csignal>
#include <pthread.h>

namespace tarvane {

namespace {

sigset_t interrupting_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

void* watch(void*) {
    const sigset_t signals = interrupting_signals();
    for (;;) {
        int signal = 0;
        if (::sigwait(&signals, &signal) != 0) {
            continue;
        }
        interruption::request(signal);
        const interruption::lock held;
        if (!interruption::committed()) {
            interruption::end_process();
        }
    }
    return nullptr;
}

} // namespace

void start_signal_watch() noexcept {
    const sigset_t signals = interrupting_signals();
    sigset_t previous;
    if (::pthread_sigmask(SIG_BLOCK, &signals, &previous) != 0) {
        return;
    }
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = false;
    if (::pthread_attr_init(&attributes) == 0) {
        ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        started = ::pthread_create(&thread, &attributes, watch, nullptr) == 0;
        ::pthread_attr_destroy(&attributes);
    }
    if (!started) {
        // Without the watch the signals keep their default action.
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
}

} // namespace tarvane
