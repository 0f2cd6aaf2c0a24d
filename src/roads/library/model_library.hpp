#pragma once

#include "roads/library/model_file_finder.hpp"
#include "roads/library/road_model.hpp"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarvane {

// Resolves each distinct model name once on the search path, reads it into a
// road model and remembers the outcome: found, missing or without road points.
class model_library {
public:
    explicit model_library(std::vector<std::filesystem::path> search_path);
    ~model_library();
    model_library(const model_library&) = delete;
    model_library& operator=(const model_library&) = delete;

    // `name` is the model path as the world names it; `file_name` the file to
    // look for (its alias, or the name itself), bytes that are turned into a
    // file name by platform::game_file_name_text. True when `models` holds a
    // road model for `name` afterwards.
    bool lookup(const std::string& name, const std::string& file_name);
    // Reads the model file at `path` for `name`: true and stored in `models`,
    // or false and recorded as without road points. Reader errors propagate.
    bool load(const std::filesystem::path& path, const std::string& name);

    const std::vector<std::filesystem::path>& search_path() const { return search_path_; }
    const std::set<std::string>& missing() const { return missing_; }
    const std::set<std::string>& without_road_points() const { return without_road_points_; }
    const std::map<std::string, road_model>& models() const { return models_; }

private:
    std::vector<std::filesystem::path> search_path_;
    std::set<std::string> missing_;
    std::set<std::string> without_road_points_;
    std::map<std::string, road_model> models_;
    model_file_finder finder_; // keeps the directory listings for the whole job
};

} // namespace tarvane
