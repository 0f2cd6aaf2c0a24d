#include "app/job_phases.hpp"

#include "app/application.hpp"
#include "output/end_report.hpp"
#include "output/road_library_template.hpp"
#include "output/road_shapefile.hpp"
#include "output/staged_outputs.hpp"
#include "platform/file_system.hpp"
#include "roads/library/model_library.hpp"
#include "roads/network/chain_assembly.hpp"
#include "roads/network/end_index.hpp"
#include "roads/network/road_network.hpp"
#include "roads/network/unjoined_ends.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace tarvane {

namespace {

void wait_for(const std::filesystem::path& path) {
    while (platform::kind_of_target(path) == platform::path_kind::absent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// What the phases make and read, up to the commit. Members go in reverse
// order of declaration: the layer numbers, the unjoined ends, the end index,
// the network with its pieces, and last the model library that the pieces
// point into.
struct phase_data {
    explicit phase_data(const job_settings& settings) : library(settings.search_path) {}

    model_library library;
    road_network network;
    end_index index;
    std::vector<unjoined_end> unjoined;
    layer_ids ids;
};

} // namespace

// The phases run in their fixed order.
void run_job_phases(const job_settings& settings, const tag_rule& untagged_rule,
                    const platform::directory& destination, const std::string& output_name,
                    parallel::worker_pool& pool, std::ostream& log, const job_test_hooks& hooks) {
    auto data = std::make_unique<phase_data>(settings);
    model_library& library = data->library;
    road_network& network = data->network;
    load_road_pieces(settings, library, untagged_rule, network, pool, log, hooks.world_part_bytes);
    report_loading(library, network, log);
    if (!hooks.pause_after_loading.empty()) {
        wait_for(hooks.pause_after_loading);
    }

    // The outputs are written under temporary names and replace the previous
    // run's files together, only once all of them are complete. The road
    // shapefile's files are created from here on, on a worker beside the
    // index and matching (creating files takes a while).
    staged_outputs outputs(destination);
    started_road_shapefile road_files(output_name, pool, outputs);

    end_index& index = data->index;
    build_end_index(network, index, pool, log);
    match_ends(network, index, settings, pool, log);
    std::vector<unjoined_end>& unjoined = data->unjoined;
    if (settings.unjoined_ends) {
        unjoined = find_unjoined_ends(network, index, settings, pool);
        report_unjoined_ends(unjoined, log);
    }

    assemble_chains(network);

    // Without the end report, one left by an earlier run goes, so that the
    // destination never shows a report of another run.
    //
    // With threads to spare, the end report's files are written on a thread
    // of the pool beside the roads (both only read the network), staged apart
    // and taken over after the roads' files, so that the commit and the
    // message of a failure are those of writing them one after the other: a
    // failure of the roads or the template comes first. On one thread, the
    // report is written after the roads.
    staged_outputs report_outputs(destination);
    std::optional<parallel::worker_pool::beside_task> report; // ends before report_outputs goes
    if (settings.unjoined_ends) {
        report.emplace(
            pool.start_beside([&] { write_end_report(output_name, unjoined, report_outputs); }));
    }
    data->ids = write_road_shapefile(road_files, network, untagged_rule, settings, pool, outputs);
    write_road_library_template(product_line, network.layer_names, data->ids, outputs);
    if (report) {
        report->wait();
        outputs.adopt(report_outputs);
    } else {
        remove_end_report(output_name, outputs);
    }

    // Nothing reads the phases' data any more: with a worker to spare, it is
    // released there while the commit waits for the disk; otherwise here,
    // after the commit, as the job returns.
    std::unique_ptr<phase_data> released = std::move(data);
    parallel::worker_pool::task_group release =
        pool.start(1, [&released](std::size_t) { released.reset(); });
    // That was the job's last parallel work: the workers end meanwhile too.
    pool.end_workers();
    outputs.commit();
    release.wait();
}

} // namespace tarvane
