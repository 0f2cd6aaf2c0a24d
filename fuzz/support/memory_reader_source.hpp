#pragma once

#include "arma/io/reader_source.hpp"

#include <cstddef>
#include <cstdint>

namespace tarvane::fuzzing {

// A byte source over memory the caller keeps alive: lets the format readers run
// on a fuzz input without touching the file system. Delivers at most `chunk`
// bytes per read so that the reader's refill and block-crossing paths run on
// small inputs too.
class memory_reader_source final : public arma::io::reader_source {
public:
    memory_reader_source(const void* data, std::size_t size, std::uint64_t chunk = 4096);

    std::uint64_t read(void* buffer, std::uint64_t count) override;
    void seek(std::int64_t position) override;
    std::int64_t size() override;
    bool reads_at() const noexcept override { return true; }
    std::uint64_t read_at(void* buffer, std::uint64_t count, std::uint64_t offset) const override;

private:
    const unsigned char* data_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    std::uint64_t chunk_;
};

} // namespace tarvane::fuzzing
