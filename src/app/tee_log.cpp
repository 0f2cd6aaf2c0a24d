/*
 * Builds the run log stream over both sinks, with a 4096-character buffer.
 */
#include "app/tee_log.hpp"

namespace tarvane {

tee_log::tee_log(std::ostream& console, std::ostream& file)
    : boost::iostreams::stream<tee_device>(tee_device(console, file), buffer_size) {}

} // namespace tarvane
