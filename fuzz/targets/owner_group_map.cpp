// Owner and group maps ("FROM:TO,..."): the first line is the map list, the second the owner or
// group name of the file it is applied to; the first byte's low bit picks owner or group maps.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_unix_owner_group_map.h"

using luzo::io::LuzoFileAttributes;

namespace {

// The one name serves as owner and group and the one id as uid and gid, so the same attributes
// suit either kind of map.
std::unique_ptr<LuzoFileAttributes> fileNamed(const std::string& name, uint32_t id) {
    uint32_t flags = LuzoFileAttributes::FLAG_MODE | LuzoFileAttributes::FLAG_UID | LuzoFileAttributes::FLAG_GID;
    // Only names of 1 to 255 bytes are passed on. For an empty or a 300-byte name the two name
    // flags stay unset, the pointers are null and the length is 0, which leaves just the numeric
    // ids.
    const bool named = !name.empty() && name.size() < 256;
    if (named) {
        flags |= LuzoFileAttributes::FLAG_OWNER_NAME | LuzoFileAttributes::FLAG_GROUP_NAME;
    }
    const uint16_t length = named ? static_cast<uint16_t>(name.size()) : 0;
    return std::unique_ptr<LuzoFileAttributes>(LuzoFileAttributes::createByLoadAttributes(
        flags, 0100644, id, id, nullptr, nullptr, nullptr, 0, 0, false, named ? name.c_str() : nullptr, length,
        named ? name.c_str() : nullptr, length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t newline = text.find('\n');
    // Without a newline, npos as the count takes the whole text and the name stays empty. "a:b\nc"
    // gives the list "a:b" and the name "c"; further newlines stay in the name.
    const std::string maps = text.substr(0, newline);
    const std::string name = newline == std::string::npos ? std::string() : text.substr(newline + 1);
    try {
        std::unique_ptr<_kiv::util::KivuUnixOwnerGroupMapList> list;
        if ((data[0] & 1) != 0) {
            list.reset(_kiv::util::KivuUnixOwnerMapList::createInstanceByLoad(maps));
        } else {
            list.reset(_kiv::util::KivuUnixGroupMapList::createInstanceByLoad(maps));
        }
        for (bool emptyMatchesAll : {false, true}) {
            // The attributes are built anew for each pass, since makeMapping gets them as a
            // modifiable object and the second pass has to start from the unmapped names and ids.
            std::unique_ptr<LuzoFileAttributes> attributes = fileNamed(name, 150);
            list->makeMapping(*attributes, emptyMatchesAll);
        }
    } catch (const luzo::_rt::LuzoException&) {
    }
    return 0;
}
