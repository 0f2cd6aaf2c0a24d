#include "platform/posix/worker_arenas.hpp"

#include <malloc.h>

namespace tarvane::platform::posix {

void limit_arenas(unsigned worker_threads) {
    if (worker_threads <= 1) {
        ::mallopt(M_ARENA_MAX, 1);
        return;
    }
    ::mallopt(M_ARENA_MAX, static_cast<int>(worker_threads) + 2);
    // An arena other than the main one grows its heap with an mprotect call
    // each time an allocation reaches past its top, a page or so at a time
    // unless a pad is asked for; each call takes the process's memory map for
    // writing and stalls the page faults of every other thread. Workers that
    // build much at once (the end index's strips, packed together) otherwise
    // spend more time in those calls than in their work. The pad is address
    // space until it is used (only pages touched count in the resident set);
    // a trimmed arena keeps at most that much free at its top. Setting it
    // also fixes glibc's mmap threshold at its default: large blocks are
    // always mapped and returned when freed.
    ::mallopt(M_TOP_PAD, worker_top_pad);
}

} // namespace tarvane::platform::posix
