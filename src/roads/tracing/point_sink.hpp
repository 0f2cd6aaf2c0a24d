#pragma once

namespace tarvane {

// Where traced road lines go. The output layer implements it (the shape
// builder), so line tracing does not depend on how shapes are written.
class point_sink {
public:
    virtual ~point_sink() = default;
    // Starts a new line, discarding anything buffered for the previous one.
    virtual void reset() = 0;
    // Appends one kept point (world east, world north) of the current line.
    virtual void add_point(float x, float y) = 0;
};

} // namespace tarvane
