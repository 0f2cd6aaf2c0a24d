#include "output/road_shapefile.hpp"

#include "output/dbf_record.hpp"
#include "output/output_error.hpp"
#include "output/shape_builder.hpp"
#include "output/shapefile_writer.hpp"
#include "parallel/ordered_batches.hpp"
#include "platform/path_text.hpp"
#include "roads/network/chain_assembly.hpp"
#include "roads/tracing/line_simplifier.hpp"
#include "roads/tracing/line_tracer.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarvane {

namespace {

const char* const create_failure = "Unable to create the road shapefile.";
const char* const create_table_failure = "Unable to create the road attribute table.";
const char* const write_failure = "Unable to write the road shapefile.";
const char* const write_table_failure = "Unable to write the road attribute table.";

const char* const extensions[] = {".shp", ".shx", ".dbf"};
const char* const code_page_extension = ".cpg";

// The attribute table's fields, in their order.
enum field_index : std::size_t {
    record_id_field,  // 2 * record number + 1000
    layer_id_field,   // the layer's number
    order_field,      // always 0
    layer_name_field, // the layer's name, cut to 32 bytes
    field_count
};
constexpr dbf_field fields[field_count] = {
    {"__ID", FTInteger, 10, 0},
    {"ID", FTInteger, 10, 0},
    {"ORDER", FTInteger, 10, 0},
    {"__LAYER", FTString, 32, 0},
};

layer_ids number_layers(const std::set<std::string>& layer_names) {
    layer_ids ids;
    std::int32_t next = 1;
    for (const std::string& name : layer_names) {
        ids.emplace(name, next++);
    }
    return ids;
}

// The shapefile and its table at their temporary names, written shape by shape.
class road_writer {
public:
    road_writer(const platform::directory& where, const std::string& temporary)
        : files_(where, temporary, SHPT_ARC, fields,
                 {create_failure, create_table_failure, write_failure, write_table_failure}) {
        files_.record().number(order_field, 0);
        // One arc object of room for the longest shape, refilled for each;
        // its Z and M stay 0, as in an object made for the shape.
        const std::vector<double> zeros(shape_builder::max_points, 0.0);
        arc_.reset(SHPCreateSimpleObject(SHPT_ARC, static_cast<int>(zeros.size()), zeros.data(),
                                         zeros.data(), nullptr));
        if (!arc_) {
            throw std::bad_alloc();
        }
    }

    void write(const shape_list& shapes, std::size_t shape, std::int32_t layer_id,
               const std::string& layer_name) {
        const std::span<const double> xs = shapes.xs(shape);
        const std::span<const double> ys = shapes.ys(shape);
        std::copy(xs.begin(), xs.end(), arc_->padfX);
        std::copy(ys.begin(), ys.end(), arc_->padfY);
        arc_->nVertices = static_cast<int>(xs.size());
        SHPComputeExtents(arc_.get());
        const int record = files_.write_shape(*arc_);
        // The record's number comes from the shapefile, which holds far
        // fewer shapes than would overflow it. A name longer than the field
        // is cut, as shapelib cuts it.
        dbf_record& fields = files_.record();
        fields.number(record_id_field, 2 * record + 1000);
        // The layer's fields keep their bytes from record to record.
        if (&layer_name != record_layer_ || layer_id != record_layer_id_) {
            fields.number(layer_id_field, layer_id);
            fields.text(layer_name_field, layer_name.c_str());
            record_layer_ = &layer_name;
            record_layer_id_ = layer_id;
        }
        files_.write_record(record);
    }

    void close(staged_outputs& outputs) { files_.close(outputs); }

private:
    shapefile_writer files_;
    // The layer that the record's fields hold.
    const std::string* record_layer_ = nullptr;
    std::int32_t record_layer_id_ = 0;
    shape_ptr arc_;
};

// Chains traced together on one thread: consecutive chains of at most a
// batch of pieces in all (at least one chain, at most `batch_chains`), so that the
// hand-over of a batch costs little beside its tracing whether roads are long
// or one piece each (as in a pile of stacked pieces), and the shapes waiting
// to be written stay few. A batch holds at most `max_batch_pieces`, and with
// several threads about a quarter of a thread's share, so that a batch of
// long curved roads holds up the writing briefly; a worker may trace a few
// of its small batches ahead of the writing, as many pieces as two large.
constexpr std::size_t max_batch_pieces = 2048;
constexpr std::size_t min_batch_pieces = 64;
constexpr std::size_t batch_chains = 256;

// The first chain of every batch, then the number of chains.
std::vector<std::size_t> batch_starts(const std::vector<road_chain>& chains,
                                      std::size_t batch_pieces) {
    std::vector<std::size_t> starts;
    std::size_t in_batch = 0;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const std::size_t pieces = std::max<std::size_t>(1, chains[i].pieces);
        // A long road that would take the batch past its size starts one of
        // its own: it is traced from the step's start, beside the batches
        // after it, rather than after the chains before it.
        if (in_batch != 0 && in_batch + pieces > batch_pieces) {
            in_batch = 0;
        }
        if (in_batch == 0) {
            starts.push_back(i);
        }
        in_batch += pieces;
        if (in_batch >= batch_pieces || i + 1 - starts.back() == batch_chains) {
            in_batch = 0;
        }
    }
    starts.push_back(chains.size());
    return starts;
}

struct traced_chain {
    std::size_t shapes_end = 0; // one past its last shape in the batch's list
    const std::string* layer_name = nullptr;
};

// The tracing stages of one worker and what it traced of one batch.
struct tracing_batch {
    tracing_batch(float simplification_threshold, float coincident_threshold)
        : simplifier(builder, simplification_threshold), tracer(simplifier, coincident_threshold) {}

