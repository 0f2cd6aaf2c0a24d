// The object loop answers most objects from the directories it met last:
// whatever it remembers, every object must be admitted or ignored exactly as
// the plain rules say, whatever the prefixes and however directories
// interleave.
#include "parallel/worker_pool.hpp"
#include "roads/network/load_road_pieces.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tarvane {
namespace {

struct filter_case {
    std::vector<std::string> prefixes;
    std::vector<std::string> paths;
};

bool naively_admitted(const std::string& path, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes) {
        if (path.compare(0, prefix.size(), prefix) == 0 && path.size() >= prefix.size()) {
            return true;
        }
    }
    return false;
}

// With an empty search path every admitted model is reported missing, so the
// library's missing set is exactly the set of admitted paths.
void check(const filter_case& c) {
    testing::temp_dir dir;
    job_settings settings;
    settings.source = dir / "world.wrp";
    settings.prefixes = c.prefixes;
    testing::world_description world;
    // Each path several times, interleaved with the others and in runs.
    for (int round = 0; round < 3; ++round) {
        for (const std::string& path : c.paths) {
            for (int repeat = 0; repeat <= round; ++repeat) {
                world.objects.push_back({testing::placement(0, 0, 0), 0, path});
            }
        }
    }
    testing::write_file(settings.source, testing::world_file_bytes(world));

    std::set<std::string> admitted;
    std::set<std::string> ignored;
    for (const std::string& path : c.paths) {
        if (naively_admitted(path, c.prefixes)) {
            admitted.insert(path);
        } else if (const auto slash = path.rfind('\\'); slash != std::string::npos) {
            ignored.insert(path.substr(0, slash));
        }
    }

    const tag_rule untagged{tag_kind::layer, "untagged", {}};
    model_library library{std::vector<std::filesystem::path>{}};
    road_network network;
    std::ostringstream log;
    parallel::worker_pool one_thread(1);
    load_road_pieces(settings, library, untagged, network, one_thread, log);
    EXPECT_EQ(library.missing(), admitted);
    EXPECT_EQ(std::set<std::string>(network.ignored_directories.begin(),
                                    network.ignored_directories.end()),
              ignored);
}

TEST(object_filter, remembered_directories_admit_and_ignore_as_the_prefixes_say) {
    const std::vector<std::string> paths = {
        "ca\\plants\\tree_oak.p3d",
        "ca\\plants\\bush.p3d",
        "ca\\roads\\asf_12.p3d",
        "ca\\roads\\kr_t.p3d",
        "ca\\roads\\sub\\asf_6.p3d",
        "ca\\plantsx\\tree.p3d",
        "ca\\plants",
        "ca\\plants\\",
        "\\top.p3d",
        "no_directory.p3d",
        "",
        "ca\\buildings\\house.p3d",
        "ca\\structures\\walls\\w.p3d",
        "ca\\roads_ex\\asf_25.p3d",
    };
    const std::vector<filter_case> cases = {
        {{"ca\\roads\\"}, paths},
        {{"ca\\roads\\asf"}, paths}, // a prefix that reaches into file names
        {{"ca\\plants\\tree"}, paths},
        {{"ca\\plants"}, paths}, // no trailing backslash: "ca\plantsx" too
        {{"ca\\pl"}, paths},
        {{"ca\\roads\\sub\\"}, paths}, // deeper than the objects of "ca\roads"
        {{"ca\\"}, paths},
        {{"\\"}, paths},
        {{""}, paths}, // admits everything
        {{}, paths},   // admits nothing
        {{"ca\\roads_ex\\", "ca\\tracks_ex\\", "ca\\bridges_ex\\"}, paths},
        {{"ca\\plants\\bush", "ca\\roads\\"}, paths},
    };
    for (const filter_case& c : cases) {
        SCOPED_TRACE(c.prefixes.empty() ? std::string("(none)") : c.prefixes.front());
        check(c);
    }
}

// More directories than the loop remembers, visited round-robin.
TEST(object_filter, many_interleaved_directories) {
    filter_case c;
    c.prefixes = {"d07\\keep", "d11\\"};
    for (int d = 0; d < 20; ++d) {
        const std::string directory = "d" + std::string(d < 10 ? "0" : "") + std::to_string(d);
        c.paths.push_back(directory + "\\keep_me.p3d");
        c.paths.push_back(directory + "\\other.p3d");
    }
    check(c);
}

} // namespace
} // namespace tarvane
