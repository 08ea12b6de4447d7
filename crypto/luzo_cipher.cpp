/*
 * Turns a transformation name such as "AES/CBC/NoPadding" into a filter and passes cipher calls on
 * to it. createInstance splits the name at the slashes and hands the parts to the filter factory,
 * which picks or refuses the combination; the new LuzoCipher then owns the filter. Forwarding goes
 * through _filter(), so a cipher without a filter raises instead of dereferencing null. Mode, key,
 * IV and pending bytes are the filter's business, so an init call has to come before update and
 * doFinal.
 */
#include "crypto/luzo_cipher.h"

#include <cstring>
#include <new>

#include "crypto/filter/luzo_filter_factories.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::crypto {

using ::luzo::_rt::LuzoIllegalStateException;

namespace {
// Counts the terminating zero, so the longest name that is parsed has 255 characters.
constexpr size_t NAME_BUFFER_SIZE = 256;
}

LuzoCipher* LuzoCipher::createInstance(const std::string& transformation) {
    std::string algorithm;
    std::string mode;
    std::string padding;
    // A longer name leaves all three parts empty, and the factory then refuses it as an
    // unsupported algorithm.
    if (transformation.size() < NAME_BUFFER_SIZE) {
        char buffer[NAME_BUFFER_SIZE] = {};
        std::memcpy(buffer, transformation.data(), transformation.size());
        char* cursor = nullptr;
        std::string* parts[] = {&algorithm, &mode, &padding};
        char* token = ::luzo::_rt::tcstok_s(buffer, "/", &cursor);
        // Empty parts are skipped: "/AES//CBC/NoPadding/" still fills AES, CBC and NoPadding.
        // Missing parts stay empty and a fourth one is ignored.
        for (std::string* part : parts) {
            if (token == nullptr) {
                break;
            }
            *part = token;
            token = ::luzo::_rt::tcstok_s(nullptr, "/", &cursor);
        }
    }
    std::unique_ptr<_filter::LuzoStreamTransformationFilter> filter(
        _filter::LuzoStreamTransformationFilterFactory::make(algorithm, mode, padding));
    try {
        return new LuzoCipher(filter.release());
    } catch (const std::bad_alloc& e) {
        // Only the allocation of the cipher itself is translated here; exceptions of the factory
        // pass through from outside the try.
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoCipher::queryHardwareAvailability(LuzoCipherHardwareAvailability& availability) {
    std::unique_ptr<_filter::LuzoStreamTransformationHardwareAvailability> probed(
        _filter::LuzoStreamTransformationHardwareAvailability::createInstance());
    availability.update(*probed);
}

_filter::LuzoStreamTransformationFilter& LuzoCipher::_filter() const {
    if (!filter_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *filter_;
}

const std::string& LuzoCipher::getAlgorithm() const { return _filter().getAlgorithm(); }
size_t LuzoCipher::getBlockSize() { return _filter().getBlockSize(); }
size_t LuzoCipher::getIVSize() const { return _filter().getIVSize(); }
void LuzoCipher::getIV(void* out, size_t capacity) { _filter().getIV(out, capacity); }
size_t LuzoCipher::getOutputSize(size_t inputLength) { return _filter().getOutputSize(inputLength); }
bool LuzoCipher::canAuthenticateMessage() const { return _filter().canAuthenticateMessage(); }
bool LuzoCipher::canResync() const { return _filter().canResync(); }

void LuzoCipher::init(int mode, const ::luzo::security::key::LuzoKey& key) { _filter().init(mode, key); }

void LuzoCipher::initWithIV(int mode, const ::luzo::security::key::LuzoKey& key, void* iv, size_t ivLength) {
    _filter().initWithIV(mode, key, iv, ivLength);
}

void LuzoCipher::initWithAuth(int mode, const ::luzo::security::key::LuzoKey& key, const void* iv, size_t ivLength,
                              const void* aad, size_t aadLength, const void* tag, size_t tagLength) {
    _filter().initWithAuth(mode, key, iv, ivLength, aad, aadLength, tag, tagLength);
}

void LuzoCipher::resync(const void* iv, size_t ivLength) {
    // Going through _filter() also rules out a null filter, which is why filter_ can be used
    // directly below.
    if (!_filter().canResync()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    filter_->resync(iv, ivLength);
}

void LuzoCipher::resyncWithAuth(const void* iv, size_t ivLength, const void* aad, size_t aadLength, const void* tag,
                                size_t tagLength) {
    if (!_filter().canResync()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    filter_->resyncWithAuth(iv, ivLength, aad, aadLength, tag, tagLength);
}

size_t LuzoCipher::update(const void* in, size_t inLength, void* out, size_t outCapacity) {
    return _filter().update(in, inLength, out, outCapacity);
}

size_t LuzoCipher::doFinal(const void* in, size_t inLength, void* out, size_t outCapacity) {
    return _filter().doFinal(in, inLength, out, outCapacity);
}

}  // namespace luzo::crypto
