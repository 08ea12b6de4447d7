// A serving side's text as kiv-ls's client reads it for a refused path: whatever arrives, a
// refusal taken apart gives a path and a cause that are parts of the text, and a refusal made of
// a path and a cause gives them back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "operations/listraw/kivd_listraw_types.h"
#include "operations/text/kivd_text_forms.h"

using ::_kiv::driver::listraw::KIVD_LISTRAW_REFUSAL;
using ::_kiv::driver::listraw::kivdListRawRefusalOf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string lead = KIVD_LISTRAW_REFUSAL;
    std::string path;
    std::string cause;
    if (kivdListRawRefusalOf(text, path, cause)) {
        if (text.rfind(lead, 0) != 0 || text.compare(lead.size(), path.size(), path) != 0) __builtin_trap();
        if (lead.size() + path.size() + cause.size() > text.size()) __builtin_trap();
        if (!cause.empty() && text.find(cause, lead.size() + path.size()) == std::string::npos) __builtin_trap();
        (void)::_kiv::driver::text::kivdTextForTerminal(path);
        (void)::_kiv::driver::text::kivdTextForTerminal(cause);
    } else if (text.rfind(lead, 0) == 0) {
        __builtin_trap();
    }
    // The input up to a NUL as a path, the rest as a cause: a refusal made of them reads back.
    const size_t nul = text.find('\0');
    const std::string madePath = text.substr(0, nul);
    const std::string madeCause = nul == std::string::npos ? std::string() : text.substr(nul + 1);
    if (madePath.find("' : ") == std::string::npos && madeCause.find("' : ") == std::string::npos &&
        (madeCause.empty() || madeCause.back() != '.')) {
        std::string readPath;
        std::string readCause;
        if (!kivdListRawRefusalOf(lead + madePath + "' : " + madeCause + ".", readPath, readCause) ||
            readPath != madePath || readCause != madeCause) {
            __builtin_trap();
        }
    }
    return 0;
}
