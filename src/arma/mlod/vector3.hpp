/*
 * Three packed floats that file bytes can fill directly, and a box made of two such corners.
 */
#pragma once

namespace arma::mlod {

struct vector3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

static_assert(sizeof(vector3) == 12, "normals are read straight into vector3 tables");

// An axis-aligned box.
struct box {
    vector3 min;
    vector3 max;
};

} // namespace arma::mlod
