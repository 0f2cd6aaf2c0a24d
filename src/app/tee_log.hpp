#pragma once

#include <boost/iostreams/stream.hpp>
#include <boost/iostreams/tee.hpp>
#include <ios>
#include <ostream>

namespace tarvane {

using tee_device = boost::iostreams::tee_device<std::ostream, std::ostream>;

// The run log stream: whatever is flushed goes to the console first, then to
// the log file, and a flush flushes both. Writers end every line with
// std::endl, so each complete line reaches both sinks together and the file
// holds exactly the characters the console received. A sink that cannot take
// the characters is passed over; the other still gets them.
class tee_log : public boost::iostreams::stream<tee_device> {
public:
    static constexpr std::streamsize buffer_size = 4096;

    tee_log(std::ostream& console, std::ostream& file);
};

} // namespace tarvane
