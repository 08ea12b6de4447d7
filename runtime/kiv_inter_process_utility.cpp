#include "runtime/kiv_inter_process_utility.h"

#include <cstdio>

#include "foundation/cutil/luzo_rand.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_text.h"

namespace _kiv::ipc {

std::string KivInterProcessUtility::generateSharedName(const std::string& currentName, const std::string& base,
                                                       bool create) {
    if (create) {
        if (!currentName.empty()) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        std::string digits;
        for (int i = 0; i < 4; ++i) {
            unsigned int value = 0;
            const int rc = _rand_s(&value);
            if (rc != 0) {
                throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(rc));
            }
            char hex[9];
            snprintf(hex, sizeof(hex), "%08X", value);
            digits += hex;
        }
        return base + "_" + digits;
    }
    if (currentName.empty() || currentName.size() < base.size() ||
        ::_kiv::_rt::tcsncasecmp(currentName.c_str(), base.c_str(), base.size()) != 0) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return std::string();
}

}  // namespace _kiv::ipc
