#pragma once

namespace tarvane {

// A point in a model's horizontal plane: the model's x and z axes (y is up and
// dropped), relative to the centre of the model's bounding box.
struct model_point {
    float x = 0.0f;
    float z = 0.0f;
};

// A point on the ground plane of the world: x east, y north (the world's z).
struct world_point {
    float x = 0.0f;
    float y = 0.0f;
};

} // namespace tarvane
