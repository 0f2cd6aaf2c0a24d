/*
 * Builds small road networks in memory and lists what a run left in the output directory. Each
 * chain becomes a row of straight pieces joined by pointers in both directions, and the network
 * gets one entry with the chain's head, tail and piece count. Pieces, elements and rules are
 * referred to by address, so their containers must not move them while later calls add more.
 */
#include "road_fixture.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tarvane::testing {

const tag_rule& road_fixture::layer(const std::string& name) {
    network.layer_names.insert(name);
    return rules_.emplace_back(tag_rule{tag_kind::layer, name, {}});
}

void road_fixture::chain(const std::vector<world_point>& points, const tag_rule& rule) {
    chain(points, std::vector<const tag_rule*>(points.size() - 1, &rule));
}

// Needs at least two points, and one rule per piece: rules[i] covers the stretch from point i to
// point i + 1.
void road_fixture::chain(const std::vector<world_point>& points,
                         const std::vector<const tag_rule*>& rules) {
    road_piece* previous = nullptr;
    road_end* head = nullptr;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const world_point from = points[i];
        const world_point to = points[i + 1];
        road_element& element = elements_.emplace_back();
        element.name = "piece";
        element.end = {to.x - from.x, to.y - from.y};
        road_piece& piece = network.pieces.emplace_back();
        piece.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, from.x, 0, from.y};
        piece.element = &element;
        piece.rule = rules[i];
        piece.front = {&piece, from, nullptr};
        // World position of the element's end: from (100, 0) to (100, 100) the offset is (0, 100)
        // and the back lies at (100, 100).
        piece.back = {&piece, {element.end.x + from.x, element.end.z + from.y}, nullptr};
        piece.two_ended = true;
        if (previous != nullptr) {
            previous->back.link = &piece.front;
            piece.front.link = &previous->back;
        } else {
            head = &piece.front;
        }
        previous = &piece;
    }
    network.chains.push_back({head, &previous->back, points.size() - 1});
}

std::vector<std::string> road_fixture::listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so callers could not compare the list unsorted.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<world_point> zigzag(int count, world_point origin) {
    std::vector<world_point> points;
    for (int i = 0; i < count; ++i) {
        points.push_back(
            {origin.x + 10.0f * static_cast<float>(i), origin.y + ((i % 2) != 0 ? 50.0f : 0.0f)});
    }
    return points;
}

} // namespace tarvane::testing
