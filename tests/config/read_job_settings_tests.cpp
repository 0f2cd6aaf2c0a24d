#include "config/read_job_settings.hpp"
#include "errors/application_exception.hpp"
#include "support/info_text.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace tarvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using testing::temp_dir;
using testing::write_file;

class job_file : public ::testing::Test {
protected:
    // Writes `text` as the job file and reads it.
    job_settings read(const std::string& text) {
        write_file(path(), text);
        try {
            return read_job_settings(path());
        } catch (const application_exception& error) {
            ADD_FAILURE() << "unexpected error: " << error.message();
            return {};
        }
    }

    // The message of the application_exception that reading `text` raises.
    std::string error_of(const std::string& text) {
        write_file(path(), text);
        return error_reading(path());
    }

    // The message of reading a job file whose second line includes `file`;
    // the reader meets the include first, the end of the file is not reached.
    std::string error_of_including(const std::string& file) {
        return error_of("source s.wrp\n#include " + testing::info_quoted(file) + "\nlayer x\n{\n");
    }

    static std::string error_reading(const std::filesystem::path& file) {
        try {
            read_job_settings(file);
        } catch (const application_exception& error) {
            return error.message();
        }
        return "<no error>";
    }

    std::filesystem::path path() const { return dir_ / "job.cfg"; }

    temp_dir dir_;
};

bool finds(const tag_rule& rule, const std::string& model_name) {
    return std::regex_search(model_name, rule.pattern);
}

TEST_F(job_file, empty_file_yields_every_default) {
    const job_settings settings = read("");
    EXPECT_TRUE(settings.source.empty());
    EXPECT_TRUE(settings.destination.empty());
    EXPECT_EQ(settings.snap_threshold, 1.0f);
    EXPECT_EQ(settings.simplification_threshold, 10.0f);
    EXPECT_EQ(settings.coincident_point_threshold, 1.0f);
    EXPECT_EQ(settings.curvature_division_angle, 1.0f);
    EXPECT_FALSE(settings.unjoined_ends);
    EXPECT_EQ(settings.near_miss_distance, 10.0f);
    EXPECT_THAT(settings.search_path, IsEmpty());
    EXPECT_THAT(settings.prefixes, IsEmpty());
    EXPECT_THAT(settings.tag_rules, IsEmpty());
    EXPECT_THAT(settings.aliases, IsEmpty());
}

TEST_F(job_file, every_key_fills_its_field_in_file_order) {
    // The format reads backslashes as escapes, so paths double them.
    const job_settings settings = read(R"(; a complete job
source ..\\terrain\\island.west.wrp
destination out
search_path "P:\\"
search_path ""
search_path models
prefixes
{
    include "a3\\roads_f\\"
    include ca\\
}
layer main
{
    include "road_"
    include "^x"
}
glue
{
    include crossing
}
prefixes { include extra }
remove { include "ruin" }
layer main { include "asphalt" }
aliases
{
    "a3\\roads_f\\old.p3d" a3\\roads_f\\new.p3d
    plain other
}
snap_threshold 0.25
simplification_threshold 2
coincident_point_threshold 0.5
curvature_division_angle 7.5
)");
    // Paths are kept as written: no resolution, no separator conversion.
    EXPECT_EQ(settings.source.string(), R"(..\terrain\island.west.wrp)");
    EXPECT_EQ(settings.destination.string(), "out");
    ASSERT_EQ(settings.search_path.size(), 3u);
    EXPECT_EQ(settings.search_path[0].string(), R"(P:\)");
    EXPECT_EQ(settings.search_path[1].string(), "");
    EXPECT_EQ(settings.search_path[2].string(), "models");
    EXPECT_THAT(settings.prefixes, ElementsAre(R"(a3\roads_f\)", R"(ca\)", "extra"));
    EXPECT_THAT(settings.aliases,
                ElementsAre(Pair(R"(a3\roads_f\old.p3d)", R"(a3\roads_f\new.p3d)"),
                            Pair("plain", "other")));
    EXPECT_EQ(settings.snap_threshold, 0.25f);
    EXPECT_EQ(settings.simplification_threshold, 2.0f);
    EXPECT_EQ(settings.coincident_point_threshold, 0.5f);
    EXPECT_EQ(settings.curvature_division_angle, 7.5f);

    // Rules of all three kinds share one list in file order.
    const std::vector<tag_rule>& rules = settings.tag_rules;
    ASSERT_EQ(rules.size(), 5u);
    const tag_kind kinds[] = {tag_kind::layer, tag_kind::layer, tag_kind::glue, tag_kind::remove,
                              tag_kind::layer};
    const char* names[] = {"main", "main", "", "", "main"};
    const char* matches[] = {"a3\\road_01", "xroad", "road_crossing", "house_ruin", "asphalt_10"};
    for (std::size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rules[i].kind, kinds[i]);
        EXPECT_EQ(rules[i].name, names[i]);
        EXPECT_TRUE(finds(rules[i], matches[i]));
    }
    EXPECT_FALSE(finds(rules[1], "road_x")); // "^x" is anchored
}

