#include "app/signal_watch.hpp"

#include "output/interruption.hpp"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tarvane {

namespace {

// The interrupting signals that the process did not start with ignored. A
// signal ignored at start (SIGHUP under nohup, SIGINT for a job started in
// the background by a script) stays ignored: a blocked signal is kept for
// sigwait even when its action is to ignore it, so it must not be watched.
sigset_t watched_signals;
bool watching = false;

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

void handle(int signal) noexcept {
    interruption::request(signal);
    const interruption::lock held;
    if (!interruption::committed()) {
        interruption::end_process();
    }
}

void* watch(void*) {
    const sigset_t signals = watched_signals;
    for (;;) {
        int signal = 0;
        if (::sigwait(&signals, &signal) != 0) {
            continue;
        }
        handle(signal);
    }
    return nullptr;
}

void start_watch_thread() noexcept {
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
        ::pthread_sigmask(SIG_UNBLOCK, &watched_signals, nullptr);
        watching = false;
    }
}

} // namespace

void block_interrupting_signals() noexcept {
    if (!choose_watched_signals()) {
        return;
    }
    watching = ::pthread_sigmask(SIG_BLOCK, &watched_signals, nullptr) == 0;
}

void watch_interrupting_signals(int ended) noexcept {
    if (!watching) {
        return;
    }
    const int signals = ended < 0 ? -1 : ::signalfd(-1, &watched_signals, SFD_CLOEXEC);
    if (signals < 0) {
        start_watch_thread();
        return;
    }
    pollfd watched[2] = {{signals, POLLIN, 0}, {ended, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The wait itself failed: a thread of its own takes over.
            ::close(signals);
            start_watch_thread();
            return;
        }
        // A signal that came with the end is handled as before it.
        if ((watched[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof info) == sizeof info) {
                handle(static_cast<int>(info.ssi_signo));
            }
        }
        if (watched[1].revents != 0) {
            break;
        }
    }
    ::close(signals);
}

} // namespace tarvane
