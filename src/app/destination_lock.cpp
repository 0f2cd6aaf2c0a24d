/*
 * Takes the lock on construction and refuses the job only in the taken state; any other state
 * passes.
 */
#include "app/destination_lock.hpp"

#include "errors/application_exception.hpp"

namespace tarvane {

destination_lock::destination_lock(const platform::directory& destination) : lock_(destination) {
    if (lock_.state() == platform::lock_state::taken) {
        throw application_exception("Another job is writing into the destination directory.");
    }
}

} // namespace tarvane
