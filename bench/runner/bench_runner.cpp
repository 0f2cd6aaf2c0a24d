// Runs whole Tarvane jobs and sets their wall time against the floor of
// reading the same world file with `cat file > /dev/null`, in the same run:
// one warm-up of each, then the runs interleaved, cat before Tarvane, so that
// load on the machine weighs on both alike. Prints one table of medians.
//
//   tarvane_bench_runner --tarvane BIN [--compare BIN] [--runs N] [--threads LIST]
//                        NAME JOB_FILE...
//
// With --threads 1,2,all every job runs in three rows: with TARVANE_THREADS=1,
// =2, and unset (every core the runner may use).
//
// Each job runs in its job file's directory. The road pieces are taken from
// the job's own "Matching <n> road pieces." line, the objects are counted
// with the world file reader. The progress lines are timestamped as they
// arrive, which splits the wall time into start-up, loading, indexing and the
// rest (matching, chains and output). Peak memory is the child's maximum
// resident set (wait4). Figures only: nothing here passes or fails.
#include "arma/io/binary_reader.hpp"
#include "arma/io/file_reader_source.hpp"
#include "arma/world/world_file_reader.hpp"
#include "config/file_names.hpp"
#include "config/read_job_settings.hpp"
#include "platform/processor_count.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

double now_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct timed_line {
    double at; // seconds since the child was started
    std::string text;
};

struct run_result {
    double seconds = 0.0;
    double peak_mib = 0.0;
    int status = 0;
    std::vector<timed_line> lines; // standard output, line by line
};

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Runs `argv` in `directory` with standard input and error from/to
// /dev/null and `error_file`, standard output captured line by line (or
// sent to /dev/null when not `capture`).
// `threads` sets TARVANE_THREADS in the child; empty, the variable is unset.
run_result run(const std::vector<std::string>& argv, const fs::path& directory,
               const fs::path& error_file, bool capture, const std::string& threads = {}) {
    int out[2] = {-1, -1};
    if (capture && pipe2(out, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    const double start = now_seconds();
    const pid_t child = fork();
    if (child < 0) {
        fail("fork");
    }
    if (child == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        const int err_fd = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null_fd < 0 || err_fd < 0 || chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        dup2(null_fd, 0);
        dup2(capture ? out[1] : null_fd, 1);
        dup2(err_fd, 2);
        // The runner has no other thread: setenv is safe after fork here.
        if (threads.empty()) {
            unsetenv("TARVANE_THREADS");
        } else {
            setenv("TARVANE_THREADS", threads.c_str(), 1);
        }
        execv(args[0], args.data());
        _exit(127);
    }

    run_result result;
    if (capture) {
        close(out[1]);
        std::string pending;
        char block[4096];
        for (;;) {
            const ssize_t got = read(out[0], block, sizeof block);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            const double at = now_seconds() - start;
            pending.append(block, static_cast<std::size_t>(got));
            for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
                result.lines.push_back({at, pending.substr(0, newline)});
                pending.erase(0, newline + 1);
            }
        }
        close(out[0]);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            fail("wait4");
        }
    }
    result.seconds = now_seconds() - start;
    result.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct terrain {
    std::string name;
    std::string threads; // TARVANE_THREADS for the job; empty: unset, every core
    fs::path binary;     // the Tarvane executable that runs the job
    fs::path job_file;
    fs::path directory;
    fs::path world;
    std::uint64_t world_bytes = 0;
    std::uint64_t objects = 0;
    std::uint64_t pieces = 0;

    std::vector<double> floor_seconds;
    std::vector<double> tarvane_seconds;
    std::vector<double> peak_mib;
    // When loading, indexing and matching began: seconds since the start.
    std::vector<double> loading_at;
    std::vector<double> indexing_at;
    std::vector<double> matching_at;
};

std::uint64_t count_objects(const fs::path& world) {
    arma::binary_reader reader(arma::io::open_file_reader_source(world));
    arma::world_file_reader objects(reader);
    arma::world_object object;
    std::uint64_t count = 0;
    while (objects.next_object(object)) {
        ++count;
    }
    return count;
}

// An empty path stands for the working directory, as a relative one is taken
// from it.
fs::path absolute_path(const fs::path& path) {
    return path.empty() ? fs::current_path() : fs::absolute(path);
}

terrain describe(const std::string& name, const fs::path& job_file) {
    terrain t;
    t.name = name;
    t.job_file = absolute_path(job_file);
    t.directory = t.job_file.parent_path();
    const tarvane::job_settings settings = tarvane::read_job_settings(t.job_file);
    t.world = settings.source.is_absolute()
                  ? settings.source
                  : tarvane::file_names::joined(t.directory, settings.source);
    t.world_bytes = fs::file_size(t.world);
    t.objects = count_objects(t.world);
    return t;
}

std::optional<double> line_time(const run_result& result, const std::string& prefix) {
    for (const timed_line& line : result.lines) {
        if (line.text.rfind(prefix, 0) == 0) {
            return line.at;
        }
    }
    return std::nullopt;
}

std::uint64_t matched_pieces(const run_result& result) {
    for (const timed_line& line : result.lines) {
        unsigned long long n = 0;
        if (std::sscanf(line.text.c_str(), "Matching %llu road pieces.", &n) == 1) {
            return n;
        }
    }
    return 0;
}

void run_tarvane(terrain& t, bool record) {
    const fs::path error_file = t.directory / "bench-stderr.txt";
    const run_result result =
        run({t.binary.string(), t.job_file.string()}, t.directory, error_file, true, t.threads);
    const std::string errors = read_text(error_file);
    if (result.status != 0 || !errors.empty()) {
        throw std::runtime_error("the job " + t.job_file.string() + " failed (status " +
                                 std::to_string(result.status) + "): " + errors);
    }
    t.pieces = matched_pieces(result);
    if (!record) {
        return;
    }
    t.tarvane_seconds.push_back(result.seconds);
    t.peak_mib.push_back(result.peak_mib);
    t.loading_at.push_back(line_time(result, "Loading roads and models.").value_or(0.0));
    t.indexing_at.push_back(
        line_time(result, "Building a spatial index of road pieces.").value_or(result.seconds));
    t.matching_at.push_back(line_time(result, "Matching ").value_or(result.seconds));
}

void run_floor(terrain& t, bool record) {
    const fs::path error_file = t.directory / "bench-cat-stderr.txt";
    const run_result result = run({"/bin/cat", t.world.string()}, t.directory, error_file, false);
    if (result.status != 0) {
        throw std::runtime_error("cat " + t.world.string() + " failed");
    }
    if (record) {
        t.floor_seconds.push_back(result.seconds);
    }
}

// The median of b[i] - a[i] over the runs.
double median_span(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> spans;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        spans.push_back(b[i] - a[i]);
    }
    return median(spans);
}

