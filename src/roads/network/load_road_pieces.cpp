#include "roads/network/load_road_pieces.hpp"

#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "arma/io/mapped_file_reader_source.hpp"
#include "arma/world/world_file_reader.hpp"
#include "arma/world/world_record_chunks.hpp"
#include "errors/shown_text.hpp"
#include "parallel/ordered_batches.hpp"
#include "platform/path_text.hpp"
#include "roads/geometry/placement.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvane {

namespace {

// Byte-wise, case-sensitive. Paths and prefixes are short and mostly differ
// within their first bytes, where a plain loop beats a library call.
bool begins_with(std::string_view path, std::string_view prefix) {
    if (path.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (path[i] != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Paths are read eight bytes at a time: the object loop tests every object's
// directory, and library calls cost more than the work on such short strings.
std::uint64_t load_word(const char* bytes) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

bool same_bytes(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) {
        return false;
    }
    if (n < sizeof(std::uint64_t)) {
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }
    // Whole words, then the last eight bytes (overlapping the words before).
    for (std::size_t i = 0; i + sizeof(std::uint64_t) < n; i += sizeof(std::uint64_t)) {
        if (load_word(a.data() + i) != load_word(b.data() + i)) {
            return false;
        }
    }
    const std::size_t last = n - sizeof(std::uint64_t);
    return load_word(a.data() + last) == load_word(b.data() + last);
}

// The offset of the last backslash in `path`, or npos.
std::size_t last_backslash(std::string_view path) noexcept {
    constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fu;
    constexpr std::uint64_t backslashes = 0x5c5c5c5c5c5c5c5cu; // '\\' in every byte
    std::size_t end = path.size();
    for (; end >= sizeof(std::uint64_t); end -= sizeof(std::uint64_t)) {
        const std::uint64_t y = load_word(path.data() + end - sizeof(std::uint64_t)) ^ backslashes;
        // The top bit of each byte that was a backslash, exactly (no borrows).
        const std::uint64_t found = ~(((y & low7) + low7) | y | low7);
        if (found != 0) {
            const auto byte = static_cast<std::size_t>(63 - std::countl_zero(found)) / 8;
            return end - sizeof(std::uint64_t) + byte;
        }
    }
    while (end > 0) {
        --end;
        if (path[end] == '\\') {
            return end;
        }
    }
    return std::string_view::npos;
}

// The part of `path` before its last backslash; nothing when it has none.
std::optional<std::string_view> directory_of(std::string_view path) {
    const std::size_t separator = last_backslash(path);
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    return path.substr(0, separator);
}

// Whether no prefix admits any path "<directory>\<name>" whose name holds no
// backslash, given that one such path was refused. No prefix then ends within
// "<directory>\" (it would have admitted that path too), so only a longer
// prefix can admit one: one that begins with "<directory>\" and has no
// further backslash.
bool refuses_every_file(std::string_view directory, const std::vector<std::string>& prefixes) {
    const std::size_t d = directory.size();
    for (const std::string& prefix : prefixes) {
        if (prefix.size() > d && prefix[d] == '\\' && begins_with(prefix, directory) &&
            prefix.find('\\', d + 1) == std::string::npos) {
            return false;
        }
    }
    return true;
}

bool finite(world_point point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// Whether an arc traced from `from` about `centre` stays within the float
// range: its points lie no farther from the centre than |dx| + |dy|.
bool arc_fits(world_point from, world_point centre) {
    const double reach = std::fabs(static_cast<double>(from.x) - centre.x) +
                         std::fabs(static_cast<double>(from.y) - centre.y);
    return std::max(std::fabs(static_cast<double>(centre.x)),
                    std::fabs(static_cast<double>(centre.y))) +
               reach <=
           std::numeric_limits<float>::max();
}

// Whether every point that tracing derives from the object is finite: the
// transform entries that placement uses, the placed ends, and for arcs the
// placed centre and the arc's reach from either end.
bool placeable(const std::array<float, 12>& transform, const road_model& model) {
    for (const std::size_t entry : {0, 2, 6, 8, 9, 11}) {
        if (!std::isfinite(transform[entry])) {
            return false;
        }
    }
    for (const road_element& element : model.elements) {
        const world_point start = place(element.start, transform);
        const world_point end = place(element.end, transform);
        if (!finite(start) || !finite(end)) {
            return false;
        }
        if (element.curved) {
            const world_point centre = place(element.centre, transform);
            if (!finite(centre) || !arc_fits(start, centre) || !arc_fits(end, centre)) {
                return false;
            }
        }
    }
    return true;
}

using directory_set = decltype(road_network::ignored_directories);

// The first test of the object loop: whether a prefix admits a path. The
// directory of every path refused is recorded in `ignored`; most objects of a
// terrain lie in a few directories that no prefix can admit anything from,
// and they are answered by their directory alone.
class path_filter {
public:
    path_filter(const std::vector<std::string>& prefixes, directory_set& ignored)
        : prefixes_(prefixes), ignored_(ignored) {}

    bool admits(std::string_view path) {
        const std::optional<std::string_view> directory = directory_of(path);
        const recent_directory* recent = directory ? find_recent(*directory) : nullptr;
        if (recent != nullptr && recent->refuses_all) {
            return false;
        }
        if (!admitted(path)) {
            if (directory && recent == nullptr) {
                ignore(*directory);
            }
            return false;
        }
        return true;
    }

    // For a set of ignored directories that was emptied.
    void forget() {
        recent_directories_.fill({});
        next_recent_ = 0;
    }

private:
    bool admitted(std::string_view path) const {
        for (const std::string& prefix : prefixes_) {
            if (begins_with(path, prefix)) {
                return true;
            }
        }
        return false;
    }

    // One of the ignored directories met last, and whether it can hold any
    // admitted path at all.
    struct recent_directory {
        const std::string* name = nullptr; // an entry of `ignored_`
        bool refuses_all = false;          // no path in it can be admitted
    };

    // Clutter of a few directories interleaves; the directories met last
    // answer most objects without a search of the whole set.
    const recent_directory* find_recent(std::string_view directory) const {
        for (const recent_directory& recent : recent_directories_) {
            if (recent.name != nullptr && same_bytes(*recent.name, directory)) {
                return &recent;
            }
        }
        return nullptr;
    }

    // Records the directory of an object that no prefix admitted. (A path
    // without a backslash has no directory and is reported nowhere.)
    void ignore(std::string_view directory) {
        auto known = ignored_.find(directory);
        if (known == ignored_.end()) {
            known = ignored_.emplace(directory).first;
        }
        recent_directories_[next_recent_] = {&*known, refuses_every_file(directory, prefixes_)};
        next_recent_ = (next_recent_ + 1) % recent_directories_.size();
    }

    const std::vector<std::string>& prefixes_;
    directory_set& ignored_;
    // Entries of `ignored_`, whose nodes never move.
    std::array<recent_directory, 8> recent_directories_{};
    std::size_t next_recent_ = 0;
};

// The object loop: filters, resolves, tags and places one world object at a
// time. The outcome for every model path met is kept and reused.
class object_loader {
public:
    object_loader(const job_settings& settings, model_library& library,
                  const tag_rule& untagged_rule, road_network& network, std::ostream& log)
        : settings_(settings), library_(library), untagged_rule_(untagged_rule), network_(network),
          log_(log), filter_(settings.prefixes, network.ignored_directories) {}

    void add(const arma::world_object_view& object) {
        if (filter_.admits(object.model_path)) {
            add_admitted(object);
        }
    }

    // An object that path_filter admitted, in file order.
    void add_admitted(const arma::world_object_view& object) {
        const std::string_view path = object.model_path;
        resolved_model& model = resolve(path);
        if (model.model == nullptr || model.rule->kind == tag_kind::remove) {
            return;
        }
        // A damaged world's object: a piece of it would put not-a-number or
        // infinite coordinates into every output.
        if (!placeable(object.transform, *model.model)) {
            ++network_.non_finite_objects[std::string(path)];
            return;
        }
        // Every object of the model carries the same rule, so the layer name
        // needs inserting on the model's first placed object only.
        if (!model.layer_counted && model.rule->kind == tag_kind::layer) {
            network_.layer_names.insert(model.rule->name);
        }
        model.layer_counted = true;
        place_pieces(object, *model.model, *model.rule);
    }

private:
    // A model that has no road model has no rule either.
    struct resolved_model {
        const road_model* model = nullptr;
        const tag_rule* rule = nullptr;
        bool layer_counted = false; // an object of the model has been placed
    };

    // Road pieces of several models alternate along a road, so besides the
    // last model every model met so far is kept by its path: each object
    // costs one hash instead of the library's and the alias map's searches.
    resolved_model& resolve(std::string_view path) {
        if (last_ != nullptr && path == last_->first) {
            return last_->second;
        }
        auto known = resolved_.find(path);
        if (known == resolved_.end()) {
            std::string name(path);
            resolved_model model = resolve_anew(name);
            known = resolved_.emplace(std::move(name), model).first;
        }
        last_ = &*known; // nodes of an unordered map never move
        return known->second;
    }

    resolved_model resolve_anew(const std::string& path) {
        const auto alias = settings_.aliases.find(path);
        const std::string& file_name = alias == settings_.aliases.end() ? path : alias->second;
        if (!library_.lookup(path, file_name)) {
            return {};
        }
        const road_model& model = library_.models().find(path)->second;
        auto cached = network_.tag_cache.find(&model);
        if (cached == network_.tag_cache.end()) {
            const tag_rule& rule = select_tag(path, settings_, untagged_rule_, log_);
            cached = network_.tag_cache.emplace(&model, &rule).first;
        }
        return {&model, cached->second};
    }

    void place_pieces(const arma::world_object_view& object, const road_model& model,
                      const tag_rule& rule) {
        std::uint8_t part = 0; // a model has at most three elements
        for (const road_element& element : model.elements) {
            road_piece& piece = network_.pieces.emplace_back();
            piece.object_part = part++;
            piece.transform = object.transform;
            piece.element = &element;
            piece.rule = &rule;
            piece.front.piece = &piece;
            piece.front.position = place(element.start, object.transform);
            piece.back.piece = &piece;
            piece.back.position = place(element.end, object.transform);
            piece.two_ended = element.kind == road_element_kind::main;
            piece.object_id = object.id;
        }
    }

    const job_settings& settings_;
    model_library& library_;
    const tag_rule& untagged_rule_;
    road_network& network_;
    std::ostream& log_;

    // Looked up by the path where the reader holds it, without a copy. Not
    // noexcept on purpose: libstdc++ then keeps each entry's hash beside it,
    // as it does for std::hash<std::string>, and a lookup that walks a bucket
    // compares stored hashes instead of hashing every path it passes.
    struct path_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const {
            return std::hash<std::string_view>{}(path);
        }
    };
    std::unordered_map<std::string, resolved_model, path_hash, std::equal_to<>> resolved_;
    std::pair<const std::string, resolved_model>* last_ = nullptr;
    path_filter filter_;
};

// What the filter left of a run of chunks' records: the directories it
// refused, a copy of every object it admitted, and how the run ended.
struct run_outcome {
    // Calls `take(object)` for every object admitted, in file order, with its
    // path valid during the call.
    template <typename Take>
    void for_each_admitted(Take&& take) const {
        arma::world_object_view object;
        for (std::size_t at = 0; at < admitted.size();) {
            const unsigned char* bytes = admitted.data() + at;
            std::uint32_t length = 0;
            std::memcpy(object.transform.data(), bytes, sizeof object.transform);
            std::memcpy(&object.id, bytes + sizeof object.transform, sizeof object.id);
            std::memcpy(&length, bytes + sizeof object.transform + sizeof object.id, sizeof length);
            object.model_path =
                std::string_view(reinterpret_cast<const char*>(bytes + kept_head), length);
            take(object);
            at += kept_head + length;
        }
    }

    // Before each admitted object's path: its transform, id and path length.
    static constexpr std::size_t kept_head =
        sizeof(std::array<float, 12>) + 2 * sizeof(std::uint32_t);

    directory_set ignored;
    // The admitted objects, one after the other, as filtered_run::keep lays
    // them out.
    std::vector<unsigned char> admitted;
    arma::world_record_chunks::result result;
};

// Runs that admit no more than this are set aside, out of their slot: clutter
// leaves next to nothing, and its runs then never wait for the object loop to
// free a slot while it places the road objects of the runs before.
constexpr std::size_t set_aside_bytes = 4096;

// A run of chunks decoded and filtered. The chunks of a run are decoded one
// after the other, each from where the one before left off, so that only its
// first chunk is entered by a guess; they are read one at a time, so that the
// bytes decoded stay in the cache.
struct filtered_run {
    explicit filtered_run(const std::vector<std::string>& prefixes)
        : filter(prefixes, outcome.ignored) {}

    // Decodes the chunks `first` .. `end` - 1 from `entry`, or from the first
    // chunk's first place that looks like a run of records.
    void decode(const arma::world_record_chunks& chunks, std::size_t first, std::size_t end,
                std::optional<std::uint64_t> entry, arma::world_record_chunks::buffer& buffer) {
        using ending = arma::world_record_chunks::ending;
        outcome.ignored.clear();
        filter.forget();
        outcome.admitted.clear();
        // Room for a run of nothing but road objects: grown from nothing
        // instead, the copies of a road-dense run's first growth, and the
        // pages they touch, made its decoding take several times as long.
        // Only the pages written count in the resident set.
        const std::uint64_t run_bytes = chunks.chunk_end(end - 1) - chunks.chunk_begin(first);
        outcome.admitted.reserve(static_cast<std::size_t>(run_bytes + run_bytes / 8));
        arma::world_record_chunks::result& result = outcome.result;
        const bool speculative = !entry;
        std::optional<std::uint64_t> at = entry;
        bool entered = false;
        for (std::size_t chunk = first; chunk < end; ++chunk) {
            if (at && *at >= chunks.chunk_end(chunk)) {
                continue; // a record that began before runs over the whole chunk
            }
            const auto part = chunks.decode(chunk, buffer, at, speculative,
                                            [this](const arma::world_object_view& object) {
                                                if (filter.admits(object.model_path)) {
                                                    keep(object);
                                                }
                                            });
            if (!entered) {
                result.entry = part.entry;
                entered = true;
            }
            result.exit = part.exit;
            result.end = part.end;
            if (part.end != ending::next_chunk) {
                return;
            }
            at = part.exit;
        }
        if (!entered) { // no record begins in the run
            result = {*at, *at, ending::next_chunk};
        }
    }

    // Each admitted object's transform, id, path length and path, one after
    // the other: one copy per object, into storage that the slot keeps from
    // run to run.
    void keep(const arma::world_object_view& object) {
        const std::uint32_t length = static_cast<std::uint32_t>(object.model_path.size());
        std::vector<unsigned char>& admitted = outcome.admitted;
        const std::size_t at = admitted.size();
        admitted.resize(at + run_outcome::kept_head + length);
        unsigned char* bytes = admitted.data() + at;
        std::memcpy(bytes, object.transform.data(), sizeof object.transform);
        std::memcpy(bytes + sizeof object.transform, &object.id, sizeof object.id);
        std::memcpy(bytes + sizeof object.transform + sizeof object.id, &length, sizeof length);
        std::memcpy(bytes + run_outcome::kept_head, object.model_path.data(), length);
    }

    // Whether the outcome stays in the slot; when it is small, it is moved to
    // `aside` instead (the admitted bytes copied: the slot keeps its storage).
    bool keep_or_set_aside(run_outcome& aside) {
        if (outcome.admitted.size() > set_aside_bytes) {
            return true;
        }
        aside.ignored = std::move(outcome.ignored);
        outcome.ignored.clear();
        aside.admitted.assign(outcome.admitted.begin(), outcome.admitted.end());
        aside.result = outcome.result;
        return false;
    }

    run_outcome outcome;
    path_filter filter; // after `outcome`, whose `ignored` it records into
};

// A chunk's bytes are needed only while it is decoded, and what it leaves is
// small: the threads share as many buffers as decode at once, so that many
// chunks can wait to be taken (while the models met first are read, for
// one) without their bytes counting in the resident set.
class buffer_pool {
public:
    std::unique_ptr<arma::world_record_chunks::buffer> take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty()) {
            return std::make_unique<arma::world_record_chunks::buffer>();
        }
        auto buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }

    void give_back(std::unique_ptr<arma::world_record_chunks::buffer> buffer) {
        const std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(buffer));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<arma::world_record_chunks::buffer>> free_;
};

// Fewer chunks are read faster by the object loop alone than by threads
// started for them.
constexpr std::size_t least_chunks_for_threads = 32;

// The chunks of one batch. Every batch costs the loop a hand-over between
// threads; bytes decoded and not yet taken are at most this many chunks
// times the slots per thread. The first chunks are runs of their own: the
// loop waits for the first run before anything else, and the models that
// its first objects name are read meanwhile.
constexpr std::size_t chunks_per_run = 4;
constexpr std::size_t single_chunk_runs = 4;
// While the loop works through runs of many road objects (placing each, and
// reading the models met first), the threads decode ahead as far as their
// slots allow: what a run of roads leaves is what the network keeps anyway.
// Runs set aside (clutter) hold no slot, and are never held back.
constexpr std::size_t runs_in_flight_per_thread = 4;

// The piece store's blocks kept ready while the object loop places pieces:
// a few hundred microseconds of placing, more than a sleeping worker takes
// to wake and prepare more, and little memory should the world hold no
// roads.
constexpr std::size_t piece_blocks_ahead = 8;

// Which chunks make up which run.
class chunk_runs {
public:
    explicit chunk_runs(std::size_t chunks) : chunks_(chunks) {}

