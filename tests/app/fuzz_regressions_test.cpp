// Inputs that once crashed the tool, found by fuzzing and by probing the
// readers' limits, each kept as a small job built in code and run through the
// binary. Whatever such an input holds, the tool must end on its own: finished
// (status 0), or failed with one line on standard error (status 1).

#include "support/p3d_writer.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using testing::process_options;
using testing::process_result;

class fuzz_regression : public ::testing::Test {
protected:
    // A job over "world.wrp" with models under "models", outputs to "out",
    // and `extra` appended to the job file.
    process_result run_job(const std::string& extra, const testing::world_description& world) {
        testing::write_file(dir_ / "job.cfg", "source world.wrp\n"
                                              "destination out\n"
                                              "search_path models\n"
                                              "prefixes { include \"roads\\\\\" }\n" +
                                                  extra);
        testing::write_file(dir_ / "world.wrp", testing::world_file_bytes(world));
        testing::write_file(
            dir_ / "models" / "roads" / "piece.p3d",
            testing::p3d_file_bytes(testing::road_model_p3d(
                {{"LB", {-4, 0, -5}}, {"PB", {4, 0, -5}}, {"LE", {-4, 0, 5}}, {"PE", {4, 0, 5}}})));
        fs::create_directories(dir_ / "out");
        process_options options;
        options.working_directory = dir_.path();
        return testing::run_process(TARVANE_BINARY, {"job.cfg"}, options);
    }

    static void expect_orderly_end(const process_result& result) {
        ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
        if (result.exit_status == 0) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_FALSE(result.err.empty());
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        }
    }

    testing::temp_dir dir_;
};

// libstdc++ adds up the digits of a back-reference or a repetition count in
// a long without a bound: "\\6666666666666666666666" in a rule overflowed it
// (signed overflow in std::__detail::_Compiler::_M_cur_int_value, found by the
// job file fuzzer). Counts of ten digits or more are refused as invalid; digits
// after an escaped backslash or outside a count stay literal text.
TEST_F(fuzz_regression, overlong_counts_in_rule_patterns) {
    struct pattern_case {
        std::string info_text; // as written in the job file, INFO escapes included
        std::string pattern;   // as the regular expression sees it; empty when accepted
    };
    const pattern_case cases[] = {
        {"\\\\6666666666666666666666", "\\6666666666666666666666"},
        {"a{2147483648}", "a{2147483648}"},
        {"a{1,99999999999999999999}", "a{1,99999999999999999999}"},
        {"\\\\1234567890", "\\1234567890"},
        {"a{2,3}", ""},
        {"roads\\\\\\\\1234567890", ""},
        {"[0-9]{2}12345678901", ""},
        {"x,12345678901234567890", ""},
        {"a{2}12345678901234567890", ""},
    };
    for (const pattern_case& c : cases) {
        SCOPED_TRACE(c.info_text);
        const process_result result = run_job("glue { include \"" + c.info_text + "\" }\n", {});
        ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
        if (c.pattern.empty()) {
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.exit_status, 0);
        } else {
            EXPECT_EQ(result.err, "The configuration file has an invalid regular expression \"" +
                                      c.pattern + "\" in a \"glue\" section.\n");
            EXPECT_EQ(result.exit_status, 1);
        }
    }
}

// libstdc++ compiles a regular expression by recursive descent, one level per
// term and per group: a long rule pattern overflowed the stack (SIGSEGV in
// std::__detail::_Compiler::_M_alternative) while the job file was read.
TEST_F(fuzz_regression, very_long_rule_pattern) {
    expect_orderly_end(run_job("glue { include \"" + std::string(200000, 'a') + "\" }\n", {}));
}

// libstdc++ searches by recursive backtracking, several frames per character
// of the subject and per group level: a starred group nested twenty deep,
// searched in a model path of 3,000 bytes that names an existing file,
// overflowed the stack (SIGSEGV in std::__detail::_Executor::_M_dfs) while
// the model was tagged. Anchored, so that the search goes as deep but is tried
// at one position only.
TEST_F(fuzz_regression, deep_rule_search_in_a_long_model_path) {
    std::string path = "roads\\";
    for (int i = 0; i < 1500; ++i) {
        path += ".\\";
    }
    path += "piece.p3d";
    testing::world_description world;
    world.objects = {{testing::placement(0, 0, 0), 1, path}};
    const std::string pattern = "^" + std::string(20, '(') + "." + std::string(20, ')') + "*z";
    expect_orderly_end(run_job("layer asphalt { include \"" + pattern + "\" }\n", world));
}

} // namespace
} // namespace tarvane
