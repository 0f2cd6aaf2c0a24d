/*
 * Writes the same records to two tables, one through shapelib's attribute writers and one through
 * dbf_record with DBFWriteTuple, and expects the files to be equal byte for byte. Both functions
 * build their table from the same field list and choose the call by what the variant holds, so a
 * value must stand at the index of its field. The attribute writers give the expected bytes.
 */
#include "output/dbf_record.hpp"
#include "support/temp_dir.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <shapefil.h>
#include <string>
#include <variant>
#include <vector>

namespace tarvane {
namespace {

// A field's value in one record: an integer, a double, text, or NULL.
using value = std::variant<std::int64_t, double, std::string, std::monostate>;
using record = std::vector<value>;

// The fields of every table written here: those of the road table and those
// of the end report's kinds, each of a width in use.
constexpr dbf_field fields[] = {
    {"__ID", FTInteger, 10, 0},  {"__LAYER", FTString, 32, 0}, {"NEAR", FTDouble, 12, 3},
    {"OBJECT", FTDouble, 10, 0}, {"KIND", FTString, 12, 0},
};

// The table through shapelib's attribute writers, one call per field.
std::string write_by_attributes(const std::string& name, const std::vector<record>& records) {
    DBFHandle table = DBFCreate(name.c_str());
    EXPECT_NE(table, nullptr);
    EXPECT_TRUE(add_dbf_fields(table, fields));
    for (int r = 0; r < static_cast<int>(records.size()); ++r) {
        for (int f = 0; f < static_cast<int>(records[r].size()); ++f) {
            const value& v = records[r][f];
            if (const auto* integer = std::get_if<std::int64_t>(&v)) {
                if (fields[f].type == FTInteger) {
                    DBFWriteIntegerAttribute(table, r, f, static_cast<int>(*integer));
                } else {
                    // OBJECT takes values up to 4294967295, past the range of int; a double holds
                    // them exactly.
                    DBFWriteDoubleAttribute(table, r, f, static_cast<double>(*integer));
                }
            } else if (const auto* real = std::get_if<double>(&v)) {
                DBFWriteDoubleAttribute(table, r, f, *real);
            } else if (const auto* text = std::get_if<std::string>(&v)) {
                DBFWriteStringAttribute(table, r, f, text->c_str());
            } else {
                DBFWriteNULLAttribute(table, r, f);
            }
        }
    }
    // Shapelib keeps the current record in memory until the close, so the file can be read back
    // only after it.
    DBFClose(table);
    return testing::read_file(name);
}

// The same through one dbf_record, every record handed over whole.
std::string write_by_records(const std::string& name, const std::vector<record>& records) {
    DBFHandle table = DBFCreate(name.c_str());
    EXPECT_NE(table, nullptr);
    EXPECT_TRUE(add_dbf_fields(table, fields));
    // One object serves all the records, so anything a longer value or a NULL left behind for the
    // next record would show up as a difference between the files.
    dbf_record bytes(fields);
    for (int r = 0; r < static_cast<int>(records.size()); ++r) {
        for (std::size_t f = 0; f < records[r].size(); ++f) {
            const value& v = records[r][f];
            if (const auto* integer = std::get_if<std::int64_t>(&v)) {
                if (fields[f].type == FTInteger) {
                    bytes.number(f, static_cast<int>(*integer));
                } else {
                    // 4294967295 fits here; cast to int as in the branch above, it would come out
                    // as -1.
                    bytes.number(f, static_cast<std::uint32_t>(*integer));
                }
            } else if (const auto* real = std::get_if<double>(&v)) {
                // Fixed notation with the field's own decimals: NEAR has three, so -2.5 becomes
                // -2.500.
                bytes.number(f, *real, std::chars_format::fixed, fields[f].decimals);
            } else if (const auto* text = std::get_if<std::string>(&v)) {
                bytes.text(f, text->c_str());
            } else {
                bytes.null(f);
            }
        }
        // The tuple is taken as raw bytes, so padding and cutting to the field widths must already
        // be done in them.
        EXPECT_TRUE(DBFWriteTuple(table, r, bytes.data()));
    }
    DBFClose(table);
    return testing::read_file(name);
}

TEST(dbf_record, writes_the_bytes_of_shapelibs_attribute_writers) {
    constexpr int int_max = std::numeric_limits<int>::max();
    constexpr int int_min = std::numeric_limits<int>::min();
    // 26 letters and 6 digits fill the 32 bytes of __LAYER exactly. The 40-byte name is 8 too long
    // for it, and both are too long for the 12 of KIND.
    const std::string name_32 = "abcdefghijklmnopqrstuvwxyz012345";
    const std::string name_40 = name_32 + "6789ABCD";
    // "é" is two bytes, the 32nd and the 33rd: the cut leaves half of it.
    const std::string cut_character = name_32.substr(0, 31) + "\xc3\xa9" + "x";
    const std::string null_text = {};
    const std::monostate null;
    struct table_case {
        const char* what;
        std::vector<record> records;
    };
    // The numbers sit on both sides of the field widths. In __ID, 10 wide, 1000000000 and
    // -999999999 just fit, while -1000000000 needs 11 characters. In NEAR, 12 wide with three
    // decimals, 12345678.125 just fits and 123456789.250 needs 13. 0.0005 and 0.0015 test the
    // rounding of the third decimal.
    const table_case cases[] = {
        {"no records", {}},
        {"short values",
         {{std::int64_t{1000}, std::string("Road"), 0.0, std::int64_t{0}, std::string("open")},
          {std::int64_t{-1}, std::string(""), -2.5, std::int64_t{7}, std::string("")}}},
        {"names of 32 and 40 bytes, and one cut inside a character",
         {{std::int64_t{1000}, name_32, 1.0, std::int64_t{1}, name_40},
          {std::int64_t{1002}, name_40, 1.0, std::int64_t{1}, name_32},
          {std::int64_t{1004}, cut_character, 1.0, std::int64_t{1}, cut_character}}},
        {"record numbers up to the width and beyond it",
         {{std::int64_t{999999999}, null_text, 0.0, std::int64_t{0}, null_text},
          {std::int64_t{1000000000}, null_text, 0.0, std::int64_t{0}, null_text},
          {std::int64_t{int_max}, null_text, 0.0, std::int64_t{0}, null_text},
          {std::int64_t{-999999999}, null_text, 0.0, std::int64_t{0}, null_text},
          {std::int64_t{-1000000000}, null_text, 0.0, std::int64_t{0}, null_text},
          {std::int64_t{int_min}, null_text, 0.0, std::int64_t{0}, null_text}}},
        {"object ids and distances of every length",
         {{std::int64_t{0}, null_text, 0.0005, std::int64_t{4294967295}, null_text},
          {std::int64_t{0}, null_text, 0.0015, std::int64_t{999999999}, null_text},
          {std::int64_t{0}, null_text, 12345678.125, std::int64_t{1}, null_text},
          {std::int64_t{0}, null_text, 123456789.25, std::int64_t{1}, null_text},
          {std::int64_t{0}, null_text, -1e300, std::int64_t{1}, null_text}}},
        {"NULL numbers, then numbers over them",
         {{null, null_text, null, null, null_text},
          {std::int64_t{5}, null_text, 3.0, std::int64_t{5}, null_text}}},
    };
    testing::temp_dir dir;
    for (const table_case& c : cases) {
        const std::string expected =
            write_by_attributes((dir / "attributes.dbf").string(), c.records);
        // The header takes 32 bytes and each of the five fields another 32, which makes 192, and a
        // terminator follows, so even the table without records is longer. Without this check, two
        // files that both came out empty would pass as equal.
        ASSERT_GT(expected.size(), 32u * 6) << c.what;
        EXPECT_TRUE(expected == write_by_records((dir / "records.dbf").string(), c.records))
            << c.what;
    }
}

} // namespace
} // namespace tarvane
