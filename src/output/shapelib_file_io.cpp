#include "output/shapelib_file_io.hpp"

#include "output/buffered_file.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tarvane {

namespace {

// What shapelib holds as an SAFile.
struct hooked_file {
    buffered_file file;
    shapelib_file_io& owner;
    std::string path;

    hooked_file(const char* name, buffered_file::open_mode mode, shapelib_file_io& io)
        : file(io.where(), name, mode), owner(io), path(name) {}

    // Passes the file's sticky failure on to the handles' shared state.
    template <typename T>
    T report(T result) {
        if (file.failed()) {
            owner.set_failed();
        }
        return result;
    }
};

// Files are opened only inside create_shapefile and create_table (shapelib
// opens them all while creating a handle); the hooks reach the object, and
// the directory of its files, through this pointer, as SAHooks carry no
// context.
thread_local shapelib_file_io* opening = nullptr;

class opening_scope {
public:
    explicit opening_scope(shapelib_file_io& io) : previous_(opening) { opening = &io; }
    ~opening_scope() { opening = previous_; }
    opening_scope(const opening_scope&) = delete;
    opening_scope& operator=(const opening_scope&) = delete;

private:
    shapelib_file_io* previous_;
};

hooked_file& as_file(SAFile file) {
    return *reinterpret_cast<hooked_file*>(file);
}

bool parse_mode(const char* access, buffered_file::open_mode& mode) {
    const bool plus = std::strchr(access, '+') != nullptr;
    switch (access[0]) {
    case 'r':
        mode = plus ? buffered_file::open_mode::update : buffered_file::open_mode::read;
        return true;
    case 'w':
        mode = plus ? buffered_file::open_mode::create_update : buffered_file::open_mode::create;
        return true;
    default:
        return false; // appending is never asked for
    }
}

SAFile open_file(const char* path, const char* access) {
    buffered_file::open_mode mode{};
    if (opening == nullptr || !parse_mode(access, mode)) {
        return nullptr;
    }
    auto file = std::make_unique<hooked_file>(path, mode, *opening);
    if (!file->file.is_open()) {
        // A file shapelib only probes for reading may be missing; anything
        // else it can't open is a failure of the handle.
        if (mode != buffered_file::open_mode::read) {
            opening->set_failed();
        }
        return nullptr;
    }
    return reinterpret_cast<SAFile>(file.release());
}

// shapelib 1.6 hands the hooks a user pointer and FWrite a const buffer;
// 1.5 (Debian's) does not. Both forms are defined, and assigning them to the
// hooks picks the one that the shapelib built against declares.
[[maybe_unused]] SAFile open_file(const char* path, const char* access, void*) {
    return open_file(path, access);
}

SAOffset read_file(void* data, SAOffset size, SAOffset count, SAFile file) {
    if (size == 0 || count == 0) {
        return 0;
    }
    hooked_file& f = as_file(file);
    return f.report(static_cast<SAOffset>(f.file.read(data, size * count) / size));
}

SAOffset write_file(const void* data, SAOffset size, SAOffset count, SAFile file) {
    if (size == 0 || count == 0) {
        return 0;
    }
    hooked_file& f = as_file(file);
    return f.report(f.file.write(data, size * count) ? count : SAOffset{0});
}

[[maybe_unused]] SAOffset write_file(void* data, SAOffset size, SAOffset count, SAFile file) {
    return write_file(static_cast<const void*>(data), size, count, file);
}

SAOffset seek_file(SAFile file, SAOffset offset, int whence) {
    hooked_file& f = as_file(file);
    // The offset is unsigned in the interface but relative moves may be back.
    return f.report(f.file.seek(static_cast<std::int64_t>(offset), whence) ? SAOffset{0}
                                                                           : ~SAOffset{0});
}

SAOffset tell_file(SAFile file) {
    return static_cast<SAOffset>(as_file(file).file.tell());
}

int flush_file(SAFile file) {
    hooked_file& f = as_file(file);
    return f.report(f.file.flush() ? 0 : EOF);
}

int close_file(SAFile file) {
    std::unique_ptr<hooked_file> f(&as_file(file));
    const bool closed = f->file.close();
    if (closed && f->file.written()) {
        f->owner.record_written(f->path.c_str(), f->file.identity());
    }
    return f->report(closed ? 0 : EOF);
}

int remove_file(const char* path) {
    return opening != nullptr && opening->where().remove_file(path) ? 0 : -1;
}

[[maybe_unused]] int remove_file(const char* path, void*) {
    return remove_file(path);
}

// Shapelib's messages would go to standard error; failures are reported
// through failed() and the writers' own messages instead.
void ignore_message(const char*) {}

} // namespace

shapelib_file_io::shapelib_file_io(const platform::directory& where) : where_(&where) {
    SASetupDefaultHooks(&hooks_);
    hooks_.FOpen = open_file;
    hooks_.FRead = read_file;
    hooks_.FWrite = write_file;
    hooks_.FSeek = seek_file;
    hooks_.FTell = tell_file;
    hooks_.FFlush = flush_file;
    hooks_.FClose = close_file;
    hooks_.Remove = remove_file;
    hooks_.Error = ignore_message;
}

void shapelib_file_io::record_written(const char* path,
                                      const platform::file_identity& identity) noexcept {
    try {
        for (written_file& file : written_) {
            if (file.path == path) {
                file.identity = identity; // reopened and written again
                return;
            }
        }
        written_.push_back({path, identity});
    } catch (...) {
        // Called from within shapelib, which no exception may cross.
        set_failed();
    }
}

void shapelib_file_io::tell_written(staged_outputs& outputs) const {
    for (const written_file& file : written_) {
        outputs.written(file.path, file.identity);
    }
}

shp_handle shapelib_file_io::create_shapefile(const std::string& name, int shape_type) {
    opening_scope scope(*this);
    return shp_handle(SHPCreateLL(name.c_str(), shape_type, &hooks_));
}

dbf_handle shapelib_file_io::create_table(const std::string& name) {
    opening_scope scope(*this);
    // The code page DBFCreate passes: a language driver id in the header and
    // no ".cpg" file.
    return dbf_handle(DBFCreateLL(name.c_str(), "LDID/87", &hooks_));
}

} // namespace tarvane
