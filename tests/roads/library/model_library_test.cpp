/*
 * Exercises the search for road model files through an ordered list of search-path entries. A test
 * writes small generated model files below a temporary directory, builds a model_library over
 * folders in it and calls lookup with a key and a file name. The outcome is then read from the
 * return value and from three collections: models, missing and without_road_points. A file that
 * cannot be read or parsed shows up as an arma::format_exception instead. Pieces of different
 * width show which of several candidate files was taken.
 */
#include "arma/exceptions.hpp"
#include "roads/library/model_library.hpp"
#include "support/p3d_writer.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Spelled with backslashes while the files are written with forward slashes, so finding it depends
// on both being taken as separators.
const std::string name = "ca\\roads\\asf1_25.p3d";

// A straight piece of the given width, so that tests can tell files apart.
std::string road_file(float width) {
    // LB and PB lie half the width either side of x = 0: a width of 12 gives x = -6 and x = 6.
    const float half = width / 2;
    return testing::p3d_file_bytes(testing::road_model_p3d({{"LB", {-half, 0, -12.5f}},
                                                            {"PB", {half, 0, -12.5f}},
                                                            {"LE", {-half, 0, 12.5f}},
                                                            {"PE", {half, 0, 12.5f}}}));
}

// A readable model whose points carry no LB, PB, LE or PE names, so parsing succeeds but yields no
// road model.
std::string plain_file() {
    testing::p3d_model model;
    model.lods.push_back(testing::points_lod(1.0f, {{1, 2, 3}, {4, 5, 6}}));
    return testing::p3d_file_bytes(model);
}

class model_library_test : public ::testing::Test {
protected:
    // Creates nothing, so a folder that a test has not written to stands for a search-path entry
    // that does not exist.
    fs::path entry(const std::string& folder) const { return dir_ / folder; }
    void write(const std::string& relative, const std::string& bytes) {
        testing::write_file(dir_ / relative, bytes);
    }
    // PB.x minus LB.x equals the width because road_file lays the edge along x; a shift of the
    // whole model cancels out.
    static float width(const road_model& model) {
        return model.lb_pb.second.x - model.lb_pb.first.x;
    }

    testing::temp_dir dir_;
};

TEST_F(model_library_test, found_models_are_stored_under_their_name) {
    write("P/ca/roads/asf1_25.p3d", road_file(12));
    model_library library({entry("P")});
    EXPECT_TRUE(library.lookup(name, name));
    ASSERT_TRUE(library.models().contains(name));
    const road_model& model = library.models().at(name);
    EXPECT_EQ(model.name, name);
    EXPECT_EQ(model.elements.at(0).name, name);
    EXPECT_FLOAT_EQ(width(model), 12.0f);
    EXPECT_THAT(library.missing(), IsEmpty());
    EXPECT_THAT(library.without_road_points(), IsEmpty());
}

TEST_F(model_library_test, the_first_entry_holding_the_file_wins) {
    write("A/ca/roads/asf1_25.p3d", road_file(12));
    write("B/ca/roads/asf1_25.p3d", road_file(9));
    // "none" does not exist and is passed over without an error; A then answers with width 12, and
    // B's 9 must not show.
    model_library library({entry("none"), entry("A"), entry("B")});
    EXPECT_TRUE(library.lookup(name, name));
    EXPECT_FLOAT_EQ(width(library.models().at(name)), 12.0f);
}

// A model name from the world file never reaches outside a search-path entry:
// a ".." component, or a leading separator on the empty entry (the working
// directory) that would start from the root, or a NUL byte, is not looked up
// there, even when a file lies at the place it names. Dots inside a component
// are names.
TEST_F(model_library_test, names_that_leave_their_entry_are_missing) {
    TARVANE_POSIX_ONLY("file names such as ... that Windows refuses");
    // Lies one level above P, so the ".." names that end in secret.p3d point at a real file. Their
    // miss comes from refusing the name, not from an absent file.
    write("secret.p3d", road_file(12));
    write("P/ca/roads/asf1_25.p3d", road_file(12));
    write("P/a..b/.../x.p3d", road_file(12));
    // Swaps the leading "/" for a backslash: "/tmp/d/secret.p3d" becomes "\tmp/d/secret.p3d". A
    // later case puts the "/" back.
    const std::string absolute = "\\" + (dir_ / "secret.p3d").string().substr(1);
    struct name_case {
        std::string entry;
        std::string file_name;
        bool found;
    };
    // The explicit lengths keep the NUL inside the string: "ca\roads\.." is 11 characters, 12 with
    // the NUL. A ".." is refused even where the path would come back into P, as in
    // "ca\..\ca\roads\asf1_25.p3d".
    const std::vector<name_case> cases = {
        {entry("P").string(), "..\\secret.p3d", false},
        {entry("P").string(), "ca\\roads\\..\\..\\..\\secret.p3d", false},
        {entry("P").string(), "ca/../../secret.p3d", false},
        {entry("P").string(), "ca\\..\\ca\\roads\\asf1_25.p3d", false},
        {entry("P").string(), "..", false},
        // A NUL byte would cut the name where the system takes it.
        {entry("P").string(), std::string("ca\\roads\\..\0", 12), false},
        {entry("P").string(), std::string("ca\\roads\\asf1_25.p3d\0junk", 25), false},
        {"", absolute, false},
        {"", "/" + absolute.substr(1), false},
        {entry("P").string(), "a..b\\...\\x.p3d", true},
        {entry("P").string(), "\\ca\\roads\\asf1_25.p3d", true},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.entry + " + " + c.file_name);
        // Each case needs a new library: answers are remembered by key, and all cases share the
        // key "the name".
        model_library library({fs::path(c.entry)});
        EXPECT_EQ(library.lookup("the name", c.file_name), c.found);
        EXPECT_EQ(library.missing().contains("the name"), !c.found);
    }
}

