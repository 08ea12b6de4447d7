#include "cli/common/prop/kiv_cli_text_fields.h"

#include "runtime/kiv_text.h"

namespace _kiv::_cli::_common::prop {

std::vector<char> textBufferOf(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

std::vector<std::string> splitFields(const std::string& text, const char* delimiters, size_t maxFields) {
    std::vector<char> buffer = textBufferOf(text);
    std::vector<std::string> fields;
    char* cursor = nullptr;
    for (char* field = _kiv::_rt::tcstok_s(buffer.data(), delimiters, &cursor);
         field != nullptr && fields.size() < maxFields; field = _kiv::_rt::tcstok_s(nullptr, delimiters, &cursor)) {
        fields.emplace_back(field);
    }
    return fields;
}

std::vector<std::string> splitFieldsKeepingEmpty(const std::string& text, const char* delimiters,
                                                 size_t maxFields) {
    std::vector<char> buffer = textBufferOf(text);
    std::vector<std::string> fields;
    char* cursor = nullptr;
    for (char* field = _kiv::_rt::tcstok_e(buffer.data(), delimiters, &cursor);
         field != nullptr && fields.size() < maxFields; field = _kiv::_rt::tcstok_e(nullptr, delimiters, &cursor)) {
        fields.emplace_back(field);
    }
    return fields;
}

}  // namespace _kiv::_cli::_common::prop
