#include "platform/interruption.hpp"

#include <csignal>
#include <pthread.h>

namespace tarvane::platform::interruption {

// Those of SIGINT, SIGTERM and SIGHUP that the process did not start with
// ignored are blocked in the calling thread, and so in every thread it starts
// afterwards (the job thread, the workers), and one thread of their own waits
// for them with sigwait: whichever thread the system would have chosen, the
// signal is taken in ordinary thread context, where it can wait for a commit
// to end.

namespace {

// The interrupting signals that the process did not start with ignored. A
// signal ignored at start stays ignored: a blocked signal is kept for sigwait
// even when its action is to ignore it, so it must not be watched.
sigset_t watched_signals;

bool choose_watched_signals() noexcept {
    sigemptyset(&watched_signals);
    bool any = false;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
            continue;
        }
        sigaddset(&watched_signals, signal);
        any = true;
    }
    return any;
}

void* watch(void*) {
    const sigset_t signals = watched_signals;
    for (;;) {
        int signal = 0;
        if (::sigwait(&signals, &signal) != 0) {
            continue;
        }
        request(signal);
        const lock held;
        if (!committed()) {
            end_process();
        }
    }
    return nullptr;
}

} // namespace

void watch_console() noexcept {
    if (!choose_watched_signals()) {
        return;
    }
    const sigset_t signals = watched_signals;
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

} // namespace tarvane::platform::interruption
