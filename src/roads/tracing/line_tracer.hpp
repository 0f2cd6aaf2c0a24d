#pragma once

#include "roads/geometry/arc_turns.hpp"
#include "roads/geometry/points.hpp"
#include "roads/network/road_network.hpp"
#include "roads/tracing/line_simplifier.hpp"

namespace tarvane {

// The first tracing stage: turns the pieces of one chain into points along
// their centre lines and drops every point that lies too close to the last
// point it passed on, above all the shared end of two neighbouring pieces.
class line_tracer {
public:
    line_tracer(line_simplifier& simplifier, float coincident_threshold)
        : simplifier_(simplifier), coincident_threshold_(coincident_threshold) {}
    line_tracer(const line_tracer&) = delete;
    line_tracer& operator=(const line_tracer&) = delete;

    // Starts a new line, in this stage and in the later ones.
    void begin_line();
    // Appends the points of `piece` in the direction in which the chain passes
    // through it: from its element's end to its start when `reversed`. Arcs are
    // divided into steps of at most `division_angle` degrees.
    void trace_piece(const road_piece& piece, float division_angle, bool reversed);
    // Passes the line on through the simplifier.
    void end_line();

private:
    void emit(world_point point);

    line_simplifier& simplifier_;
    float coincident_threshold_;
    world_point last_point_;
    bool has_last_point_ = false;
    arc_turns turns_; // of the arcs traced last, from line to line
};

} // namespace tarvane
