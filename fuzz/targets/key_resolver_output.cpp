// What a key resolver program writes: its line ends made "\n" as the key file finder makes
// them, then read entry by entry as a key file. Entries without a key or failing to load are
// refusals (exceptions of the runtime); anything else that leaves is a fault.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/security/key/luzo_key.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_text.h"
#include "security/kivs_key_file.h"

namespace lr = luzo::_rt;

namespace {

// As many entries as a replay can afford; each may hold a key to derive.
constexpr int MAX_ENTRIES = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    _kiv::_rt::string_replace_all(text, "\r\n", "\n");
    _kiv::_rt::string_replace_all(text, "\r", "\n");
    if (text.find('\r') != std::string::npos) __builtin_trap();  // no carriage return is left

    try {
        std::unique_ptr<_kiv::security::KivsKeyFile> file(_kiv::security::KivsKeyFile::createByLoadRaw(text));
        for (int i = 0; i < MAX_ENTRIES && file->hasNextKey(); ++i) {
            try {
                std::unique_ptr<luzo::security::key::LuzoKey> key(file->createNextKey());
            } catch (const lr::LuzoException&) {
            }
        }
    } catch (const lr::LuzoException&) {
    }
    return 0;
}
