#pragma once

#include <cstdint>
#include <string>

namespace _kiv::driver::_session {

// The drivers' side of each negotiation step. Holds the one vocabulary that turns configured
// names of encodings, digests, ciphers and compression into the handshake's wire codes and
// back: names compare byte for byte (case matters, no trimming); anything outside the tables
// raises LuzoIllegalArgumentException.
class KivdSessionNegotiationIntercepter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdSessionNegotiationIntercepter";

    static constexpr const char* DIGM_NONE_ = "NONE";
    static constexpr const char* DIGM_MD5_ = "MD5";
    static constexpr const char* DIGM_SHA160_ = "SHA160";
    static constexpr const char* DIGM_SHA224_ = "SHA224";
    static constexpr const char* DIGM_SHA256_ = "SHA256";
    static constexpr const char* DIGM_SHA384_ = "SHA384";
    static constexpr const char* DIGM_SHA512_ = "SHA512";
    static constexpr const char* DIGM_MM32_ = "MM32";
    static constexpr const char* DIGM_MM128_ = "MM128";
    static constexpr const char* DIGM_XXH3_ = "XXH3";
    static constexpr const char* DIGM_XXH128_ = "XXH128";
    static constexpr const char* DIGM_XXH64_ = "XXH64";
    static constexpr const char* DIGM_XXH32_ = "XXH32";

    static constexpr const char* CRPTM_PLAIN_ = "PLAIN";
    static constexpr const char* CRPTM_AES128_CBC_ = "AES128/CBC";
    static constexpr const char* CRPTM_AES128_CBC_HMAC_ = "AES128/CBC/HMAC";
    static constexpr const char* CRPTM_AES192_CBC_ = "AES192/CBC";
    static constexpr const char* CRPTM_AES192_CBC_HMAC_ = "AES192/CBC/HMAC";
    static constexpr const char* CRPTM_AES256_CBC_ = "AES256/CBC";
    static constexpr const char* CRPTM_AES256_CBC_HMAC_ = "AES256/CBC/HMAC";
    static constexpr const char* CRPTM_AES128_CBC_VMAC_ = "AES128/CBC/VMAC";
    static constexpr const char* CRPTM_AES192_CBC_VMAC_ = "AES192/CBC/VMAC";
    static constexpr const char* CRPTM_AES256_CBC_VMAC_ = "AES256/CBC/VMAC";
    static constexpr const char* CRPTM_AES128_CBC_VMAC64_ = "AES128/CBC/VMAC64";
    static constexpr const char* CRPTM_AES192_CBC_VMAC64_ = "AES192/CBC/VMAC64";
    static constexpr const char* CRPTM_AES256_CBC_VMAC64_ = "AES256/CBC/VMAC64";
    static constexpr const char* CRPTM_AES128_CTR_HMAC_ = "AES128/CTR/HMAC";
    static constexpr const char* CRPTM_AES192_CTR_HMAC_ = "AES192/CTR/HMAC";
    static constexpr const char* CRPTM_AES256_CTR_HMAC_ = "AES256/CTR/HMAC";
    static constexpr const char* CRPTM_AES128_CTR_VMAC_ = "AES128/CTR/VMAC";
    static constexpr const char* CRPTM_AES192_CTR_VMAC_ = "AES192/CTR/VMAC";
    static constexpr const char* CRPTM_AES256_CTR_VMAC_ = "AES256/CTR/VMAC";
    static constexpr const char* CRPTM_AES128_CTR_VMAC64_ = "AES128/CTR/VMAC64";
    static constexpr const char* CRPTM_AES192_CTR_VMAC64_ = "AES192/CTR/VMAC64";
    static constexpr const char* CRPTM_AES256_CTR_VMAC64_ = "AES256/CTR/VMAC64";
    static constexpr const char* CRPTM_AES128_GCM_ = "AES128/GCM";
    static constexpr const char* CRPTM_AES192_GCM_ = "AES192/GCM";
    static constexpr const char* CRPTM_AES256_GCM_ = "AES256/GCM";

    static uint16_t toCodePageOnTransport(const std::string& encoding);
    static std::string toCodePageOnPresentation(uint16_t codePage);
    static uint8_t toMessageDigestAlgorithmOnTransport(const std::string& digest);
    static std::string toMessageDigestAlgorithmOnPresentation(uint8_t id);
    // A CBC name with or without "/HMAC" gives the same id.
    static uint8_t toCipherTransformationOnTransport(const std::string& cipher);
    static uint8_t toDeflateAlgorithmOnTransport();
    static bool isDeflateAlgorithmOnPresentation(uint8_t algorithm);
    // Level -1 (the library's default) to 9 to its one-bit flag, and back.
    static uint16_t toDeflateLevelOnTransport(int8_t level);
    static int8_t toDeflateLevelOnPresentation(uint16_t flag);
};

}  // namespace _kiv::driver::_session
