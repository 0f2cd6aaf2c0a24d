#include "parallel/pending_pool.hpp"

#include <exception>

namespace tarvane::parallel {

pending_pool::pending_pool(unsigned threads) {
    if (threads <= 1) {
        pool_.emplace(threads); // starts no thread
        return;
    }
    try {
        maker_.emplace(0, [this, threads] { make(threads); });
    } catch (const std::exception&) {
        make(threads);
    }
}

void pending_pool::make(unsigned threads) noexcept {
    try {
        pool_.emplace(threads);
    } catch (const std::exception&) {
        pool_.emplace(1); // no memory for the workers: the steps run on the caller
    }
}

worker_pool& pending_pool::get() {
    maker_.reset(); // joins the maker
    return *pool_;
}

} // namespace tarvane::parallel
