#pragma once

#include "arma/exceptions.hpp"

#include <string>

namespace tarvane::testing {

// The message a read fails with, prefixed by the kind of failure ("field: ",
// "size: ", "format: "), or "" when it succeeds.
template <typename Read>
std::string read_error_of(Read&& read) {
    try {
        read();
    } catch (const arma::truncated_variable_size_field& e) {
        return "size: " + e.message();
    } catch (const arma::truncated_field& e) {
        return "field: " + e.message();
    } catch (const arma::format_exception& e) {
        return "format: " + e.message();
    }
    return "";
}

} // namespace tarvane::testing
