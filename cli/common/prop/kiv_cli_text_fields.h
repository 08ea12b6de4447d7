#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace _kiv::_cli::_common::prop {

// A writable, terminated copy of text for the tokenizers, which cut it in place.
std::vector<char> textBufferOf(const std::string& text);

// At most maxFields fields of text: runs of delimiters count as one and delimiters at
// either end are skipped (strtok_r rules).
std::vector<std::string> splitFields(const std::string& text, const char* delimiters, size_t maxFields);

// At most maxFields fields of text where every delimiter ends a field, so two delimiters
// in a row give an empty field; an empty text has no field.
std::vector<std::string> splitFieldsKeepingEmpty(const std::string& text, const char* delimiters,
                                                 size_t maxFields);

}  // namespace _kiv::_cli::_common::prop
