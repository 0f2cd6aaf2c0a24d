#pragma once

#include "arma/io/binary_reader.hpp"
#include "arma/world/world_object.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

namespace arma {

// Reads the placed objects of an editable world file one by one. The
// constructor passes over the header: both cell grids (by seeking) and the
// name list. Records follow up to the end of the file; fewer than 52 bytes
// left (a record's transform and id) end the list silently.
class world_file_reader {
public:
    // The first four bytes of a world file; they are not checked.
    using signature = std::array<char, 4>;
    static constexpr signature editable_signature{'8', 'W', 'V', 'R'};
    static constexpr signature binarized_signature{'O', 'P', 'R', 'W'};

    // `reader` stands at the start of the file, stays owned by the caller and
    // must outlive this object. `signature_read` is told the signature as soon
    // as it is read, before the rest of the header can fail.
    explicit world_file_reader(
        binary_reader& reader,
        const std::function<void(const signature&)>& signature_read = nullptr);

    // Reads the next record into `object` (reusing its path's storage) and
    // returns true, or returns false when no record follows.
    bool next_object(world_object& object) {
        world_object_view view;
        if (!next_object(view)) {
            return false;
        }
        object.transform = view.transform;
        object.id = view.id;
        object.model_path.assign(view.model_path);
        return true;
    }

    // The same without copying the path: `object` shows it where it lies,
    // until the next call.
    bool next_object(world_object_view& object) {
        if (reader_.remaining() < record_fixed_size) {
            reader_.verify_source();
            return false;
        }
        if (!view_in_place(object)) {
            reader_.read_value(crossing_.transform);
            reader_.read_value(crossing_.id);
            reader_.read_sized_string(crossing_.model_path);
            object = {crossing_.transform, crossing_.id, crossing_.model_path};
        }
        // Bytes of a mapped file that shrank read as zeros: no object goes
        // out that was decoded from them.
        reader_.check_source();
        return true;
    }

    // Transform and id; the path's length and bytes are guarded by their reads.
    static constexpr std::uint64_t record_fixed_size = 52;
    // Then the path's length: the bytes before the path.
    static constexpr std::uint64_t record_head_size = record_fixed_size + sizeof(std::uint32_t);

    // Shows the record at `record`, whose path is `length` bytes long and
    // lies wholly among the bytes there, in `object`.
    static void view_record(const unsigned char* record, std::uint32_t length,
                            world_object_view& object) noexcept {
        std::memcpy(object.transform.data(), record, sizeof object.transform);
        std::memcpy(&object.id, record + sizeof object.transform, sizeof object.id);
        object.model_path = {reinterpret_cast<const char*>(record + record_head_size), length};
    }

private:
    // Nearly every record lies wholly inside the reader's block: then it is
    // decoded from there with one bounds check instead of three reads. The
    // bytes taken are the same; a record that crosses the block's end, or
    // that the file cuts short, is left to the three reads and their errors.
    bool view_in_place(world_object_view& object) {
        const unsigned char* head = reader_.peek(record_head_size);
        if (head == nullptr) {
            return false;
        }
        std::uint32_t length = 0;
        std::memcpy(&length, head + record_fixed_size, sizeof length);
        const std::uint64_t size = record_head_size + std::uint64_t{length};
        const unsigned char* record = reader_.peek(size);
        if (record == nullptr) {
            return false;
        }
        view_record(record, length, object);
        reader_.consume(size);
        return true;
    }

    binary_reader& reader_;
    world_object crossing_; // a record that crossed the end of the block
};

} // namespace arma
