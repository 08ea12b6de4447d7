// The user name a client protects in its hello, read on the serving side before any login with
// the session's data encryption key (a fixed one here). The first byte picks the case:
//   even: the rest is a received protected form; what it yields must protect and read back to
//         itself, and a refused form leaves the decryption buffer all zero;
//   odd:  the rest is a clear user name; protected, it must read back to itself, and with any
//         one bit flipped (but those of the unused 16-bit field) it must be refused, the
//         decryption buffer left all zero.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_fixed_keys.h"
#include "protocol/session/kivp_protected_string.h"
#include "protocol/session/kivp_string.h"

namespace {

using _kiv::proto::KivpProtectedString;
using _kiv::proto::KivpString;

constexpr size_t UNUSED_FIELD = 4;  // two bytes no reader looks at
constexpr size_t TEXT_MAX = 0xFFFF - 32;

std::vector<uint8_t> protect(const KivpString& text) {
    std::unique_ptr<KivpProtectedString> protector(
        KivpProtectedString::createInstance(kiv_fuzz::FIXED_SESSION_KEY, sizeof(kiv_fuzz::FIXED_SESSION_KEY)));
    protector->setString(text);
    std::vector<uint8_t> out(0xFFFF);
    out.resize(protector->getProetctedBytes(out.data(), static_cast<uint16_t>(out.size())));
    return out;
}

// The clear text of a protected form, or null when it is refused (as the runtime's exception);
// a refused form leaves the buffer all zero.
std::unique_ptr<KivpString> read(const std::vector<uint8_t>& form) {
    std::unique_ptr<KivpProtectedString> reader;
    try {
        reader.reset(KivpProtectedString::createInstance(kiv_fuzz::FIXED_SESSION_KEY,
                                                         sizeof(kiv_fuzz::FIXED_SESSION_KEY), form.data(),
                                                         form.size()));
    } catch (const luzo::_rt::LuzoException&) {
        return nullptr;
    }
    std::vector<uint8_t> buffer(form.size() + 1, 0xEE);
    bool refused = false;
    try {
        reader->decrypt(buffer.data(), buffer.size());
    } catch (const luzo::_rt::LuzoException&) {
        refused = true;
    }
    if (refused) {
        for (uint8_t b : buffer) {
            if (b != 0 && b != 0xEE) __builtin_trap();
        }
    }
    std::unique_ptr<KivpString> text;
    try {
        text.reset(reader->createString());
    } catch (const luzo::_rt::LuzoException&) {
        if (!refused) __builtin_trap();  // the same form decrypts one way
        return nullptr;
    }
    if (refused) __builtin_trap();
    return text;
}

bool same(const KivpString& a, const KivpString& b) {
    return a.getLength() == b.getLength() &&
           (a.getLength() == 0 || std::memcmp(a.getBytesPtr(), b.getBytesPtr(), a.getLength()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t mode = data[0];
    const std::vector<uint8_t> rest(data + 1, data + size);
    if ((mode & 1) == 0) {
        std::unique_ptr<KivpString> text = read(rest);
        if (text) {
            std::unique_ptr<KivpString> again = read(protect(*text));
            if (!again || !same(*text, *again)) __builtin_trap();
        }
        return 0;
    }
    if (rest.size() > TEXT_MAX) {
        return 0;
    }
    const KivpString name(static_cast<uint16_t>(rest.size()), rest.data());
    std::vector<uint8_t> form;
    try {
        form = protect(name);
    } catch (const luzo::_rt::LuzoIllegalArgumentException&) {
        return 0;  // too long to protect
    }
    std::unique_ptr<KivpString> back = read(form);
    if (!back || !same(name, *back)) __builtin_trap();
    size_t bit = (static_cast<size_t>(mode >> 1) * 2654435761u + rest.size()) % (form.size() * 8);
    if (bit / 8 == UNUSED_FIELD || bit / 8 == UNUSED_FIELD + 1) {
        bit += 16;
    }
    form[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    if (read(form)) __builtin_trap();
    return 0;
}
