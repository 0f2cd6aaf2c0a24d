#pragma once

#include "arma/io/binary_reader.hpp"
#include "arma/world/world_object.hpp"

namespace arma {

// Reads the placed objects of an editable world file one by one. The
// constructor passes over the header: both cell grids (by seeking) and the
// name list. Records follow up to the end of the file; fewer than 52 bytes
// left (a record's transform and id) end the list silently.
class world_file_reader {
public:
    // `reader` stands at the start of the file, stays owned by the caller and
    // must outlive this object.
    explicit world_file_reader(binary_reader& reader);

    // Reads the next record into `object` (reusing its path's storage) and
    // returns true, or returns false when no record follows.
    bool next_object(world_object& object) {
        if (reader_.remaining() < record_fixed_size) {
            return false;
        }
        reader_.read_value(object.transform);
        reader_.read_value(object.id);
        reader_.read_sized_string(object.model_path);
        return true;
    }

    // Transform and id; the path's length and bytes are guarded by their reads.
    static constexpr std::uint64_t record_fixed_size = 52;

private:
    binary_reader& reader_;
};

} // namespace arma
