// Names found beside a destination, read as temporary names of the writer's patterns: the first
// byte picks the pattern, the rest up to a NUL is the name found, what follows the name that is
// written. A name taken apart must be the pattern's parts around its name part, and the name
// part must be what the writer would put there for that name.

#include <cstddef>
#include <cstdint>
#include <string>

#include "transfer/responder/kivdtr_temporary_leftovers.h"

using _kiv::driver::transfer::responder::KivdtrTemporaryLeftovers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const KivdtrTemporaryLeftovers::Pattern PATTERNS[] = {
        {".", "RAND", 0, 6}, {"RAND", "NONE", 4, 0}, {"RAND", "RAND", 3, 2}, {"NONE", ".tmp", 0, 0}, {"NONE", "RAND", 0, 1}};
    const KivdtrTemporaryLeftovers::Pattern& pattern = PATTERNS[data[0] % (sizeof(PATTERNS) / sizeof(PATTERNS[0]))];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nul = rest.find('\0');
    const std::string candidate = rest.substr(0, nul);
    const std::string name = nul == std::string::npos ? candidate : rest.substr(nul + 1);
    std::string middle;
    if (KivdtrTemporaryLeftovers::split(candidate, pattern, middle)) {
        if (middle.empty() || middle.size() >= candidate.size()) __builtin_trap();
        if (candidate.find(middle) == std::string::npos) __builtin_trap();
        bool cut = true;
        // A name part that was not cut is its own name's part.
        if (KivdtrTemporaryLeftovers::middleOf(middle, pattern, &cut) != middle || cut) __builtin_trap();
    }
    bool cut = false;
    const std::string part = KivdtrTemporaryLeftovers::middleOf(name, pattern, &cut);
    if (part.size() > 255 || (!cut && part != name) || (cut && name.rfind(part, 0) != 0)) __builtin_trap();
    return 0;
}