    shape_builder builder;
    line_simplifier simplifier;
    line_tracer tracer;
    shape_list shapes; // of every chain, in their order
    std::vector<traced_chain> chains;
};

} // namespace

std::vector<std::string> road_shapefile_files(const std::string& output_name) {
    std::vector<std::string> names;
    for (const char* extension : extensions) {
        names.push_back(output_name + extension);
    }
    names.push_back(output_name + code_page_extension);
    return names;
}

struct started_road_shapefile::state {
    std::string temporary;
    std::optional<road_writer> writer;
    // After the writer, which it may still be making: it ends first.
    std::optional<parallel::worker_pool::task_group> creating;
};

started_road_shapefile::started_road_shapefile(const std::string& output_name,
                                               parallel::worker_pool& pool, staged_outputs& outputs)
    : state_(std::make_unique<state>()) {
    state_->temporary = temporary_name();
    std::vector<std::string> names = road_shapefile_files(output_name);
    for (std::size_t i = 0; i < std::size(extensions); ++i) {
        outputs.stage(std::move(names[i]), state_->temporary + extensions[i], write_failure);
    }
    // As when the table is created in place: a code page file beside it would
    // override the table's language driver id.
    outputs.stage_removal(std::move(names.back()));

    // With a worker to spare, the files are created there while the job goes
    // on, and the writing waits for them; a failure to create them is then
    // met where the first batch would be written. Without one, they are
    // created there, as the writing begins.
    const platform::directory& destination = outputs.destination();
    state* const made = state_.get();
    made->creating.emplace(pool.start(1, [made, &destination](std::size_t) {
        made->writer.emplace(destination, made->temporary);
    }));
    if (made->creating->size() == 0) {
        made->creating.reset();
    }
}

started_road_shapefile::~started_road_shapefile() = default;

layer_ids write_road_shapefile(const std::string& output_name, const road_network& network,
                               const tag_rule& untagged_rule, const job_settings& settings,
                               parallel::worker_pool& pool, staged_outputs& outputs) {
    started_road_shapefile files(output_name, pool, outputs);
    return write_road_shapefile(files, network, untagged_rule, settings, pool, outputs);
}

layer_ids write_road_shapefile(started_road_shapefile& files, const road_network& network,
                               const tag_rule& untagged_rule, const job_settings& settings,
                               parallel::worker_pool& pool, staged_outputs& outputs) {
    started_road_shapefile::state& started = *files.state_;
    std::optional<road_writer>& writer = started.writer;
    if (!started.creating) {
        writer.emplace(outputs.destination(), started.temporary);
    }
    const auto wait_until_created = [&] {
        if (started.creating) {
            parallel::worker_pool::task_group creating = std::move(*started.creating);
            started.creating.reset();
            creating.wait();
        }
    };
    layer_ids ids = number_layers(network.layer_names);

    // Chains are traced in batches, in parallel, each chain on its own with
    // the same arithmetic as ever; the shapes are then numbered and written
    // batch by batch, in chain order, on this thread.
    const float division_angle = settings.curvature_division_angle;
    const std::vector<road_chain>& chains = network.chains;
    const parallel::batch_sizing sizing = parallel::size_batches(
        network.pieces.size(), pool.threads(), 4, min_batch_pieces, max_batch_pieces);
    const std::size_t pieces_per_batch = sizing.items_per_batch;
    const std::vector<std::size_t> starts = batch_starts(chains, pieces_per_batch);
    const std::string* last_layer = nullptr;
    std::int32_t layer_id = 0;
    parallel::run_ordered_batches(
        pool, starts.size() - 1,
        [&] {
            return std::make_unique<tracing_batch>(settings.simplification_threshold,
                                                   settings.coincident_point_threshold);
        },
        [&](std::size_t batch, tracing_batch& traced) {
            const std::size_t first = starts[batch];
            const std::size_t count = starts[batch + 1] - first;
            traced.shapes.clear();
            traced.chains.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                const road_chain& chain = chains[first + i];
                traced.tracer.begin_line();
                for_each_piece(chain, [&](const road_piece& piece, bool reversed) {
                    traced.tracer.trace_piece(piece, division_angle, reversed);
                });
                traced.tracer.end_line();
                traced.chains[i].layer_name = &chain_tag(chain, untagged_rule).name;
                traced.builder.finish(traced.shapes);
                traced.chains[i].shapes_end = traced.shapes.size();
            }
        },
        [&](std::size_t, tracing_batch& traced) {
            wait_until_created();
            std::size_t shape = 0;
            for (const traced_chain& chain : traced.chains) {
                const std::string& layer_name = *chain.layer_name;
                // A name that no placed object brought in (a chain of glue
                // pieces when nothing fell back to the untagged rule) numbers 0.
                // Names are those of the tag rules, so the same layer comes
                // with the same name object: looked up again only when it changes.
                if (chain.layer_name != last_layer) {
                    layer_id = ids[layer_name];
                    last_layer = chain.layer_name;
                }
                for (; shape < chain.shapes_end; ++shape) {
                    writer->write(traced.shapes, shape, layer_id, layer_name);
                }
            }
        },
        sizing.slots_per_worker);
    wait_until_created();
    writer->close(outputs);
    return ids;
}

layer_ids write_road_shapefile(const std::filesystem::path& output_base,
                               const road_network& network, const tag_rule& untagged_rule,
                               const job_settings& settings, parallel::worker_pool& pool) {
    const platform::directory destination = platform::directory::open(output_base.parent_path());
    staged_outputs outputs(destination);
    layer_ids ids = write_road_shapefile(platform::utf8_text(output_base.filename()), network,
                                         untagged_rule, settings, pool, outputs);
    outputs.commit();
    return ids;
}

} // namespace tarvane
