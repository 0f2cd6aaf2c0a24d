/*
 * Tests how a model name, written with backslashes and in any letter case, is turned into a path
 * that exists on a case-sensitive file system. candidate() joins a search entry and a name purely
 * as text; find() tries the path as written and reads directory listings only where the spelling
 * does not match. The finder remembers its listings between calls, so the order of searches within
 * a test matters to the counts. An absent file yields an empty result, whereas a search that
 * cannot be carried out throws a format_exception.
 */
#include "arma/exceptions.hpp"
#include "roads/library/model_file_finder.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace tarvane {
namespace {

namespace fs = std::filesystem;

struct join_case {
    const char* entry;
    const char* file_name;
    const char* candidate;
};

class model_file_candidate : public ::testing::TestWithParam<join_case> {};

TEST_P(model_file_candidate, joins_entry_and_file_name) {
    const join_case& c = GetParam();
    EXPECT_EQ(model_file_finder::candidate(c.entry, c.file_name), c.candidate);
}

// Backslashes become slashes, and a slash is put between the parts only when neither side brings
// one: "P" and "ca\\a.p3d" give "P/ca/a.p3d". When both bring one, both stay, as in "P//ca/a.p3d".
// An empty entry or an empty name adds no slash.
INSTANTIATE_TEST_SUITE_P(cases, model_file_candidate,
                         ::testing::Values(join_case{"P", "ca\\roads\\a.p3d", "P/ca/roads/a.p3d"},
                                           join_case{"P", "\\ca\\a.p3d", "P/ca/a.p3d"},
                                           join_case{"P/", "ca\\a.p3d", "P/ca/a.p3d"},
                                           join_case{"P\\", "ca\\a.p3d", "P/ca/a.p3d"},
                                           join_case{"P/", "\\ca\\a.p3d", "P//ca/a.p3d"},
                                           join_case{"P\\", "/ca/a.p3d", "P//ca/a.p3d"},
                                           join_case{"", "ca\\a.p3d", "ca/a.p3d"},
                                           join_case{"", "\\ca\\a.p3d", "/ca/a.p3d"},
                                           join_case{"/work/P", "", "/work/P"},
                                           join_case{"", "", ""}));

// Each test gets a new finder with nothing remembered and a directory of its own. find() has to be
// public because search_locked_directory(), outside the class, calls it.
class model_file_finder_test : public ::testing::Test {
public:
    void file(const std::string& relative) { testing::write_file(dir_ / relative, "x"); }
    std::string under(const std::string& relative) const { return (dir_ / relative).string(); }
    std::optional<fs::path> find(const std::string& relative) {
        return finder_.find(under(relative));
    }