    std::size_t count() const noexcept {
        if (chunks_ <= single_chunk_runs) {
            return chunks_;
        }
        return single_chunk_runs +
               (chunks_ - single_chunk_runs + chunks_per_run - 1) / chunks_per_run;
    }
    std::size_t first(std::size_t run) const noexcept {
        return run < single_chunk_runs
                   ? run
                   : single_chunk_runs + (run - single_chunk_runs) * chunks_per_run;
    }
    std::size_t end(std::size_t run) const noexcept { return std::min(first(run + 1), chunks_); }

private:
    std::size_t chunks_;
};

// The object loop over runs of chunks decoded on the pool's threads. A run is
// taken as decoded when its decoding began where the run before left off, and
// is decoded again from there (here, on the calling thread) when it did not.
void load_in_chunks(const arma::world_record_chunks& chunks, parallel::worker_pool& pool,
                    const job_settings& settings, object_loader& loader, road_network& network,
                    const std::string& source) {
    using ending = arma::world_record_chunks::ending;
    const chunk_runs runs(chunks.count());
    std::uint64_t next = chunks.first_record(); // where the next record begins
    bool ended = false;
    buffer_pool buffers;
    std::vector<run_outcome> set_aside(runs.count()); // by run, for those without a slot
    filtered_run redecoded(settings.prefixes);
    arma::world_record_chunks::buffer redecoding_buffer;
    // The worker that the loop leaves spare writes the pages of the piece
    // store's next blocks meanwhile; it stops, however the loading ends,
    // before anything here goes.
    parallel::worker_pool::task_group preparing =
        pool.start(1, [&](std::size_t) { network.blocks.prepare(piece_blocks_ahead); });
    const struct stop_preparing {
        piece_blocks& blocks;
        ~stop_preparing() { blocks.stop(); }
    } stopping{network.blocks};
    parallel::run_ordered_batches(
        pool, runs.count(), [&] { return std::make_unique<filtered_run>(settings.prefixes); },
        [&](std::size_t run, filtered_run& slot) {
            auto buffer = buffers.take();
            // The first run's first record is known; the others are guessed.
            slot.decode(chunks, runs.first(run), runs.end(run),
                        run == 0 ? std::optional<std::uint64_t>(chunks.first_record())
                                 : std::nullopt,
                        *buffer);
            buffers.give_back(std::move(buffer));
            return slot.keep_or_set_aside(set_aside[run]);
        },
        [&](std::size_t run, filtered_run* slot) {
            if (ended || next >= chunks.chunk_end(runs.end(run) - 1)) {
                return; // no record begins in this run
            }
            const run_outcome* taken = slot != nullptr ? &slot->outcome : &set_aside[run];
            if (taken->result.end == ending::no_entry || taken->result.entry != next) {
                redecoded.decode(chunks, runs.first(run), runs.end(run), next, redecoding_buffer);
                taken = &redecoded.outcome;
            }
            network.ignored_directories.insert(taken->ignored.begin(), taken->ignored.end());
            taken->for_each_admitted(
                [&](const arma::world_object_view& object) { loader.add_admitted(object); });
            next = taken->result.exit;
            if (taken->result.end != ending::next_chunk) {
                ended = true;
                arma::reading_file(
                    source, {}, [&] { arma::world_record_chunks::throw_for(taken->result.end); });
            }
        },
        // The loop takes a thread of its own throughout: with the threads
        // never waiting for slots, one decoding more would take its turns.
        runs_in_flight_per_thread, pool.threads() - 1);
}

// The signature is not checked, and reading goes on whatever it is; but a
// binarized world, or a file of another kind, fails later on a truncation
// message that would not say why.
void warn_about_signature(const arma::world_file_reader::signature& signature, std::ostream& log) {
    if (signature == arma::world_file_reader::editable_signature) {
        return;
    }
    if (signature == arma::world_file_reader::binarized_signature) {
        log << "Warning: the source file is a binarized world (OPRW); only editable world files "
               "(8WVR) can be read."
            << std::endl;
    } else {
        log << "Warning: the source file does not begin with \"8WVR\"; it may not be an editable "
               "world file."
            << std::endl;
    }
}

// A header line, one indented line per entry in the set's byte-wise order and
// an empty line; nothing for an empty set. Every line is flushed whole. The
// entries are names from the world file, shown with their control
// characters escaped.
template <typename Set>
void report_set(std::ostream& log, const char* header, const Set& entries) {
    if (entries.empty()) {
        return;
    }
    log << header << std::endl;
    for (const std::string& entry : entries) {
        log << "  " << shown_text(entry) << std::endl;
    }
    log << std::endl;
}

} // namespace

