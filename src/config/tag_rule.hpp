#pragma once

#include <cstdint>
#include <regex>
#include <string>

namespace tarvane {

enum class tag_kind : std::int32_t { remove = 0, layer = 1, glue = 2 };

// One rule of the job's tag list. A model takes the last rule whose pattern is
// found anywhere in its model name.
struct tag_rule {
    tag_kind kind = tag_kind::layer;
    std::string name; // layer name for `layer` rules, empty otherwise
    std::regex pattern;
};

} // namespace tarvane