TEST_F(model_library_test, a_file_without_road_points_ends_the_search) {
    write("A/ca/roads/asf1_25.p3d", plain_file());
    write("B/ca/roads/asf1_25.p3d", road_file(12));
    model_library library({entry("A"), entry("B")});
    // The first file found decides, even when it has no road points: B's usable piece is not
    // tried, and the name is not counted as missing.
    EXPECT_FALSE(library.lookup(name, name));
    EXPECT_THAT(library.without_road_points(), ElementsAre(name));
    EXPECT_THAT(library.models(), IsEmpty());
    EXPECT_THAT(library.missing(), IsEmpty());
}

TEST_F(model_library_test, a_directory_at_the_candidate_path_fails_to_read) {
    fs::create_directories(entry("A") / "ca" / "roads" / "asf1_25.p3d");
    write("B/ca/roads/asf1_25.p3d", road_file(12));
    model_library library({entry("A"), entry("B")});
    // Something exists at A's candidate path, so the search neither skips it nor goes on to B. The
    // exception leaves all three collections empty.
    EXPECT_THROW(library.lookup(name, name), arma::format_exception);
    EXPECT_THAT(library.models(), IsEmpty());
    EXPECT_THAT(library.missing(), IsEmpty());
    EXPECT_THAT(library.without_road_points(), IsEmpty());
}

TEST_F(model_library_test, names_on_no_entry_are_missing) {
    write("A/ca/roads/other.p3d", road_file(12));
    model_library library({entry("A"), entry("B")});
    EXPECT_FALSE(library.lookup(name, name));
    EXPECT_FALSE(library.lookup("b", "b"));
    // The names come back in sorted order, not in order of lookup: "b" sorts before "ca\...".
    EXPECT_THAT(library.missing(), ElementsAre("b", name));

    model_library nothing({});
    EXPECT_FALSE(nothing.lookup(name, name));
    EXPECT_THAT(nothing.missing(), ElementsAre(name));
}

TEST_F(model_library_test, the_file_name_is_looked_for_and_the_name_is_the_key) {
    write("A/aliased.p3d", road_file(12));
    model_library library({entry("A")});
    EXPECT_TRUE(library.lookup("first", "aliased.p3d"));
    EXPECT_TRUE(library.lookup("second", "aliased.p3d"));
    ASSERT_EQ(library.models().size(), 2u);
    EXPECT_EQ(library.models().at("first").elements.at(0).name, "first");
    EXPECT_EQ(library.models().at("second").elements.at(0).name, "second");
    // A file called aliased.p3d exists, but here that text is just the key. The file searched for
    // is absent.p3d, and the miss is recorded under the key.
    EXPECT_FALSE(library.lookup("aliased.p3d", "absent.p3d"));
    EXPECT_THAT(library.missing(), ElementsAre("aliased.p3d"));
}

TEST_F(model_library_test, later_lookups_are_answered_from_memory) {
    write("A/ca/roads/asf1_25.p3d", road_file(12));
    write("A/plain.p3d", plain_file());
    model_library library({entry("A")});
    // One lookup for each kind of answer: found, without road points, missing. All three must be
    // made before the disk changes below.
    ASSERT_TRUE(library.lookup(name, name));
    ASSERT_FALSE(library.lookup("plain.p3d", "plain.p3d"));
    ASSERT_FALSE(library.lookup("late.p3d", "late.p3d"));

    // Nothing on disk is consulted again: the files may go or appear.
    fs::remove_all(entry("A"));
    // The new files would turn both earlier refusals into hits if they were looked up again, while
    // the piece that was found is now gone.
    write("A/late.p3d", road_file(12));
    write("A/plain.p3d", road_file(12));
    EXPECT_TRUE(library.lookup(name, name));
    EXPECT_FALSE(library.lookup("plain.p3d", "plain.p3d"));
    EXPECT_FALSE(library.lookup("late.p3d", "late.p3d"));
    EXPECT_THAT(library.missing(), ElementsAre("late.p3d"));
    EXPECT_THAT(library.without_road_points(), ElementsAre("plain.p3d"));
    EXPECT_EQ(library.models().size(), 1u);
}