void load_road_pieces(const job_settings& settings, model_library& library,
                      const tag_rule& untagged_rule, road_network& network,
                      parallel::worker_pool& pool, std::ostream& log,
                      std::uint64_t world_chunk_bytes) {
    log << "Loading roads and models." << std::endl;
    // Errors of the world file's reads name the file; those of the models
    // name theirs.
    const std::string source = platform::utf8_text(settings.source);
    const auto reading_world = [&](auto&& read) -> decltype(auto) {
        return arma::reading_file(source, {}, read);
    };
    std::optional<arma::binary_reader> reader;
    std::optional<arma::world_file_reader> world;
    reading_world([&] {
        // With threads to spare, the mapping's page work runs beside the loop.
        reader.emplace(arma::io::open_mapped_file_reader_source(
            settings.source, arma::io::default_mapping_window, pool.threads() > 1));
        world.emplace(*reader, [&](const arma::world_file_reader::signature& signature) {
            warn_about_signature(signature, log);
        });
    });
    object_loader loader(settings, library, untagged_rule, network, log);
    if (pool.threads() > 1 && reader->source().reads_at()) {
        const arma::world_record_chunks chunks(*reader, world_chunk_bytes);
        if (chunks.count() >= least_chunks_for_threads) {
            load_in_chunks(chunks, pool, settings, loader, network, source);
            return;
        }
    }
    arma::world_object_view object; // the path where the reader holds it
    while (reading_world([&] { return world->next_object(object); })) {
        loader.add(object);
    }
}

