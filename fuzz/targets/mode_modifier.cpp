// Mode texts such as "u+rwx,g-w,o=" or "D755,F644", applied to a file and a directory mode;
// the first byte's low bit is the parser's flag.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_unix_mode_modifier.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool flag = (data[0] & 1) != 0;
    try {
        _kiv::util::KivuUnixModeModifierList list;
        list.load(text, flag);
        list.apply(0100644, false, 022, 0);
        list.apply(040755, true, 077, 02);
        list.resetIterator();
        while (list.hasNext()) {
            list.getNext()->toString();
        }
    } catch (const luzo::_rt::LuzoException&) {
    }
    return 0;
}
