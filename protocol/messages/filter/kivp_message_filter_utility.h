#pragma once

#include <cstdint>
#include <string>

namespace _kiv::proto::msg::filter {

// Turns the negotiated protocol ids into the names the cryptography and compression
// classes take.
class KivpMessageFilterUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::filter::KivpMessageFilterUtility";

    static const std::string TRANSFORMATION_AES_CBC_PKCS5_;
    static const std::string TRANSFORMATION_AES_CTR_NOPAD_;
    static const std::string TRANSFORMATION_AES_GCM_NOPAD_;
    static const std::string KEY_ALG_;

    // The MAC names of the cryptography layer's MAC class.
    static const std::string MAC_VMAC_AES_;
    static const std::string MAC_VMAC_AES64_;
    static const std::string MAC_HMAC_MD5_;
    static const std::string MAC_HMAC_SHA1_;
    static const std::string MAC_HMAC_SHA224_;
    static const std::string MAC_HMAC_SHA256_;
    static const std::string MAC_HMAC_SHA384_;
    static const std::string MAC_HMAC_SHA512_;

    virtual ~KivpMessageFilterUtility();

    static const std::string& toLuzoCipherTransformation(uint8_t cipherId);
    static const std::string& toLuzoCipherKeyAlgorithm(uint8_t cipherId);
    // Key length in bytes.
    static uint16_t toLuzoCipherKeyLength(uint8_t cipherId);
    static const std::string& toLuzoMacAlgorithm(uint8_t cipherId, uint8_t digestId);
    // -1 for the deflater's default, else 0 to 9.
    static int toLuzoDeflaterLevel(uint16_t levelFlag);
};

}  // namespace _kiv::proto::msg::filter
