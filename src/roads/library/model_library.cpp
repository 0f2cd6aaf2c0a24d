#include "roads/library/model_library.hpp"

#include "platform/path_text.hpp"

#include <utility>

namespace tarvane {

model_library::model_library(std::vector<std::filesystem::path> search_path)
    : search_path_(std::move(search_path)) {}

model_library::~model_library() = default;

bool model_library::lookup(const std::string& name, const std::string& file_name) {
    if (models_.contains(name)) {
        return true;
    }
    if (missing_.contains(name) || without_road_points_.contains(name)) {
        return false;
    }
    // The first entry that holds anything under the name decides, even when
    // what it holds is unreadable or has no road points. A name that would
    // reach outside an entry is not looked up there: a model name comes from
    // the world file, which may be anyone's.
    const std::string file_text = platform::game_file_name_text(file_name);
    for (const std::filesystem::path& entry : search_path_) {
        const std::string entry_text = platform::utf8_text(entry);
        if (!model_file_finder::stays_inside(entry_text, file_text)) {
            continue;
        }
        const std::optional<std::filesystem::path> path =
            finder_.find(model_file_finder::candidate(entry_text, file_text));
        if (path) {
            return load(*path, name);
        }
    }
    missing_.insert(name);
    return false;
}

bool model_library::load(const std::filesystem::path& path, const std::string& name) {
    std::optional<road_model> model = read_road_model(path, name);
    if (!model) {
        without_road_points_.insert(name);
        return false;
    }
    models_.emplace(name, std::move(*model));
    return true;
}

} // namespace tarvane