TEST_F(job_file, rules_are_case_sensitive_ecmascript_searches) {
    const job_settings settings = read(R"job(layer a { include "road\\d+(?=_)" }
layer b { include "Bridge" }
)job");
    ASSERT_EQ(settings.tag_rules.size(), 2u);
    EXPECT_TRUE(finds(settings.tag_rules[0], "x_road12_end"));
    EXPECT_FALSE(finds(settings.tag_rules[0], "x_road12"));
    EXPECT_FALSE(finds(settings.tag_rules[1], "bridge"));
    EXPECT_EQ(settings.tag_rules[0].pattern.flags(), std::regex::ECMAScript);
}

TEST_F(job_file, thresholds_take_the_last_value_and_allow_blanks_around_numbers) {
    const job_settings settings = read(R"(snap_threshold 5
snap_threshold " 0.5 "
simplification_threshold "	-3e1"
coincident_point_threshold +.125
curvature_division_angle 0
curvature_division_angle "2.5E-1 "
)");
    EXPECT_EQ(settings.snap_threshold, 0.5f);
    EXPECT_EQ(settings.simplification_threshold, -30.0f);
    EXPECT_EQ(settings.coincident_point_threshold, 0.125f);
    EXPECT_EQ(settings.curvature_division_angle, 0.25f);
}

TEST_F(job_file, end_report_keys_take_the_last_value) {
    struct report_case {
        const char* text;
        bool unjoined_ends;
        float near_miss_distance;
    };
    const report_case cases[] = {
        {"unjoined_ends true\n", true, 10.0f},
        {"unjoined_ends 1\n", true, 10.0f},
        {"unjoined_ends true\nunjoined_ends false\n", false, 10.0f},
        {"unjoined_ends 1\nunjoined_ends 0\nunjoined_ends \"true\"\n", true, 10.0f},
        {"near_miss_distance 2.5\n", false, 2.5f},
        // Checked after the whole file, like the division angle.
        {"near_miss_distance 0\nnear_miss_distance \" 0.1 \"\n", false, 0.1f},
    };
    for (const report_case& c : cases) {
        SCOPED_TRACE(c.text);
        const job_settings settings = read(c.text);
        EXPECT_EQ(settings.unjoined_ends, c.unjoined_ends);
        EXPECT_EQ(settings.near_miss_distance, c.near_miss_distance);
    }
}

TEST_F(job_file, threshold_is_read_as_a_32_bit_float) {
    // 0.1 rounds to the nearest float directly, not through a double.
    EXPECT_EQ(read("snap_threshold 0.1\n").snap_threshold, 0.1f);
    EXPECT_EQ(read("snap_threshold 16777217\n").snap_threshold, 16777216.0f);
}

TEST_F(job_file, accepts_the_lenient_cases) {
    struct accepted_case {
        const char* what;
        const char* text;
    };
    const accepted_case cases[] = {
        {"source given twice, first empty", "source \"\"\nsource second.wrp\n"},
        {"destination given twice, first empty", "destination \"\"\ndestination out\n"},
        {"case-different and misspelt keys", "Source x\nSNAP_THRESHOLD bad\nsnap_treshold bad\n"},
        {"rule and list sections without entries", "glue x\nremove\nlayer roads\nprefixes p\n"},
        {"children of include entries", "prefixes { include a { other b } }\n"},
        {"any key inside aliases", "aliases { other x\n include y }\n"},
        {"a source key with children", "source s.wrp { anything 1 }\n"},
    };
    for (const accepted_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(error_of(c.text), "<no error>");
    }
}