void print_table(const std::vector<terrain>& terrains, int runs) {
    std::printf("\nMedians of %d runs after one warm-up (page cache warm; wall time; peak memory = "
                "maximum resident set).\n\n",
                runs);
    const std::string all = "all (" + std::to_string(tarvane::platform::available_cores()) + ")";
    std::printf("| terrain | threads | objects | road pieces | world file | cat floor | Tarvane | "
                "Tarvane / "
                "floor | objects/s | road pieces/s | peak memory | start-up | loading | "
                "indexing | matching, chains, output |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const terrain& t : terrains) {
        const double floor = median(t.floor_seconds);
        const double wall = median(t.tarvane_seconds);
        std::printf(
            "| %s | %s | %llu | %llu | %.1f MB | %.1f ms | %.1f ms | %.2f | %.2f M | %.2f M | "
            "%.1f MiB | %.1f ms | %.1f ms | %.1f ms | %.1f ms |\n",
            t.name.c_str(), t.threads.empty() ? all.c_str() : t.threads.c_str(),
            static_cast<unsigned long long>(t.objects), static_cast<unsigned long long>(t.pieces),
            static_cast<double>(t.world_bytes) / 1e6, floor * 1e3, wall * 1e3, wall / floor,
            static_cast<double>(t.objects) / wall / 1e6, static_cast<double>(t.pieces) / wall / 1e6,
            median(t.peak_mib), median(t.loading_at) * 1e3,
            median_span(t.loading_at, t.indexing_at) * 1e3,
            median_span(t.indexing_at, t.matching_at) * 1e3,
            median_span(t.matching_at, t.tarvane_seconds) * 1e3);
    }
}

// The row of `name` with `threads` (empty: every core).
const terrain* find(const std::vector<terrain>& terrains, const std::string& name,
                    const std::string& threads = {}) {
    for (const terrain& t : terrains) {
        if (t.name == name && t.threads == threads) {
            return &t;
        }
    }
    return nullptr;
}

