#pragma once

namespace tarvane {

// Interruption by SIGINT, SIGTERM or SIGHUP. The three signals are blocked in
// the calling thread, and so in every thread it starts afterwards (the job
// thread, the matching workers), and one thread waits for them: whichever
// thread the system would have chosen, the signal is taken in ordinary thread
// context, where it can wait for a commit to end. That thread is the one that
// started the job thread and otherwise only waits for it to end; only a job
// that runs without a thread of its own has a watch thread started for it.
//
// On a signal the watching thread asks the job to stop (a commit under way
// undoes itself), takes the interruption lock, and unless the outputs are
// already in place removes the job's temporary files, writes "Interrupted:
// the previous outputs are unchanged." and ends the process with status 128
// plus the signal's number (130, 143, 129). After a complete commit a signal
// is ignored: the job has done its work and is ending anyway.
//
// A signal ignored when the process started (nohup) stays ignored.

// Chooses the signals to watch and blocks them. Call once, first thing,
// before any other thread exists.
void block_interrupting_signals() noexcept;

// Watches the blocked signals on the calling thread until the descriptor
// `ended` becomes readable (the job has ended); with `ended` negative, or
// when the calling thread cannot watch, starts a thread of its own that
// watches for the rest of the process and returns at once.
void watch_interrupting_signals(int ended) noexcept;

} // namespace tarvane
