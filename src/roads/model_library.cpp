// Stub: replaced by the model lookup.
#include "roads/model_library.hpp"

namespace tarvane {
// Takes the list by value and moves it into the member, so a caller that passes a temporary copies
// no paths.
model_library::model_library(std::vector<boost::filesystem::path> search_path)
    : search_path_(std::move(search_path)) {}
model_library::~model_library() = default;
bool model_library::lookup(const std::string&, const std::string&) { return false; }
bool model_library::load(const boost::filesystem::path&, const std::string&) { return false; }
} // namespace tarvane
