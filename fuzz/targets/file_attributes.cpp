// The file attribute record a peer sends: the first byte is the record's type, the rest the
// record; what it holds is read back through every getter.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>

#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"

using luzo::io::LuzoFileAttributes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    try {
        std::unique_ptr<LuzoFileAttributes> attributes(LuzoFileAttributes::createInstance(data[0], data + 1, size - 1));
        struct timespec time = {};
        attributes->getMode();
        attributes->getUID();
        attributes->getGID();
        attributes->getATime(&time);
        attributes->getMTime(&time);
        attributes->getCTime(&time);
        attributes->isReadOnly();
        attributes->getDescription();
        if (attributes->getOwnerNameLength() > 0 && attributes->getOwnerNamePtr() == nullptr) __builtin_trap();
        if (attributes->getGroupNameLength() > 0 && attributes->getGroupNamePtr() == nullptr) __builtin_trap();
        // What was read packs again into a record that reads back the same.
        std::unique_ptr<LuzoFileAttributes> again(LuzoFileAttributes::createInstance(
            attributes->getType(), attributes->getBufferPtr(), static_cast<size_t>(attributes->getLength())));
        if (again->getFlags() != attributes->getFlags()) __builtin_trap();
    } catch (const luzo::_rt::LuzoException&) {
    }
    return 0;
}
