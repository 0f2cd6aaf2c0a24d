#pragma once

#include <boost/property_tree/ptree.hpp>
#include <istream>
#include <string>

namespace tarvane {

// Reads INFO text from `stream` into `tree` exactly as Boost.PropertyTree's
// own reader (info_parser::read_info_internal) does, its messages and line
// numbers included, but for how an "#include"d file is opened: by its name
// as text that names files (platform/path_text.hpp). Boost's reader opens it
// with an 8-bit file name, which Windows reads in the ANSI code page, so that
// a UTF-8 name with other letters would name another file or none. A name
// that names no file cannot be opened, as a missing file cannot.
//
// `file_name` names the text in messages. Throws
// boost::property_tree::info_parser_error.
void read_info(std::istream& stream, boost::property_tree::ptree& tree,
               const std::string& file_name);

} // namespace tarvane
