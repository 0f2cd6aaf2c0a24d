#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarvane::fuzzing {

// A named seed input: a file name and its bytes.
using seed = std::pair<std::string, std::string>;

// Seed corpora for the fuzz targets, made with the tests' file writers so
// that they follow the formats as the writers do, never as committed blobs.
std::vector<seed> job_file_seeds();
std::vector<seed> world_file_seeds();
// P3D road models and near-misses: serve both the model target and the
// whole-job target.
std::vector<seed> model_file_seeds();

// The fixed world of the whole-job target: several objects of the fuzzed
// model ("roads\piece.p3d", directly and through an alias) laid out so that
// their ends can meet, plus objects that are filtered out or missing.
std::string job_world_bytes();

} // namespace tarvane::fuzzing