TEST_F(model_library_test, separators_between_entry_and_file_name) {
    write("A/ca/roads/asf1_25.p3d", road_file(12));
    const std::string bare = (dir_ / "A").string();
    // Three entry endings times two file names give six spellings of one path, from no separator
    // at the joint to one on each side. Joining must yield the same file each time.
    for (const std::string& entry_text : {bare, bare + "/", bare + "\\"}) {
        for (const std::string& file_name : {name, "\\" + name}) {
            model_library library({fs::path(entry_text)});
            EXPECT_TRUE(library.lookup(name, file_name)) << entry_text << " + " << file_name;
        }
    }
    // An empty file name names the entry itself: here the model file.
    model_library library({entry("A/ca/roads/asf1_25.p3d")});
    EXPECT_TRUE(library.lookup("piece", ""));
}

TEST_F(model_library_test, an_empty_entry_is_the_working_directory) {
    write("W/ca/roads/asf1_25.p3d", road_file(12));
    const fs::path previous = fs::current_path();
    fs::current_path(dir_ / "W");
    model_library library({fs::path()});
    const bool found = library.lookup(name, name);
    // The working directory belongs to the whole process, so it is restored before the result is
    // checked and before the temporary directory goes away.
    fs::current_path(previous);
    EXPECT_TRUE(found);
}

TEST_F(model_library_test, letter_case_is_ignored_when_the_exact_path_is_absent) {
    TARVANE_POSIX_ONLY("file names that differ in letter case only; Windows folds case itself");
    write("A/CA/Roads/Asf1_25.p3d", road_file(12));
    write("A/CA/Roads/asf1_25.P3D", road_file(9));
    write("A/ca/Roads/kr_t.p3d", road_file(7));
    // The entry itself is folded too ("a" -> "A").
    model_library library({entry("a")});
    // Two files fold alike: "Asf1_25.p3d" comes first byte by byte.
    EXPECT_TRUE(library.lookup("upper", "CA\\ROADS\\ASF1_25.P3D"));
    // CA is taken as spelled, ROADS folds to Roads, and the file name then matches two files. "A"
    // sorts before "a" in bytes, so the 12 wide piece wins over the 9 wide one.
    EXPECT_FLOAT_EQ(width(library.models().at("upper")), 12.0f);
    // The exact spelling beats byte order: folding would have given the 12 wide file again.
    EXPECT_TRUE(library.lookup("exact", "CA\\Roads\\asf1_25.P3D"));
    EXPECT_FLOAT_EQ(width(library.models().at("exact")), 9.0f);
    // CA exists as spelled, so the search stays inside it, and kr_t.p3d lies under ca. The next
    // lookup starts from ca, folds the rest and finds it.
    EXPECT_FALSE(library.lookup("kr", "CA\\roads\\KR_T.P3D"));
    EXPECT_TRUE(library.lookup("kr_lower", "ca\\roads\\KR_T.P3D"));
    EXPECT_FLOAT_EQ(width(library.models().at("kr_lower")), 7.0f);
    // A directory spelled as written is taken without trying the others.
    EXPECT_FALSE(library.lookup(name, name));
    EXPECT_THAT(library.missing(), ElementsAre(name, "kr"));
}

TEST_F(model_library_test, a_search_error_ends_the_job) {
    TARVANE_POSIX_ONLY("a symbolic link loop, which Wine cannot make");
    // A link to itself makes the path fail with an error other than "not found", so the lookup
    // must throw and not fall through to B.
    fs::create_symlink(dir_ / "loop", dir_ / "loop");
    write("B/ca/roads/asf1_25.p3d", road_file(12));
    model_library library({entry("loop"), entry("B")});
    EXPECT_THROW(library.lookup(name, name), arma::format_exception);
    EXPECT_THAT(library.missing(), IsEmpty());
    EXPECT_THAT(library.models(), IsEmpty());
}

TEST_F(model_library_test, a_model_file_that_is_not_valid_ends_the_job) {
    write("A/ca/roads/asf1_25.p3d", "ODOL");
    model_library library({entry("A")});
    // A file that is found but cannot be parsed is an error, unlike a readable file without road
    // points, which is recorded and answered with false.
    EXPECT_THROW(library.lookup(name, name), arma::format_exception);
    EXPECT_THAT(library.without_road_points(), IsEmpty());
}

} // namespace
} // namespace tarvane
