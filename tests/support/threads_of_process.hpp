#pragma once

#include <cstddef>

namespace tarvane::testing {

// The threads of this process, as the system lists them.
std::size_t threads_of_process();

} // namespace tarvane::testing