void report_loading(const model_library& library, const road_network& network, std::ostream& log) {
    report_set(log, "The following models could not be found in the model search path:",
               library.missing());
    report_set(log,
               "The following models do not have any road memory points and were "
               "ignored:",
               library.without_road_points());
    report_set(log,
               "Objects from the following directories were ignored:", network.ignored_directories);
    if (!network.non_finite_objects.empty()) {
        log << "The following models have objects whose transform is not finite; those objects "
               "were ignored:"
            << std::endl;
        for (const auto& [path, count] : network.non_finite_objects) {
            log << "  " << shown_text(path) << " (" << count
                << (count == 1 ? " object)" : " objects)") << std::endl;
        }
        log << std::endl;
    }
}

const tag_rule& select_tag(const std::string& model_path, const job_settings& settings,
                           const tag_rule& untagged_rule, std::ostream& log) {
    const tag_rule* selected = nullptr;
    int matches = 0;
    for (const tag_rule& rule : settings.tag_rules) {
        if (std::regex_search(model_path, rule.pattern)) {
            selected = &rule; // the last match wins
            ++matches;
        }
    }
    if (matches > 1) {
        log << "Warning: " << shown_text(model_path) << " matches multiple tags." << std::endl;
    }
    if (selected == nullptr) {
        log << "Warning: " << shown_text(model_path) << " does not match any tags." << std::endl;
        return untagged_rule;
    }
    return *selected;
}

} // namespace tarvane
