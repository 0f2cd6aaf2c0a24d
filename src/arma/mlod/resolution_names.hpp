#pragma once

#include <map>
#include <string>

namespace arma::mlod {

// Names of the special level-of-detail resolutions (each key the float
// nearest to the value). For people reading the code and logs; no lookup of
// the tool depends on it.
extern const std::map<float, std::string> resolution_names;

} // namespace arma::mlod
