#include "arma/io/mapped_file_reader_source.hpp"

#include "arma/exceptions.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace arma::io {

namespace detail {

namespace {

using tarvane::platform::page_size;

std::uint64_t page_floor(std::uint64_t offset) noexcept {
    return offset & ~(page_size() - 1);
}

std::uint64_t page_ceil(std::uint64_t offset) noexcept {
    return page_floor(offset + page_size() - 1);
}

} // namespace

window_pager::window_pager(const tarvane::platform::file_mapping& mapping)
    : mapping_(mapping), thread_([this](std::stop_token stop) { run(stop); }) {}

window_pager::~window_pager() {
    thread_.request_stop();
    thread_.join();
}

void window_pager::release_and_populate(std::uint64_t release_begin, std::uint64_t release_end,
                                        std::uint64_t populate_begin, std::uint64_t populate_end) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return pending_.empty() && !releasing_; });
        pending_.push_back({release_begin, release_end, populate_begin, populate_end});
    }
    asked_.notify_one();
}

bool window_pager::asked_again() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return !pending_.empty();
}

void window_pager::run(std::stop_token stop) {
    constexpr std::uint64_t populate_step = std::uint64_t{1} << 20;
    for (;;) {
        work next{};
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!asked_.wait(lock, stop, [this] { return !pending_.empty(); })) {
                return;
            }
            next = pending_.front();
            pending_.pop_front();
            releasing_ = true;
        }
        mapping_.release(next.release_begin, next.release_end);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            releasing_ = false;
        }
        released_.notify_one();
        // What the last work populated of this range (the window it read
        // ahead) is not walked again: the pager goes on ahead of the reader.
        std::uint64_t begin = next.populate_begin;
        if (populated_end_ > begin && populated_end_ <= next.populate_end) {
            begin = populated_end_;
        }
        while (begin < next.populate_end && !stop.stop_requested() && !asked_again()) {
            const std::uint64_t end = std::min(begin + populate_step, next.populate_end);
            mapping_.populate(begin, end);
            populated_end_ = begin = end;
        }
    }
}

std::unique_ptr<mapped_file_reader_source>
mapped_file_reader_source::map(std::unique_ptr<file_reader_source>& file, std::uint64_t window,
                               bool pager) {
    const auto size = static_cast<std::uint64_t>(file->size());
    if (size == 0) {
        return nullptr;
    }
    std::unique_ptr<mapped_file_reader_source> source(new mapped_file_reader_source(
        std::move(file), size, std::max(page_ceil(window), page_size())));
    // Unwatched, a shrinking file would end the process: it is read instead.
    if (!source->mapping_.is_mapped() || !tarvane::platform::watch_mapped_range(source->range_)) {
        file = std::move(source->file_);
        return nullptr;
    }
    source->mapping_.expect_sequential();
    if (pager) {
        try {
            source->pager_ = std::make_unique<window_pager>(source->mapping_);
        } catch (const std::system_error&) {
            // No thread to spare: the reader does the page work itself.
        }
    }
    return source;
}

mapped_file_reader_source::mapped_file_reader_source(std::unique_ptr<file_reader_source> file,
                                                     std::uint64_t size, std::uint64_t window)
    : file_(std::move(file)), mapping_(file_->file(), size), size_(size), window_(window) {
    range_.begin = mapping_.data();
    range_.size = mapping_.size();
}

mapped_file_reader_source::~mapped_file_reader_source() {
    pager_.reset();
    tarvane::platform::unwatch_mapped_range(range_);
}

std::span<const unsigned char> mapped_file_reader_source::lend(std::uint64_t count) {
    if (range_.lost.load(std::memory_order_relaxed)) {
        throw format_exception(read_error_message);
    }
    // Right after the mapping or a seek the reader may only want a header
    // before it skips again (a world file's grids): a first small window,
    // with nothing read ahead, keeps it from populating pages it never reads.
    const bool first = !read_on_;
    const std::uint64_t lent =
        std::min({count, first ? std::min(window_, first_window) : window_, size_ - position_});
    if (lent == 0) {
        return {};
    }
    move_window(position_, position_ + lent, !first);
    read_on_ = true;
    const unsigned char* bytes = mapping_.data() + position_;
    position_ += lent;
    return {bytes, static_cast<std::size_t>(lent)};
}

// Releases what the window before made resident, populates this one and
// reads ahead the next.
void mapped_file_reader_source::move_window(std::uint64_t begin, std::uint64_t end,
                                            bool read_ahead) {
    const std::uint64_t first = page_floor(begin);
    const std::uint64_t last = page_ceil(end);
    // Moving forward keeps what lies in this window; moving back (which the
    // reader never does) gives up all.
    const std::uint64_t released_end =
        first >= window_begin_ ? std::min(resident_end_, first) : resident_end_;
    const std::uint64_t populate_end =
        read_ahead ? std::min(last + window_, mapping_.size()) : last;
    if (pager_ != nullptr) {
        // The window after this one is populated while this one is read.
        pager_->release_and_populate(window_begin_, released_end, first, populate_end);
        resident_end_ = populate_end;
    } else {
        mapping_.release(window_begin_, released_end);
        mapping_.populate(first, last);
        mapping_.read_ahead(last, populate_end);
        resident_end_ = last;
    }
    window_begin_ = first;
    check_size(end);
}

// Pages past the new end of a shrunk file raise bus errors, but the rest of
// the page it now ends in reads as zeros without one: its size tells.
void mapped_file_reader_source::check_size(std::uint64_t end) {
    const std::optional<std::uint64_t> size = file_->file().size();
    if (!size || *size < end) {
        range_.lost.store(true, std::memory_order_relaxed);
    }
}

void mapped_file_reader_source::verify() {
    check_size(position_);
    if (range_.lost.load(std::memory_order_relaxed)) {
        throw format_exception(read_error_message);
    }
}

std::uint64_t mapped_file_reader_source::read(void* buffer, std::uint64_t count) {
    const std::span<const unsigned char> bytes = lend(count);
    if (bytes.empty()) {
        throw format_exception(read_error_message);
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    if (range_.lost.load(std::memory_order_relaxed)) {
        throw format_exception(read_error_message);
    }
    return bytes.size();
}

void mapped_file_reader_source::seek(std::int64_t position) {
    if (position < 0 || static_cast<std::uint64_t>(position) > size_) {
        throw format_exception("Error seeking.");
    }
    position_ = static_cast<std::uint64_t>(position);
    read_on_ = false;
}

} // namespace detail

std::unique_ptr<reader_source> open_mapped_file_reader_source(const std::filesystem::path& path,
                                                              std::uint64_t window, bool pager) {
    auto file = std::make_unique<detail::file_reader_source>(path);
    if (auto mapped = detail::mapped_file_reader_source::map(file, window, pager)) {
        return mapped;
    }
    return file;
}

} // namespace arma::io