TEST_F(job_file, lenient_cases_keep_what_the_job_means) {
    EXPECT_EQ(read("source \"\"\nsource second.wrp\n").source.string(), "second.wrp");
    EXPECT_TRUE(read("Source x\n").source.empty());
    EXPECT_EQ(read("SNAP_THRESHOLD 4\n").snap_threshold, 1.0f);

    const job_settings empty_sections = read("glue x\nremove\nlayer roads\nprefixes p\n");
    EXPECT_THAT(empty_sections.tag_rules, IsEmpty());
    EXPECT_THAT(empty_sections.prefixes, IsEmpty());

    EXPECT_THAT(read("prefixes { include a { other b } }\n").prefixes, ElementsAre("a"));
    EXPECT_THAT(read("aliases { m a\n m b { c d } }\naliases { n x }\n").aliases,
                ElementsAre(Pair("m", "b"), Pair("n", "x")));
    EXPECT_THAT(read("aliases { include y }\n").aliases, ElementsAre(Pair("include", "y")));

    // Only control characters are refused in a layer name: the template
    // writes it on a comment line, where anything else stays in the comment.
    EXPECT_EQ(read("layer \"a; b } { \x7F \xC3\xA9\" { include r }\n").tag_rules.at(0).name,
              "a; b } { \x7F \xC3\xA9");

    // Two sections of one layer add their rules; nothing is merged.
    EXPECT_EQ(read("layer a { include r }\nlayer a { include r }\n").tag_rules.size(), 2u);
}

std::string unknown_key(const std::string& key) {
    return "Warning: the job file has an unknown key \"" + key + "\"; it is ignored.";
}

std::string control_character(const std::string& key, const std::string& shown) {
    return "Warning: the \"" + key + "\" value \"" + shown +
           "\" holds a control character; write every backslash of a path twice.";
}

TEST_F(job_file, unknown_keys_are_warned_about_in_file_order) {
    struct warning_case {
        const char* what;
        std::string text;
        std::vector<std::string> warnings;
    };
    const warning_case cases[] = {
        {"every key read",
         R"(source s
destination d
search_path m
prefixes { include p }
layer a { include x }
glue { include g }
remove { include r }
aliases { "a\\b" "c\\d" }
snap_threshold 1
simplification_threshold 1
coincident_point_threshold 1
curvature_division_angle 1
unjoined_ends false
near_miss_distance 10
)",
         {}},
        {"misspelt, other letter case, after the first line",
         "source s\nsnap_treshold 2\nSource t\nSNAP_THRESHOLD 4\n",
         {unknown_key("snap_treshold"), unknown_key("Source"), unknown_key("SNAP_THRESHOLD")}},
        {"repeated, and a section",
         "x 1\nsectioned { include a }\nx 2\n",
         {unknown_key("x"), unknown_key("sectioned"), unknown_key("x")}},
        {"bytes as they stand",
         "\"two words\" 1\n\"\xC3\xA9t\xC3\xA9\" 2\n",
         {unknown_key("two words"), unknown_key("\xC3\xA9t\xC3\xA9")}},
        {"a control character shown as its escape, on one line",
         "\"mis\\nspelt\" 1\n",
         {unknown_key("mis\\nspelt")}},
        // Only top-level keys are looked at.
        {"nested keys", "source s { other 1 }\nprefixes { include a { deeper 2 } }\n", {}},
    };
    for (const warning_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.text).warnings, c.warnings);
    }
}