void print_targets(const std::vector<terrain>& terrains) {
    const terrain* clutter = find(terrains, "clutter");
    const terrain* roads = find(terrains, "roads");
    const terrain* no_clutter = find(terrains, "no-clutter");
    auto verdict = [](bool met) { return met ? "met" : "missed"; };
    std::printf("\nTargets (figures of this run; timings vary with the machine's load):\n");
    if (clutter != nullptr) {
        const double ratio = median(clutter->tarvane_seconds) / median(clutter->floor_seconds);
        std::printf("- clutter: Tarvane / cat floor %.2f (target at most 1.5): %s\n", ratio,
                    verdict(ratio <= 1.5));
    }
    if (roads != nullptr) {
        const double rate = static_cast<double>(roads->pieces) / median(roads->tarvane_seconds);
        std::printf("- roads: %.0f road pieces/s end to end (target at least 1500000): %s\n", rate,
                    verdict(rate >= 1500000.0));
    }
    const terrain* roads_1 = find(terrains, "roads", "1");
    const terrain* roads_2 = find(terrains, "roads", "2");
    if (roads_1 != nullptr && roads_2 != nullptr) {
        const double one = median(roads_1->tarvane_seconds);
        const double two = median(roads_2->tarvane_seconds);
        std::printf("- roads: two threads %.1f ms, one thread %.1f ms (target faster): %s\n",
                    two * 1e3, one * 1e3, verdict(two < one));
    }
    const terrain* stacked = find(terrains, "stacked");
    if (stacked != nullptr) {
        const double wall = median(stacked->tarvane_seconds);
        std::printf("- stacked: %llu road pieces at one point in %.1f ms (target under 1 s): %s\n",
                    static_cast<unsigned long long>(stacked->pieces), wall * 1e3,
                    verdict(wall < 1.0));
    }
    const terrain* roads_4x = find(terrains, "roads-4x");
    if (roads != nullptr && roads_4x != nullptr) {
        // Four times the pieces in at most 1.2 times four times the time.
        const double ratio = median(roads_4x->tarvane_seconds) / median(roads->tarvane_seconds);
        std::printf("- scaling: roads-4x (%llu pieces) / roads (%llu pieces) %.2f (target at most "
                    "4.8): %s\n",
                    static_cast<unsigned long long>(roads_4x->pieces),
                    static_cast<unsigned long long>(roads->pieces), ratio, verdict(ratio <= 4.8));
    }
    if (clutter != nullptr && no_clutter != nullptr) {
        const double difference = median(clutter->peak_mib) - median(no_clutter->peak_mib);
        std::printf("- memory independent of clutter: clutter %.1f MiB vs no-clutter %.1f MiB, "
                    "difference %.1f MiB (target at most 16): %s\n",
                    median(clutter->peak_mib), median(no_clutter->peak_mib), difference,
                    verdict(difference <= 16.0));
    }
    for (const terrain& t : terrains) {
        const double limit = 32.0 + 256.0 * static_cast<double>(t.pieces) / (1024.0 * 1024.0);
        const double peak = median(t.peak_mib);
        std::printf("- %s%s%s: peak %.1f MiB, limit 32 MiB + 256 B x %llu pieces = %.1f MiB: %s\n",
                    t.name.c_str(), t.threads.empty() ? "" : ", threads ", t.threads.c_str(), peak,
                    static_cast<unsigned long long>(t.pieces), limit, verdict(peak <= limit));
    }
}

int usage() {
    std::cerr << "usage: tarvane_bench_runner --tarvane BIN [--compare BIN] [--runs N] "
                 "[--threads LIST] NAME JOB_FILE [NAME JOB_FILE]...\n"
                 "  --compare BIN   also runs a second build on every job, interleaved with the\n"
                 "                  first, in rows named \"NAME (compared)\"\n"
                 "  --threads LIST  one row per entry of the comma-separated list: a\n"
                 "                  TARVANE_THREADS value, or \"all\" (unset: every core);\n"
                 "                  default \"all\"\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fs::path binary;
    fs::path compared;
    int runs = 5;
    std::vector<std::string> thread_settings{""};
    std::vector<std::pair<std::string, fs::path>> jobs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tarvane" && i + 1 < argc) {
            binary = absolute_path(argv[++i]);
        } else if (arg == "--compare" && i + 1 < argc) {
            compared = absolute_path(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--threads" && i + 1 < argc) {
            thread_settings.clear();
            std::istringstream list(argv[++i]);
            for (std::string entry; std::getline(list, entry, ',');) {
                thread_settings.push_back(entry == "all" ? std::string() : entry);
            }
        } else if (i + 1 < argc) {
            jobs.emplace_back(arg, argv[++i]);
        } else {
            return usage();
        }
    }
    if (binary.empty() || jobs.empty() || runs < 1) {
        return usage();
    }
    try {
        // One group per job and thread setting: the build under test, then
        // the compared one.
        std::vector<std::vector<terrain>> groups;
        for (const auto& [name, job_file] : jobs) {
            const terrain described = describe(name, job_file);
            for (const std::string& threads : thread_settings) {
                terrain t = described;
                t.binary = binary;
                t.threads = threads;
                std::vector<terrain>& group = groups.emplace_back(1, t);
                if (!compared.empty()) {
                    t.name += " (compared)";
                    t.binary = compared;
                    group.push_back(t);
                }
            }
        }
        std::vector<terrain> terrains;
        for (std::vector<terrain>& group : groups) {
            terrain& first = group.front();
            std::fprintf(stderr, "%s, threads %s: warm-up", first.name.c_str(),
                         first.threads.empty() ? "all" : first.threads.c_str());
            run_floor(first, false);
            for (terrain& t : group) {
                run_tarvane(t, false);
            }
            for (int i = 0; i < runs; ++i) {
                std::fprintf(stderr, " %d", i + 1);
                run_floor(first, true);
                // The build that runs right after the floor's read of the
                // whole world file finds the caches cold and takes longer
                // (README, Benchmarks): the two builds take turns.
                for (std::size_t k = 0; k < group.size(); ++k) {
                    run_tarvane(group[i % 2 == 0 ? k : group.size() - 1 - k], true);
                }
            }
            std::fprintf(stderr, "\n");
            for (terrain& t : group) {
                t.floor_seconds = first.floor_seconds;
                terrains.push_back(t);
            }
        }
        print_table(terrains, runs);
        print_targets(terrains);
    } catch (const std::exception& error) {
        std::cerr << "tarvane_bench_runner: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
