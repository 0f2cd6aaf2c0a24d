/*
 * Checks that shapelib writing through shapelib_file_io produces the same .shp, .shx and .dbf
 * bytes as through its own file layer. One helper fills both pairs of handles with the same data,
 * and the files are compared once both pairs are closed. A second test covers files that cannot be
 * created.
 */
#include "output/shapelib_file_io.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <shapefil.h>
#include <string>
#include <vector>

namespace tarvane {
namespace {

// The same shapes and records, through any pair of handles: many small
// shapes, and a few larger than the file layer's block.
void write_sample(SHPHandle shapes, DBFHandle table) {
    // The attribute writes below use these field indexes, 0 and 1, so the order of the two calls
    // matters.
    ASSERT_EQ(DBFAddField(table, "__ID", FTInteger, 10, 0), 0);
    ASSERT_EQ(DBFAddField(table, "NAME", FTString, 32, 0), 1);
    std::vector<double> xs, ys;
    for (int i = 0; i < 3000; ++i) {
        // Shapes 7, 507 and so on up to 2507 get 6000 vertices, 96000 bytes of coordinates each;
        // the others get 1 to 40.
        const int count = i % 500 == 7 ? 6000 : 1 + i % 40;
        xs.clear();
        ys.clear();
        for (int v = 0; v < count; ++v) {
            xs.push_back(200000.0 + i + v * 0.25);
            ys.push_back(-5.5 * v + i);
        }
        SHPObject* shape = SHPCreateSimpleObject(SHPT_ARC, count, xs.data(), ys.data(), nullptr);
        const int record = SHPWriteObject(shapes, -1, shape);
        SHPDestroyObject(shape);
        ASSERT_EQ(record, i);
        DBFWriteIntegerAttribute(table, record, 0, 2 * record + 1000);
        DBFWriteStringAttribute(table, record, 1,
                                i % 3 == 0 ? "Road" : "a rather long name of 40 bytes");
    }
}

TEST(shapelib_file_io, writes_the_bytes_of_shapelibs_own_file_layer) {
    testing::temp_dir dir;
    const std::string plain = (dir / "plain").string();
    const std::string buffered = "buffered";
    const platform::directory held = platform::directory::open(dir.path());
    {
        SHPHandle shapes = SHPCreate((plain + ".shp").c_str(), SHPT_ARC);
        DBFHandle table = DBFCreate((plain + ".dbf").c_str());
        ASSERT_NE(shapes, nullptr);
        ASSERT_NE(table, nullptr);
        write_sample(shapes, table);
        SHPClose(shapes);
        DBFClose(table);
    }
    shapelib_file_io shapes_io(held);
    shapelib_file_io table_io(held);
    {
        // Leaving this scope closes the handles, so what closing writes is included when failed()
        // and the files are read.
        shp_handle shapes = shapes_io.create_shapefile(buffered + ".shp", SHPT_ARC);
        dbf_handle table = table_io.create_table(buffered + ".dbf");
        ASSERT_TRUE(shapes);
        ASSERT_TRUE(table);
        write_sample(shapes.get(), table.get());
    }
    EXPECT_FALSE(shapes_io.failed());
    EXPECT_FALSE(table_io.failed());
    for (const char* extension : {".shp", ".shx", ".dbf"}) {
        const std::string expected = testing::read_file(plain + extension);
        // A .shp or .shx header alone takes 100 bytes, so two files without records cannot pass as
        // equal.
        EXPECT_GT(expected.size(), 100u);
        EXPECT_TRUE(expected == testing::read_file(dir / (buffered + extension))) << extension;
    }
}

TEST(shapelib_file_io, a_file_that_cannot_be_created_gives_no_handle) {
    testing::temp_dir dir;
    const platform::directory held = platform::directory::open(dir.path());
    shapelib_file_io io(held);
    // The new temporary directory has no "missing" subdirectory, so both creations must fail.
    EXPECT_FALSE(io.create_shapefile("missing/roads.shp", SHPT_ARC));
    EXPECT_FALSE(io.create_table("missing/roads.dbf"));
    EXPECT_TRUE(io.failed());
}

} // namespace
} // namespace tarvane
