#pragma once

namespace tarvane {

// Interruption by SIGINT, SIGTERM or SIGHUP. Those of the three that the
// process did not start with ignored are blocked in the calling thread, and
// so in every thread it starts afterwards (the job thread, the matching
// workers), and one thread of their own waits for them with sigwait:
// whichever thread the system would have chosen, the signal is taken in
// ordinary thread context, where it can wait for a commit to end.
//
// On a signal the thread asks the job to stop (a commit under way undoes
// itself), takes the interruption lock, and unless the outputs are already
// in place removes the job's temporary files, writes "Interrupted: the
// previous outputs are unchanged." and ends the process with status 128 plus
// the signal's number (130, 143, 129). After a complete commit a signal is
// ignored: the job has done its work and is ending anyway.
//
// A signal ignored when the process started (nohup) stays ignored. Call once,
// first thing, before any other thread exists.
void start_signal_watch() noexcept;

} // namespace tarvane