TEST_F(job_file, control_characters_in_path_values_are_warned_about_after_unknown_keys) {
    // Single backslashes, as a Windows user writes them: "a3\roads\asf" reads
    // as "a3", a carriage return, "oads", a bell and "sf".
    const job_settings settings = read(R"(source "D:\terrain\bushes.wrp"
destination "E:\roads"
misspelt 1
search_path "P:\0x"
search_path "P:\\ok"
prefixes { include "a3\roads\asf" }
layer bridges { include "\bridge" }
glue { include "\v\f" }
remove { include "ok\\decals"
         include "x\ay" }
aliases { "a\nb" "c\\d" }
aliases { "plain" "tab	bed" }
)");
    EXPECT_EQ(settings.warnings, (std::vector<std::string>{
                                     unknown_key("misspelt"),
                                     control_character("source", R"(D:\terrain\bushes.wrp)"),
                                     control_character("destination", R"(E:\roads)"),
                                     control_character("search_path", R"(P:\0x)"),
                                     control_character("prefixes", R"(a3\roads\asf)"),
                                     control_character("layer", R"(\bridge)"),
                                     control_character("glue", R"(\v\f)"),
                                     control_character("remove", R"(x\ay)"),
                                     control_character("aliases", R"(a\nb)"),
                                     control_character("aliases", R"(tab\tbed)"),
                                 }));
    // Doubled backslashes make none.
    EXPECT_EQ(settings.search_path[1].string(), "P:\\ok");
}

TEST_F(job_file, control_bytes_without_an_escape_are_shown_in_hex) {
    EXPECT_EQ(read(std::string("source \"a\x01\x1F\x7F\"\n")).warnings,
              std::vector<std::string>{control_character("source", "a\\x01\\x1F\x7F")});
}

TEST_F(job_file, byte_order_mark_is_skipped) {
    const std::string mark = "\xEF\xBB\xBF";
    const job_settings settings = read(mark + "source s.wrp\ndestination out\n");
    EXPECT_EQ(settings.source.string(), "s.wrp");
    EXPECT_THAT(settings.warnings, IsEmpty());
    // Line numbers count from the mark's line.
    EXPECT_EQ(error_of(mark + "source s.wrp\n}\n"),
              "Parsing error for configuration file: " + path().string() + "(2): unmatched }");
    // A mark anywhere else is part of the text.
    EXPECT_EQ(read("source s.wrp\n" + mark + "destination out\n").warnings,
              std::vector<std::string>{unknown_key(mark + "destination")});
}

TEST_F(job_file, empty_include_admits_everything) {
    const job_settings settings = read("prefixes { include \"\" }\nremove { include \"\" }\n");
    EXPECT_THAT(settings.prefixes, ElementsAre(""));
    ASSERT_EQ(settings.tag_rules.size(), 1u);
    EXPECT_TRUE(finds(settings.tag_rules[0], "any\\model.p3d"));
    EXPECT_TRUE(finds(settings.tag_rules[0], ""));
}

TEST_F(job_file, include_directive_merges_another_file_in_place) {
    write_file(dir_ / "rules.info", "layer second { include b }\nsnap_threshold 3\n");
    const job_settings settings = read("layer first { include a }\n#include " +
                                       testing::info_quoted((dir_ / "rules.info").string()) +
                                       "\nlayer third { include c }\n");
    ASSERT_EQ(settings.tag_rules.size(), 3u);
    EXPECT_EQ(settings.tag_rules[0].name, "first");
    EXPECT_EQ(settings.tag_rules[1].name, "second");
    EXPECT_EQ(settings.tag_rules[2].name, "third");
    EXPECT_EQ(settings.snap_threshold, 3.0f);
}

// Included files follow the job file's rule: one that is not a regular file
// ends the reading with the reader's message for an include it cannot open,
// naming it and the line that includes it, before anything of it is read.
// The files are looked for in the reader's order, nested ones too.
TEST_F(job_file, an_included_file_must_be_a_regular_file) {
    const std::string prefix = "Parsing error for configuration file: ";
    const std::string folder = dir_.path().string();
    const std::filesystem::path inner = dir_ / "inner.info";
    write_file(inner,
               "snap_threshold 2\n\n  #include " + testing::info_quoted(folder) + " ; more\n");
    EXPECT_EQ(error_of_including(folder),
              prefix + path().string() + "(2): cannot open include file " + folder);
    EXPECT_EQ(error_of_including(inner.string()),
              prefix + inner.string() + "(3): cannot open include file " + folder);
}

