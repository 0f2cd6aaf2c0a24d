#pragma once

namespace arma::mlod {

// A texture coordinate pair, laid out as in the file.
struct uv {
    float u = 0;
    float v = 0;
};

static_assert(sizeof(uv) == 8, "texture coordinates are read straight into uv tables");

} // namespace arma::mlod
