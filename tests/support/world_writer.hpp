#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Writers for editable world files (.wrp) as the object reader consumes them:
//
//   signature(4) W1 H1 W2 H2 value(4)  grid2: W2*H2*4 bytes  grid1: W1*H1*2 bytes
//   N, then N name-list entries (sized strings, each entry ended by an empty one)
//   object records: transform (12 floats), id (u32), path (u32 count + bytes)
//   optional trailing bytes
namespace tarvane::testing {

struct world_object_record {
    std::array<float, 12> transform{};
    std::uint32_t id = 0;
    std::string model_path;
};

// The header of a world file (everything before the first object record).
struct world_header {
    std::string signature = "8WVR"; // written as given, any length (normally 4 bytes)
    std::uint32_t w1 = 1, h1 = 1, w2 = 2, h2 = 2;
    float value = 4.0f; // the 4-byte value after the grid sizes
    // When set, written in place of the two zero grids (W2*H2*4 + W1*H1*2
    // zero bytes); lets a test write grid sizes the data does not hold.
    std::optional<std::string> grids;
    // Each entry is written as its strings followed by the empty terminator;
    // an entry may hold several strings (or none: just the terminator).
    std::vector<std::vector<std::string>> names;
    // When set, written as N instead of names.size().
    std::optional<std::uint32_t> name_count;
};

struct world_description {
    world_header header;
    std::vector<world_object_record> objects;
    std::string trailing; // raw bytes after the last record
};

// The whole file as bytes.
std::string world_file_bytes(const world_description& world);

// The header alone (grids included) and a single record: building blocks for
// files assembled by hand.
std::string world_header_bytes(const world_header& header);
std::string world_record_bytes(const world_object_record& object);

// The transform of an object standing upright at world (x, y), where x is east
// and y is north (the world's z axis), turned about the vertical axis by
// `yaw_degrees` and scaled uniformly by `scale`.
//
// Yaw is a compass heading: positive turns clockwise seen from above, and the
// model's forward axis (+z) then points at the heading: yaw 0 faces north,
// yaw 90 faces east. A model point (mx, mz) lands at
//   (mx*T[0] + mz*T[6] + T[9], mx*T[2] + mz*T[8] + T[11])
// i.e. (x + s*(mx*cos + mz*sin), y + s*(mz*cos - mx*sin)). Multiples of 90
// degrees give exact 0 and +-1 entries. Height (T[10]) is 0.
std::array<float, 12> placement(float x, float y, float yaw_degrees, float scale = 1.0f);

// Writes a world file straight to disk without holding the objects in memory
// (benchmarks write millions of objects and 4096x4096 grids). The header is
// written by the constructor, zero grids in large blocks; `close` (or the
// destructor) flushes. Throws std::runtime_error when the file can't be
// written.
class world_file_stream_writer {
public:
    world_file_stream_writer(const std::filesystem::path& path, const world_header& header);
    ~world_file_stream_writer();
    world_file_stream_writer(const world_file_stream_writer&) = delete;
    world_file_stream_writer& operator=(const world_file_stream_writer&) = delete;

    void add(const std::array<float, 12>& transform, std::uint32_t id,
             const std::string& model_path);
    void add(const world_object_record& object) {
        add(object.transform, object.id, object.model_path);
    }
    void write_raw(const std::string& bytes);
    std::uint64_t objects_written() const noexcept { return objects_; }
    void close();

private:
    void write(const void* data, std::size_t count);

    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    std::uint64_t objects_ = 0;
};

} // namespace tarvane::testing
