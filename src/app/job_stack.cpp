/*
 * Runs the job through the platform's job thread with a 256 MiB stack, handing over beforehand
 * what an overflow reports and returns.
 */
#include "app/job_stack.hpp"

#include "app/application.hpp"
#include "platform/job_thread.hpp"

#include <cstddef>

namespace tarvane {

namespace {

constexpr std::size_t stack_size = std::size_t{256} << 20;

constexpr char overflow_message[] =
    "The job ran out of stack space: a tag rule pattern is too long or too deeply nested.\n";

} // namespace

int run_on_job_stack(const std::function<int()>& job) {
    // The length leaves out the array's terminating null character.
    return platform::run_on_job_thread(
        job, stack_size, {{overflow_message, sizeof overflow_message - 1}, exit_status::failed});
}

} // namespace tarvane
