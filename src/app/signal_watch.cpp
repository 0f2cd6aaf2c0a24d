#include "app/signal_watch.hpp"

#include "output/interruption.hpp"

#include <csignal>
#include <pthread.h>

namespace tarvane {

namespace {

// The interrupting signals that the process did not start with ignored. A
// signal ignored at start (SIGHUP under nohup, SIGINT for a job started in
// the background by a script) stays ignored: a blocked signal is kept for
// sigwait even when its action is to ignore it, so it must not be watched.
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

} // namespace tarvane