    testing::temp_dir dir_;
    model_file_finder finder_;
};

TEST_F(model_file_finder_test, exact_path_needs_no_listing) {
    file("ca/roads/a.p3d");
    EXPECT_EQ(find("ca/roads/a.p3d"), fs::path(under("ca/roads/a.p3d")));
    EXPECT_EQ(finder_.listed_directories(), 0u);
}

TEST_F(model_file_finder_test, letter_case_is_ignored_component_by_component) {
    file("CA/Roads/Asf1_25.p3d");
    EXPECT_EQ(find("ca/roads/ASF1_25.P3D"), fs::path(under("CA/Roads/Asf1_25.p3d")));
    EXPECT_EQ(find("cA/rOADS/asf1_25.p3d"), fs::path(under("CA/Roads/Asf1_25.p3d")));
    EXPECT_EQ(find("ca/roads/asf1_26.p3d"), std::nullopt);
    EXPECT_EQ(find("ca/streets/asf1_25.p3d"), std::nullopt);
    // Directories resolved before answer again, found or not.
    EXPECT_EQ(find("ca/streets/asf1_26.p3d"), std::nullopt);
    EXPECT_EQ(find("ca/ROADS/asf1_25.p3d"), fs::path(under("CA/Roads/Asf1_25.p3d")));
    // A regular file used as a directory counts as not found, not as an error.
    EXPECT_EQ(find("ca/roads/Asf1_25.p3d/x.p3d"), std::nullopt);
}

// Needs a file system that keeps three names differing only in case apart. In ASCII, capitals sort
// before small letters: "R" is 0x52 and "r" 0x72, then "O" 0x4F comes before "o" 0x6F.
TEST_F(model_file_finder_test, written_name_wins_then_the_first_in_byte_order) {
    file("Roads/a.p3d");
    file("roads/a.p3d");
    file("rOADS/a.p3d");
    // "roads" exists as written; only the file name needs folding.
    EXPECT_EQ(find("roads/A.p3d"), fs::path(under("roads/a.p3d")));
    // Nothing as written: "Roads" < "rOADS" < "roads" byte by byte.
    EXPECT_EQ(find("ROADS/A.p3d"), fs::path(under("Roads/a.p3d")));
}

TEST_F(model_file_finder_test, each_directory_is_listed_once) {
    file("CA/Roads/a.p3d");
    file("CA/Roads/b.p3d");
    file("CA/Roads/c.p3d");
    ASSERT_TRUE(find("ca/roads/A.p3d"));
    // The temporary directory (for "ca") and "CA" (for "roads"), "CA/Roads".
    const std::size_t listed = finder_.listed_directories();
    EXPECT_EQ(listed, 3u);
    ASSERT_TRUE(find("ca/roads/B.p3d"));
    ASSERT_TRUE(find("ca/ROADS/c.P3D"));
    EXPECT_FALSE(find("ca/roads/d.p3d"));
    // Two hits, one of them through another spelling of the directory, and one miss leave the
    // count at 3: a miss is answered from the remembered listing too.
    EXPECT_EQ(finder_.listed_directories(), listed);
}

TEST_F(model_file_finder_test, any_kind_of_entry_counts_and_a_trailing_slash_asks_for_a_directory) {
    fs::create_directories(dir_ / "Models" / "Sub");
    file("Models/file.p3d");
    EXPECT_EQ(find("models/sub"), fs::path(under("Models/Sub")));
    // The trailing slash is carried over into the result, and path comparison tells "Sub/" from
    // "Sub".
    EXPECT_EQ(find("models/sub/"), fs::path(under("Models/Sub/")));
    EXPECT_EQ(find("models/FILE.p3d/"), std::nullopt);
    EXPECT_EQ(find("models/FILE.p3d/a.p3d"), std::nullopt);
}

TEST_F(model_file_finder_test, dot_components_are_kept) {
    file("Roads/a.p3d");
    // Comparing paths does not normalise them, so the expected value proves that "." and ".." stay
    // in place while the component after them is still matched without regard to case.
    EXPECT_EQ(find("roads/./../ROADS/a.p3d"), fs::path(under("Roads/./../Roads/a.p3d")));
}

TEST_F(model_file_finder_test, a_dangling_link_does_not_exist) {
    fs::create_symlink(dir_ / "nowhere.p3d", dir_ / "Link.p3d");
    EXPECT_EQ(find("Link.p3d"), std::nullopt);
    // Here the listing does hold a match, "Link.p3d", but its target is missing, so the result is
    // the same as for the exact spelling.
    EXPECT_EQ(find("link.p3d"), std::nullopt);
}

TEST_F(model_file_finder_test, relative_candidates_start_at_the_working_directory) {
    file("Roads/a.p3d");
    const fs::path previous = fs::current_path();
    fs::current_path(dir_.path());
    // Both results are held until the previous working directory is back, since that setting
    // belongs to the whole process and dir_ is about to be removed. The path found stays relative,
    // with no working directory put in front.
    const auto found = finder_.find("roads/A.p3d");
    const auto absent = finder_.find("");
    fs::current_path(previous);
    EXPECT_EQ(found, fs::path("Roads/a.p3d"));
    EXPECT_EQ(absent, std::nullopt);
}

TEST_F(model_file_finder_test, a_symbolic_link_loop_ends_the_search) {
    // A link to itself makes path resolution fail with ELOOP, which is not the same as absence, so
    // the search must throw rather than return an empty result.
    fs::create_symlink(dir_ / "loop", dir_ / "loop");
    try {
        find("loop/a.p3d");
        FAIL() << "no exception";
    } catch (const arma::format_exception& e) {
        EXPECT_THAT(e.message(), ::testing::StartsWith("Unable to search the model path: "));
        EXPECT_EQ(e.message().find('\n'), std::string::npos);
    }
}

// What the two searches into a directory that may not be searched report:
// 0 when both end with the search error, else which one went wrong.
int search_locked_directory(model_file_finder_test& test) {
    // The outcome is a number because the caller may run this in a forked child, where only the
    // exit status reaches the parent. 1 and 3 mean that a search did not throw, 2 that the message
    // was another one.
    try {
        test.find("Locked/a.p3d");
        return 1;
    } catch (const arma::format_exception& e) {
        if (e.message() != "Unable to search the model path: Permission denied.") {
            return 2;
        }
    }
    // Resolving the case needs the listing, which may not be read either.
    try {
        test.find("Locked/A.p3d");
        return 3;
    } catch (const arma::format_exception&) {
    }
    return 0;
}

TEST_F(model_file_finder_test, a_directory_that_may_not_be_searched_ends_the_search) {
    file("Locked/a.p3d");
    // With read permission alone the owner may list the names but reach no entry, and other users
    // may do neither.
    fs::permissions(dir_ / "Locked", fs::perms::owner_read);
    // Gives the owner full rights again on every way out of the test, before the fixture removes
    // dir_, which needs to enter "Locked".
    struct restore {
        fs::path path;
        ~restore() { fs::permissions(path, fs::perms::owner_all); }
    } unlock{dir_ / "Locked"};
    if (::geteuid() != 0) {
        EXPECT_EQ(search_locked_directory(*this), 0);
        return;
    }
    // Permission bits do not stop the superuser: search as "nobody", in a
    // child process, through the temporary folder opened up for it.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    // Forked, not started again: a child started again would make a
    // temporary folder of its own, which it could not remove as "nobody".
    GTEST_FLAG_SET(death_test_style, "fast");
    // Groups are dropped before the user, because a process that has given up root may no longer
    // change them. _Exit runs no destructors, so the child leaves unlock and the temporary
    // directory to the parent.
    EXPECT_EXIT(
        {
            const gid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                std::_Exit(0); // no unprivileged user to be: nothing to show
            }
            std::_Exit(search_locked_directory(*this));
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tarvane
