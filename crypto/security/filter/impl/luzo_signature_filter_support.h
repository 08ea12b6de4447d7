#pragma once

#include <crypto++/asn.h>
#include <crypto++/cryptlib.h>
#include <crypto++/osrng.h>
#include <crypto++/queue.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "crypto/filter/impl/luzo_key_bytes.h"
#include "crypto/filter/luzo_filter_utility.h"
#include "crypto/security/key/luzo_key.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"

namespace luzo::security::_filter::impl {

// One generator per filter family and thread, seeded with 32 bytes from the operating
// system's secure source when the thread first initialises such a filter for signing.
template <int Family>
CryptoPP::RandomNumberGenerator& familyRandomPool() {
    thread_local CryptoPP::AutoSeededRandomPool _prng(false, 32);
    return _prng;
}

// The encoded bytes of a clone of the key; the clone goes at once, the bytes are wiped.
inline std::unique_ptr<::luzo::crypto::_filter::impl::LuzoKeyBytes> encodedKeyOf(
    const ::luzo::security::key::LuzoKey& key, const char* clazz, int32_t line) {
    std::unique_ptr<::luzo::security::key::LuzoKey> clone(key.createClone());
    if (!clone) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, std::bad_alloc());
    }
    try {
        return std::make_unique<::luzo::crypto::_filter::impl::LuzoKeyBytes>(*clone);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, e);
    }
}

// Decodes the whole buffer into a key object of the library; a decoding error, and bytes
// left over after the key, raise LuzoInvalidKeyException.
template <class KeyObject>
void decodeKey(KeyObject& keyObject, const uint8_t* der, size_t length, const char* clazz, int32_t line) {
    try {
        CryptoPP::ByteQueue queue;
        queue.Put(der, length);
        queue.MessageEnd();
        keyObject.BERDecode(queue);
        if (queue.AnyRetrievable()) {
            CryptoPP::BERDecodeError();
        }
    } catch (const CryptoPP::Exception& e) {
        throw ::luzo::security::LuzoInvalidKeyException(
            clazz, line, ::luzo::crypto::_filter::impl::LuzoFilterUtility::toExceptionMessage(e));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, e);
    }
}

}  // namespace luzo::security::_filter::impl
