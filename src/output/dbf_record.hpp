#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <shapefil.h>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace tarvane {

// One field of an attribute table, as DBFAddField takes it.
struct dbf_field {
    const char* name;
    DBFFieldType type;
    int width;
    int decimals;
};

// Adds `fields` to `table` in their order; false when shapelib refuses one.
bool add_dbf_fields(DBFInfo* table, std::span<const dbf_field> fields);

// One record of a table of `fields`, filled with the bytes that shapelib's
// attribute writers would put there and handed over whole with DBFWriteTuple:
// one call per record instead of one per field, each of which looks the record
// up again, and numbers formatted without shapelib's printf of a double, which
// costs more than all the rest. Fields are named by their index in `fields`;
// a field not filled keeps what it held before (blanks at first).
class dbf_record {
public:
    explicit dbf_record(std::span<const dbf_field> fields);

    // Left-aligned, padded with blanks; cut to the width, byte-wise, when longer.
    void text(std::size_t field, const char* value) noexcept {
        const std::size_t width = width_of(field);
        const std::size_t length = std::min(std::strlen(value), width);
        char* at = at_field(field);
        std::memcpy(at, value, length);
        std::memset(at + length, ' ', width - length);
    }

    // As "%<width>.<decimals>f" would write it: right-aligned, and cut to the
    // width (its leading characters kept) when longer. `format` holds
    // std::to_chars's arguments after the value; an integer is written as
    // shapelib writes it after converting it to a double, which for the
    // integers of 32 bits is exact.
    template <typename Number, typename... Format>
    void number(std::size_t field, Number value, Format... format) noexcept {
        char digits[400]; // the longest double in fixed notation, and more
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, format...);
        if (error != std::errc{}) {
            null(field);
            return;
        }
        const std::size_t width = width_of(field);
        const auto length = static_cast<std::size_t>(end - digits);
        char* at = at_field(field);
        if (length >= width) {
            std::memcpy(at, digits, width);
        } else {
            std::memset(at, ' ', width - length);
            std::memcpy(at + (width - length), digits, length);
        }
    }

    // A numeric field's NULL: asterisks over its whole width.
    void null(std::size_t field) noexcept { std::memset(at_field(field), '*', width_of(field)); }

    // The whole record, deletion flag first, as DBFWriteTuple takes it
    // (through a pointer to non-const, though it only reads it).
    void* data() noexcept { return bytes_.data(); }

private:
    std::size_t width_of(std::size_t field) const noexcept {
        return fields_[field + 1] - fields_[field];
    }
    char* at_field(std::size_t field) noexcept { return &bytes_[fields_[field]]; }

    // Where each field begins, then where the record ends.
    std::vector<std::size_t> fields_;
    std::string bytes_;
};

} // namespace tarvane
