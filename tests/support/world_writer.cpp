/*
 * Builds world files, either whole in memory or streamed to disk. Both ways use the same helpers
 * for the fixed header, the grid size and the name list, so a change to the header reaches both.
 * The streaming writer puts out the header in its constructor and then appends records or raw
 * bytes in the order of the calls. Header fields are written as given, even where they contradict
 * the data that follows.
 */
#include "support/world_writer.hpp"

#include "support/byte_writer.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace tarvane::testing {

namespace {

// Everything before the grids.
void write_fixed_header(byte_writer& out, const world_header& header) {
    out.raw(header.signature)
        .u32(header.w1)
        .u32(header.h1)
        .u32(header.w2)
        .u32(header.h2)
        .f32(header.value);
}

std::uint64_t grid_bytes(const world_header& header) {
    // Widened to 64 bits first, since 32-bit products would wrap: 32768 * 32768 * 4 is already
    // 2^32. The default sizes give 2 * 2 * 4 + 1 * 1 * 2 = 18 bytes.
    return std::uint64_t{header.w2} * header.h2 * 4 + std::uint64_t{header.w1} * header.h1 * 2;
}

// Everything after the grids.
void write_name_list(byte_writer& out, const world_header& header) {
    out.u32(header.name_count ? *header.name_count
                              : static_cast<std::uint32_t>(header.names.size()));
    for (const auto& entry : header.names) {
        for (const auto& text : entry) {
            out.sized_string(text);
        }
        // A zero length is the empty string that ends the entry. An empty text inside an entry
        // looks the same to a reader and ends the entry early.
        out.u32(0);
    }
}

void write_record(byte_writer& out, const std::array<float, 12>& transform, std::uint32_t id,
                  const std::string& model_path) {
    for (float value : transform) {
        out.f32(value);
    }
    out.u32(id).sized_string(model_path);
}

// Exact values at the quarter turns so that tests can compare positions exactly.
void sin_cos_degrees(float degrees, float& s, float& c) {
    // fmod is exact and keeps the sign of the angle: 450 becomes 90, while -90 stays -90 and is
    // moved to 270 on the next line. That is why the quarter turns can be compared with == below.
    const double turn = std::fmod(static_cast<double>(degrees), 360.0);
    const double normal = turn < 0 ? turn + 360.0 : turn;
    if (normal == 0.0) {
        s = 0.0f, c = 1.0f;
    } else if (normal == 90.0) {
        s = 1.0f, c = 0.0f;
    } else if (normal == 180.0) {
        s = 0.0f, c = -1.0f;
    } else if (normal == 270.0) {
        s = -1.0f, c = 0.0f;
    } else {
        const double radians = normal * (3.14159265358979323846 / 180.0);
        s = static_cast<float>(std::sin(radians));
        c = static_cast<float>(std::cos(radians));
    }
}

} // namespace

std::string world_header_bytes(const world_header& header) {
    byte_writer out;
    write_fixed_header(out, header);
    if (header.grids) {
        out.raw(*header.grids);
    } else {
        out.zeros(static_cast<std::size_t>(grid_bytes(header)));
    }
    write_name_list(out, header);
    return out.take();
}

std::string world_record_bytes(const world_object_record& object) {
    byte_writer out;
    write_record(out, object.transform, object.id, object.model_path);
    return out.take();
}

std::string world_file_bytes(const world_description& world) {
    std::string bytes = world_header_bytes(world.header);
    byte_writer records;
    for (const auto& object : world.objects) {
        write_record(records, object.transform, object.id, object.model_path);
    }
    bytes += records.bytes();
    bytes += world.trailing;
    return bytes;
}

std::array<float, 12> placement(float x, float y, float yaw_degrees, float scale) {
    float s = 0.0f;
    float c = 0.0f;
    // With yaw 90 and scale 2, s is 1 and c is 0, so the row for the model's z axis becomes (2, 0,
    // 0): forward points east at twice the length.
    sin_cos_degrees(yaw_degrees, s, c);
    // Rows: images of the model's x, y and z axes, then the position.
    return {scale * c, 0.0f, -(scale * s), 0.0f, scale, 0.0f,
            scale * s, 0.0f, scale * c,    x,    0.0f,  y};
}

world_file_stream_writer::world_file_stream_writer(const std::filesystem::path& path,
                                                   const world_header& header)
    : buffer_(std::size_t{1} << 20) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        throw std::runtime_error("cannot create " + path.string());
    }
    // setvbuf has to come before any other operation on the stream. The stream goes on using
    // buffer_, which must therefore not be resized or freed until the file is closed.
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());

    byte_writer head;
    write_fixed_header(head, header);
    write(head.bytes().data(), head.size());
    if (header.grids) {
        write(header.grids->data(), header.grids->size());
    } else {
        // One block of 1 MiB is written repeatedly, so a 4096x4096 grid of 4-byte cells does not
        // need its 64 MiB in memory.
        const std::vector<char> block(std::size_t{1} << 20, '\0');
        for (std::uint64_t left = grid_bytes(header); left > 0;) {
            const std::size_t count = left < block.size() ? left : block.size();
            write(block.data(), count);
            left -= count;
        }
    }
    byte_writer names;
    write_name_list(names, header);
    write(names.bytes().data(), names.size());
}

world_file_stream_writer::~world_file_stream_writer() {
    // A failed last flush can't be reported from here; call close() first to learn of it.
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void world_file_stream_writer::add(const std::array<float, 12>& transform, std::uint32_t id,
                                   const std::string& model_path) {
    // The fixed part of the record is assembled on the stack; the large stdio
    // buffer batches the writes.
    unsigned char fixed[56];
    // The layout must stay that of write_record: twelve floats in bytes 0 to 47, the id at 48, the
    // path length at 52. Shifting out the low byte first gives little-endian order on any host:
    // 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
    for (std::size_t i = 0; i < 12; ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(transform[i]);
        for (int b = 0; b < 4; ++b) {
            fixed[i * 4 + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
    }
    const auto length = static_cast<std::uint32_t>(model_path.size());
    for (int b = 0; b < 4; ++b) {
        fixed[48 + b] = static_cast<unsigned char>(id >> (8 * b));
        fixed[52 + b] = static_cast<unsigned char>(length >> (8 * b));
    }
    write(fixed, sizeof fixed);
    write(model_path.data(), model_path.size());
    // Reached only when both writes succeeded. Records appended through write_raw are not counted.
    ++objects_;
}

void world_file_stream_writer::write_raw(const std::string& bytes) {
    write(bytes.data(), bytes.size());
}

void world_file_stream_writer::write(const void* data, std::size_t count) {
    if (file_ == nullptr) {
        throw std::runtime_error("world file already closed");
    }
    if (count != 0 && std::fwrite(data, 1, count, file_) != count) {
        throw std::runtime_error("error writing world file");
    }
}

void world_file_stream_writer::close() {
    if (file_ == nullptr) {
        return;
    }
    const int result = std::fclose(file_);
    // Cleared before the result is checked, because fclose ends the stream even when it fails and
    // the destructor must not close it again. A second close() then does nothing.
    file_ = nullptr;
    if (result != 0) {
        throw std::runtime_error("error closing world file");
    }
}

} // namespace tarvane::testing
