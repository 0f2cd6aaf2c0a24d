#pragma once

#include "roads/geometry/points.hpp"
#include "roads/tracing/douglas_peucker.hpp"
#include "roads/tracing/point_sink.hpp"

#include <vector>

namespace tarvane {

// The second tracing stage: collects the points of one line and, at its end,
// removes those that deviate too little from the line through their kept
// neighbours (Douglas-Peucker) before passing the rest on to the sink.
class line_simplifier {
public:
    // A negative `threshold` switches simplification off.
    line_simplifier(point_sink& sink, float threshold) : sink_(sink), threshold_(threshold) {}
    line_simplifier(const line_simplifier&) = delete;
    line_simplifier& operator=(const line_simplifier&) = delete;

    // Starts a new line: drops the buffered points and resets the sink.
    void reset();
    void add(world_point point) { buffer_.push_back(point); }
    // Simplifies the buffered line, passes what is kept to the sink and empties
    // the buffer.
    void flush();

private:
    point_sink& sink_;
    float threshold_;
    // Both keep their storage from line to line.
    std::vector<world_point> buffer_;
    douglas_peucker douglas_peucker_;
};

} // namespace tarvane