// Nor is a FIFO or a device read: a FIFO without a writer would block,
// /dev/zero be read without end.
TEST_F(job_file, an_included_fifo_or_device_is_never_opened) {
    TARVANE_POSIX_ONLY("FIFOs and /dev/zero");
    const std::string prefix = "Parsing error for configuration file: ";
    const std::filesystem::path fifo = dir_ / "rules.fifo";
    ASSERT_TRUE(testing::make_fifo(fifo));
    const std::filesystem::path inner = dir_ / "inner.info";
    write_file(inner, "snap_threshold 2\n\n  #include " + testing::info_quoted(fifo.string()) +
                          " ; more\n");
    struct include_case {
        std::string included;
        std::string message;
    };
    const include_case cases[] = {
        {"/dev/zero", prefix + path().string() + "(2): cannot open include file /dev/zero"},
        {fifo.string(),
         prefix + path().string() + "(2): cannot open include file " + fifo.string()},
        {inner.string(),
         prefix + inner.string() + "(3): cannot open include file " + fifo.string()},
    };
    for (const include_case& c : cases) {
        SCOPED_TRACE(c.included);
        EXPECT_EQ(error_of_including(c.included), c.message);
    }
}

TEST_F(job_file, included_files_are_listed_once_in_the_order_met) {
    const std::filesystem::path a = dir_ / "a.info";
    const std::filesystem::path b = dir_ / "b.info";
    const auto include = [](const std::filesystem::path& file) {
        return "#include " + testing::info_quoted(file.string()) + "\n";
    };
    write_file(b, "snap_threshold 2\n");
    write_file(a, include(b) + include(b));
    const job_settings settings = read(include(a) + include(b));
    EXPECT_EQ(settings.included_files, (std::vector<std::filesystem::path>{a, b}));
    EXPECT_EQ(settings.snap_threshold, 2.0f);

    // A file that includes itself ends in the reader's own message once it
    // is nested too deeply.
    write_file(a, include(a));
    EXPECT_EQ(error_of(include(a)), "Parsing error for configuration file: " + a.string() +
                                        "(1): include depth too large, probably recursive include");
}

