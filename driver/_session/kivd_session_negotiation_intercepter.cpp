#include "driver/_session/kivd_session_negotiation_intercepter.h"

#include <iterator>

#include "driver/kivd_string_converter.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_encoding.h"

namespace _kiv::driver::_session {

namespace lr = ::luzo::_rt;
using ::_kiv::proto::msg::_struct::body::KivpStructCompressorExtensionBody;
using ::_kiv::proto::msg::_struct::body::KivpStructEncoding;

namespace {

struct Encoding {
    const char* name;
    uint16_t codePage;
};
// The big-endian code pages have no name: they are refused both ways.
const Encoding ENCODINGS[] = {{KivdStringConverter::UTF8_, KivpStructEncoding::UTF_8_},
                              {KivdStringConverter::UTF16_, KivpStructEncoding::UTF_16LE_},
                              {KivdStringConverter::UTF32_, KivpStructEncoding::UTF_32LE_},
                              {KivdStringConverter::US_ASCII_, KivpStructEncoding::US_ASCII_}};

struct Named {
    const char* name;
    uint8_t id;
};
using I = KivdSessionNegotiationIntercepter;
const Named DIGESTS[] = {
    {I::DIGM_NONE_, 1},
    {I::DIGM_MD5_, 4},
    {I::DIGM_SHA160_, 5},
    {I::DIGM_SHA224_, 6},
    {I::DIGM_SHA256_, 7},
    {I::DIGM_SHA384_, 8},
    {I::DIGM_SHA512_, 9},
    {I::DIGM_MM32_, 16},
    {I::DIGM_MM128_, 17},
    {I::DIGM_XXH3_, 18},
    {I::DIGM_XXH128_, 19},
    {I::DIGM_XXH64_, 20},
    {I::DIGM_XXH32_, 21}};

const Named CIPHERS[] = {
    {I::CRPTM_PLAIN_, 1},
    {I::CRPTM_AES128_CBC_, 2},
    {I::CRPTM_AES128_CBC_HMAC_, 2},
    {I::CRPTM_AES192_CBC_, 4},
    {I::CRPTM_AES192_CBC_HMAC_, 4},
    {I::CRPTM_AES256_CBC_, 8},
    {I::CRPTM_AES256_CBC_HMAC_, 8},
    {I::CRPTM_AES128_CBC_VMAC_, 25},
    {I::CRPTM_AES192_CBC_VMAC_, 26},
    {I::CRPTM_AES256_CBC_VMAC_, 27},
    {I::CRPTM_AES128_CBC_VMAC64_, 29},
    {I::CRPTM_AES192_CBC_VMAC64_, 30},
    {I::CRPTM_AES256_CBC_VMAC64_, 31},
    {I::CRPTM_AES128_CTR_HMAC_, 37},
    {I::CRPTM_AES192_CTR_HMAC_, 38},
    {I::CRPTM_AES256_CTR_HMAC_, 39},
    {I::CRPTM_AES128_CTR_VMAC_, 41},
    {I::CRPTM_AES192_CTR_VMAC_, 42},
    {I::CRPTM_AES256_CTR_VMAC_, 43},
    {I::CRPTM_AES128_CTR_VMAC64_, 45},
    {I::CRPTM_AES192_CTR_VMAC64_, 46},
    {I::CRPTM_AES256_CTR_VMAC64_, 47},
    {I::CRPTM_AES128_GCM_, 49},
    {I::CRPTM_AES192_GCM_, 50},
    {I::CRPTM_AES256_GCM_, 51}};

const uint16_t LEVELS[] = {KivpStructCompressorExtensionBody::FLAG_LEVEL_DEF_, KivpStructCompressorExtensionBody::FLAG_LEVEL_0_,
                           KivpStructCompressorExtensionBody::FLAG_LEVEL_1_,   KivpStructCompressorExtensionBody::FLAG_LEVEL_2_,
                           KivpStructCompressorExtensionBody::FLAG_LEVEL_3_,   KivpStructCompressorExtensionBody::FLAG_LEVEL_4_,
                           KivpStructCompressorExtensionBody::FLAG_LEVEL_5_,   KivpStructCompressorExtensionBody::FLAG_LEVEL_6_,
                           KivpStructCompressorExtensionBody::FLAG_LEVEL_7_,   KivpStructCompressorExtensionBody::FLAG_LEVEL_8_,
                           KivpStructCompressorExtensionBody::FLAG_LEVEL_9_};

}  // namespace

uint16_t KivdSessionNegotiationIntercepter::toCodePageOnTransport(const std::string& encoding) {
    for (const Encoding& e : ENCODINGS) {
        if (encoding == e.name) {
            return e.codePage;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given encoding is not supported.");
}

std::string KivdSessionNegotiationIntercepter::toCodePageOnPresentation(uint16_t codePage) {
    for (const Encoding& e : ENCODINGS) {
        if (codePage == e.codePage) {
            return e.name;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given encoding is not supported.");
}

uint8_t KivdSessionNegotiationIntercepter::toMessageDigestAlgorithmOnTransport(const std::string& digest) {
    for (const Named& d : DIGESTS) {
        if (digest == d.name) {
            return d.id;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given digest method is not supported.");
}

std::string KivdSessionNegotiationIntercepter::toMessageDigestAlgorithmOnPresentation(uint8_t id) {
    for (const Named& d : DIGESTS) {
        if (id == d.id) {
            return d.name;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given digest method on transport is not supported.");
}

uint8_t KivdSessionNegotiationIntercepter::toCipherTransformationOnTransport(const std::string& cipher) {
    for (const Named& c : CIPHERS) {
        if (cipher == c.name) {
            return c.id;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given crypt method is not supported.");
}

uint8_t KivdSessionNegotiationIntercepter::toDeflateAlgorithmOnTransport() {
    return KivpStructCompressorExtensionBody::FLAG_ALG_DEFLATE_;
}

bool KivdSessionNegotiationIntercepter::isDeflateAlgorithmOnPresentation(uint8_t algorithm) {
    return algorithm == KivpStructCompressorExtensionBody::FLAG_ALG_DEFLATE_;
}

uint16_t KivdSessionNegotiationIntercepter::toDeflateLevelOnTransport(int8_t level) {
    const int index = level + 1;
    if (index < 0 || index >= static_cast<int>(std::size(LEVELS))) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                               "The given deflate level on presentation is not supported.");
    }
    return LEVELS[index];
}

int8_t KivdSessionNegotiationIntercepter::toDeflateLevelOnPresentation(uint16_t flag) {
    for (size_t i = 0; i < std::size(LEVELS); i++) {
        if (flag == LEVELS[i]) {
            return static_cast<int8_t>(static_cast<int>(i) - 1);
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given deflate level on transport is not supported.");
}

}  // namespace _kiv::driver::_session
