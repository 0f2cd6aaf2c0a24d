// A world file's records decoded a part at a time, each part from a guess at
// where its first record begins.
#include "arma/io/binary_reader.hpp"
#include "arma/io/mapped_file_reader_source.hpp"
#include "arma/world/world_file_reader.hpp"
#include "arma/world/world_record_chunks.hpp"
#include "support/read_error.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tarvane::testing;
using ending = arma::world_record_chunks::ending;

// Each test writes its own w.wrp and opens it mapped. record_places reads the file from front to
// back and so gives the record offsets that decoding by parts is checked against.
class world_record_chunks : public ::testing::Test {
protected:
    // Records of ordinary paths of varied lengths.
    void write_world(std::uint32_t records) {
        world_description world;
        // The id is the record's index, which lets a test notice a record skipped or read twice.
        // Paths run from 19 to 58 bytes, so with the 56 bytes before the path a record takes 75 to
        // 114 bytes.
        for (std::uint32_t i = 0; i < records; ++i) {
            world.objects.push_back(
                {placement(static_cast<float>(i), 2.0f * static_cast<float>(i), 0), i,
                 "ca\\plants\\tree_" + std::string(i % 40, 'x') + ".p3d"});
        }
        write_file(path, world_file_bytes(world));
    }

    // The offsets where world_file_reader finds the records.
    std::vector<std::uint64_t> record_places() {
        arma::binary_reader reader(arma::io::open_mapped_file_reader_source(path));
        arma::world_file_reader world(reader);
        std::vector<std::uint64_t> places;
        arma::world_object_view object;
        for (;;) {
            // Taken before next_object, which moves the reader past the record. At the end of the
            // records the last position is dropped.
            const auto at = static_cast<std::uint64_t>(reader.position());
            if (!world.next_object(object)) {
                return places;
            }
            places.push_back(at);
        }
    }

    temp_dir dir;
    std::filesystem::path path = dir / "w.wrp";
};

TEST_F(world_record_chunks, a_guess_among_ordinary_records_finds_the_first_record_of_the_part) {
    write_world(3000);
    const std::vector<std::uint64_t> places = record_places();
    arma::binary_reader reader(arma::io::open_mapped_file_reader_source(path));
    // Constructing it reads the header and leaves the reader at the first record, which is where
    // world_record_chunks takes its start from.
    arma::world_file_reader world(reader);
    const arma::world_record_chunks chunks(reader, 1000);
    // 3000 records of 94.5 bytes on average make about 283500 bytes, so parts of 1000 give well
    // over 100 guesses to check.
    ASSERT_GT(chunks.count(), 100u);
    ASSERT_EQ(chunks.first_record(), places.front());

    arma::world_record_chunks::buffer buffer;
    std::uint64_t next = chunks.first_record();
    std::size_t decoded = 0;
    for (std::size_t chunk = 0; chunk < chunks.count(); ++chunk) {
        // std::nullopt makes decode guess where the part's first record begins. The guess is right
        // when it equals the exit of the part before, kept in next.
        const auto result =
            chunks.decode(chunk, buffer, std::nullopt, [&](const arma::world_object_view& object) {
                EXPECT_EQ(object.id, decoded);
                ++decoded;
            });
        // Every guess is right here: no part needs decoding again.
        ASSERT_EQ(result.entry, next) << "part " << chunk;
        ASSERT_EQ(result.end,
                  chunk + 1 < chunks.count() ? ending::next_chunk : ending::end_of_records);
        next = result.exit;
    }
    EXPECT_EQ(decoded, places.size());
}

TEST_F(world_record_chunks, a_file_that_shrank_since_its_size_was_learned_reads_as_a_read_error) {
    write_world(3000);
    arma::binary_reader reader(arma::io::open_mapped_file_reader_source(path));
    arma::world_file_reader world(reader);
    const arma::world_record_chunks chunks(reader, 4096);
    // The chunks must exist before the cut, so that they still count on the old size. 5000 bytes
    // are more than one part of 4096, so the loss reaches beyond the last part.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 5000);

    arma::world_record_chunks::buffer buffer;
    std::uint64_t next = chunks.first_record();
    auto result = chunks.decode(0, buffer, next, [](const arma::world_object_view&) {});
    // Here each part gets the exit of the one before as its known entry, so no guess is involved.
    // The loop stops at the first ending other than next_chunk.
    for (std::size_t chunk = 1; result.end == ending::next_chunk; ++chunk) {
        result = chunks.decode(chunk, buffer, result.exit, [](const arma::world_object_view&) {});
    }
    EXPECT_EQ(result.end, ending::read_error);
    EXPECT_EQ(read_error_of([&] { arma::world_record_chunks::throw_for(result.end); }),
              "format: Error while reading file.");
}

} // namespace