TEST_F(job_file, every_failure_has_its_exact_message) {
    const std::string float_failed =
        "Parsing error for configuration file: conversion of data to type \"float\" failed";
    struct failure_case {
        const char* text;
        std::string message;
    };
    const failure_case cases[] = {
        {"snap_threshold 1.5m\n", float_failed},
        {"simplification_threshold \"1 2\"\n", float_failed},
        {"coincident_point_threshold \"\"\n", float_failed},
        {"curvature_division_angle\n", float_failed},
        {"snap_threshold 1,5\n", float_failed},
        {"snap_threshold nan\n", float_failed},
        {"snap_threshold inf\n", float_failed},
        {"snap_threshold 0x10\n", float_failed},
        {"snap_threshold 1e39\n", float_failed},
        {"source a\nsource b\n", "The configuration file has multiple \"source\" keys."},
        {"destination a\ndestination \"\"\n",
         "The configuration file has multiple \"destination\" keys."},
        {"prefixes { include a\n exclude b }\n",
         "The configuration file has a \"prefixes\" section with an unknown key \"exclude\"."},
        {"glue { Include a }\n",
         "The configuration file has a \"glue\" section with an unknown key \"Include\"."},
        {"remove { include a\n other b }\n",
         "The configuration file has a \"remove\" section with an unknown key \"other\"."},
        {"layer x { include a\n include\n \"\" b }\n",
         "The configuration file has a \"layer\" section with an unknown key \"\"."},
        {"layer x { include \"(\" }\n",
         "The configuration file has an invalid regular expression \"(\" in a \"layer\" "
         "section."},
        {"glue { include ok\n include \"a[\" }\n",
         "The configuration file has an invalid regular expression \"a[\" in a \"glue\" "
         "section."},
        {"curvature_division_angle 0\n",
         "The configuration file sets \"curvature_division_angle\" to a value that is not "
         "greater than 0."},
        {"curvature_division_angle 2\ncurvature_division_angle -1\n",
         "The configuration file sets \"curvature_division_angle\" to a value that is not "
         "greater than 0."},
        {"unjoined_ends yes\n", "The configuration file has an invalid value \"yes\" for "
                                "\"unjoined_ends\" (use true or false)."},
        {"unjoined_ends TRUE\n", "The configuration file has an invalid value \"TRUE\" for "
                                 "\"unjoined_ends\" (use true or false)."},
        {"unjoined_ends \" 1\"\n", "The configuration file has an invalid value \" 1\" for "
                                   "\"unjoined_ends\" (use true or false)."},
        {"unjoined_ends\n", "The configuration file has an invalid value \"\" for "
                            "\"unjoined_ends\" (use true or false)."},
        // A control byte from an escape is shown as written: one line.
        {"unjoined_ends \"tr\\nue\"\n", "The configuration file has an invalid value "
                                        "\"tr\\nue\" for \"unjoined_ends\" (use true or false)."},
        // A layer name goes onto a comment line of the road library template:
        // no control character may end that line. Texts of the file in a
        // message show their control characters as escapes.
        {"layer \"a\\tb\" { include a }\n",
         "The layer name \"a\\tb\" holds a character that the road library template cannot "
         "hold."},
        {"layer \"x\\n};\\nclass Evil\\n{\" { include a }\n",
         "The layer name \"x\\n};\\nclass Evil\\n{\" holds a character that the road library "
         "template cannot hold."},
        {"layer \"\\0\" { include a }\n",
         "The layer name \"\\0\" holds a character that the road library template cannot "
         "hold."},
        {"prefixes { \"in\\nclude\" a }\n",
         "The configuration file has a \"prefixes\" section with an unknown key \"in\\nclude\"."},
        {"glue { include \"[\\n\" }\n",
         "The configuration file has an invalid regular expression \"[\\n\" in a \"glue\" "
         "section."},
        {"near_miss_distance 10m\n", float_failed},
        {"near_miss_distance 1e39\n", float_failed},
        {"near_miss_distance 0\n",
         "The configuration file sets \"near_miss_distance\" to a value that is not greater "
         "than 0."},
        {"near_miss_distance 5\nnear_miss_distance -0.5\n",
         "The configuration file sets \"near_miss_distance\" to a value that is not greater "
         "than 0."},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_of(c.text), c.message);
    }
}

TEST_F(job_file, a_bad_entry_fails_the_section_before_any_rule_is_compiled) {
    // The unknown key comes after an invalid pattern: the key is reported.
    EXPECT_EQ(error_of("layer x { include \"(\"\n other b }\n"),
              "The configuration file has a \"layer\" section with an unknown key \"other\".");
}

TEST_F(job_file, reader_failures_carry_the_readers_description) {
    const std::string prefix = "Parsing error for configuration file: ";
    const std::filesystem::path missing = dir_ / "missing.cfg";
    EXPECT_EQ(error_reading(missing), prefix + missing.string() + ": cannot open file for reading");
    // A directory is no job file either.
    EXPECT_EQ(error_reading(dir_.path()),
              prefix + dir_.path().string() + ": cannot open file for reading");

    EXPECT_EQ(error_of("source a\nlayer x\n{\n  include a\n"),
              prefix + path().string() + "(5): unmatched {");
    EXPECT_EQ(error_of("source a\n}\n"), prefix + path().string() + "(2): unmatched }");
    EXPECT_EQ(error_of("#include " + testing::info_quoted((dir_ / "nowhere.info").string()) + "\n"),
              prefix + path().string() + "(1): cannot open include file " +
                  (dir_ / "nowhere.info").string());
}

TEST_F(job_file, deep_nesting_is_read_and_released_without_exhausting_the_stack) {
    // Far deeper than the call stack could follow one frame per level.
    const int depth = 300'000;
    std::string nested;
    for (int i = 0; i < depth; ++i) {
        nested += "a {\n";
    }
    const std::string closed = nested + std::string(depth, '}');
    EXPECT_EQ(read("source s.wrp\naliases { " + closed + " }\n").source.string(), "s.wrp");
    EXPECT_EQ(error_of("source s.wrp\n" + nested),
              "Parsing error for configuration file: " + path().string() + "(" +
                  std::to_string(depth + 2) + "): unmatched {");
}

} // namespace
} // namespace tarvane
