#include "arma/io/mapped_file_reader_source.hpp"

#include "arma/exceptions.hpp"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace arma::io {

namespace detail {

namespace {

std::uint64_t page_size() noexcept {
    static const auto size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::uint64_t page_floor(std::uint64_t offset) noexcept {
    return offset & ~(page_size() - 1);
}

std::uint64_t page_ceil(std::uint64_t offset) noexcept {
    return page_floor(offset + page_size() - 1);
}

// None of the page work changes what the bytes read, so failures are
// ignored.
void release(unsigned char* base, std::uint64_t begin, std::uint64_t end) noexcept {
    if (begin < end) {
        ::madvise(base + begin, end - begin, MADV_DONTNEED);
    }
}

void populate(unsigned char* base, std::uint64_t begin, std::uint64_t end) noexcept {
    if (begin < end) {
        ::madvise(base + begin, end - begin, MADV_POPULATE_READ);
    }
}

} // namespace

window_pager::window_pager(unsigned char* base)
    : base_(base), thread_([this](std::stop_token stop) { run(stop); }) {}

window_pager::~window_pager() {
    thread_.request_stop();
    thread_.join();
}

void window_pager::release_and_populate(std::uint64_t release_begin, std::uint64_t release_end,
                                        std::uint64_t populate_begin, std::uint64_t populate_end) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({release_begin, release_end, populate_begin, populate_end});
    }
    asked_.notify_one();
}

void window_pager::run(std::stop_token stop) {
    for (;;) {
        work next{};
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!asked_.wait(lock, stop, [this] { return !queue_.empty(); })) {
                return;
            }
            next = queue_.front();
            queue_.pop_front();
            // Only the latest window is worth populating when the reader has
            // moved on meanwhile; every release still counts.
            if (!queue_.empty()) {
                next.populate_begin = next.populate_end;
            }
        }
        release(base_, next.release_begin, next.release_end);
        populate(base_, next.populate_begin, next.populate_end);
    }
}

std::unique_ptr<mapped_file_reader_source>
mapped_file_reader_source::map(std::unique_ptr<posix_file_reader_source>& file,
                               std::uint64_t window, bool pager) {
    const auto size = static_cast<std::uint64_t>(file->size());
    if (size == 0) {
        return nullptr;
    }
    const std::uint64_t mapped_size = page_ceil(size);
    void* base = ::mmap(nullptr, mapped_size, PROT_READ, MAP_SHARED, file->descriptor(), 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    std::unique_ptr<mapped_file_reader_source> source(
        new mapped_file_reader_source(std::move(file), static_cast<const unsigned char*>(base),
                                      size, mapped_size, std::max(page_ceil(window), page_size())));
    if (!watch_mapped_range(source->range_)) {
        // Unwatched, a shrinking file would end the process: read it instead.
        file = std::move(source->file_);
        return nullptr;
    }
    // The reader moves forward only: the kernel's read-ahead may go far.
    ::madvise(base, mapped_size, MADV_SEQUENTIAL);
    if (pager) {
        try {
            source->pager_ = std::make_unique<window_pager>(static_cast<unsigned char*>(base));
        } catch (const std::system_error&) {
            // No thread to spare: the reader does the page work itself.
        }
    }
    return source;
}

mapped_file_reader_source::mapped_file_reader_source(std::unique_ptr<posix_file_reader_source> file,
                                                     const unsigned char* base, std::uint64_t size,
                                                     std::uint64_t mapped_size,
                                                     std::uint64_t window)
    : file_(std::move(file)), size_(size), window_(window) {
    range_.begin = base;
    range_.size = mapped_size;
}

mapped_file_reader_source::~mapped_file_reader_source() {
    pager_.reset();
    unwatch_mapped_range(range_);
    ::munmap(const_cast<unsigned char*>(range_.begin), range_.size);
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
    const unsigned char* bytes = range_.begin + position_;
    position_ += lent;
    return {bytes, static_cast<std::size_t>(lent)};
}

// Releases the window before, populates this one and reads ahead the next.
void mapped_file_reader_source::move_window(std::uint64_t begin, std::uint64_t end,
                                            bool read_ahead) {
    auto* base = const_cast<unsigned char*>(range_.begin);
    const std::uint64_t first = page_floor(begin);
    const std::uint64_t last = page_ceil(end);
    const std::uint64_t released_end = std::min(window_end_, first);
    const std::uint64_t ahead = read_ahead ? std::min(last + window_, range_.size) : last;
    if (pager_ != nullptr) {
        // The window after this one is populated while this one is read.
        pager_->release_and_populate(window_begin_, released_end, first, ahead);
    } else {
        release(base, window_begin_, released_end);
        populate(base, first, last);
        if (last < ahead) {
            ::madvise(base + last, ahead - last, MADV_WILLNEED);
        }
    }
    window_begin_ = first;
    window_end_ = last;
    check_size(end);
}

// Pages past the new end of a shrunk file raise bus errors, but the rest of
// the page it now ends in reads as zeros without one: its size tells.
void mapped_file_reader_source::check_size(std::uint64_t end) {
    struct stat status {};
    if (::fstat(file_->descriptor(), &status) != 0 ||
        static_cast<std::uint64_t>(status.st_size) < end) {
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

std::unique_ptr<reader_source> open_mapped_file_reader_source(const boost::filesystem::path& path,
                                                              std::uint64_t window, bool pager) {
    auto file = std::make_unique<detail::posix_file_reader_source>(path);
    if (auto mapped = detail::mapped_file_reader_source::map(file, window, pager)) {
        return mapped;
    }
    return file;
}

} // namespace arma::io
