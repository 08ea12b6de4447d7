// Login rules of users and groups: the first line is the rule ("NAME" or "NAME@NETWORK"), the
// rest the name a peer logs in with; the first byte's low bit picks a user or a group list.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_unix_user_group_name_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t newline = text.find('\n');
    const std::string rule = text.substr(0, newline);
    const std::string name = newline == std::string::npos ? std::string() : text.substr(newline + 1);
    static const uint8_t LOOPBACK4[4] = {127, 0, 0, 1};
    static const uint8_t LOOPBACK6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    try {
        _kiv::util::KivuUnixUserGroupNamePatternList list;
        list.setForUser((data[0] & 1) != 0);
        list.add(rule);
        list.matches(name, LOOPBACK4, sizeof(LOOPBACK4));
        list.matches(name, LOOPBACK6, sizeof(LOOPBACK6));
        list.matches(name, nullptr, 0);
        list.toString();
    } catch (const luzo::_rt::LuzoException&) {
        // Refusals, a name pattern the expression library refuses (an unbalanced "[") among them.
    }
    return 0;
}
