/*
 * Translates the protocol's numeric cipher, digest and compression level ids into the algorithm
 * names, key length in bytes and deflater level that the runtime's crypto and compression classes
 * take. The methods keep no state and depend only on their arguments, so they can be called in any
 * order. Unknown cipher ids and level flags throw an illegal argument exception; an unknown digest
 * id does not.
 */
#include "protocol/messages/filter/kivp_message_filter_utility.h"

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_block_cipher_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"

namespace _kiv::proto::msg::filter {

using _struct::body::KivpStructBlockCipherExtensionBody;
using _struct::body::KivpStructCompressorExtensionBody;

// The lookups return references to these strings, so they have to be static objects and not
// temporaries.
const std::string KivpMessageFilterUtility::TRANSFORMATION_AES_CBC_PKCS5_ = "AES/CBC/PKCS5Padding";
const std::string KivpMessageFilterUtility::TRANSFORMATION_AES_CTR_NOPAD_ = "AES/CTR/NoPadding";
const std::string KivpMessageFilterUtility::TRANSFORMATION_AES_GCM_NOPAD_ = "AES/GCM/NoPadding";
const std::string KivpMessageFilterUtility::KEY_ALG_ = "AES";
const std::string KivpMessageFilterUtility::MAC_VMAC_AES_ = "VmacAES";
const std::string KivpMessageFilterUtility::MAC_VMAC_AES64_ = "VmacAES64";
const std::string KivpMessageFilterUtility::MAC_HMAC_MD5_ = "HmacMD5";
const std::string KivpMessageFilterUtility::MAC_HMAC_SHA1_ = "HmacSHA1";
const std::string KivpMessageFilterUtility::MAC_HMAC_SHA224_ = "HmacSHA224";
const std::string KivpMessageFilterUtility::MAC_HMAC_SHA256_ = "HmacSHA256";
const std::string KivpMessageFilterUtility::MAC_HMAC_SHA384_ = "HmacSHA384";
const std::string KivpMessageFilterUtility::MAC_HMAC_SHA512_ = "HmacSHA512";

KivpMessageFilterUtility::~KivpMessageFilterUtility() = default;

const std::string& KivpMessageFilterUtility::toLuzoCipherTransformation(uint8_t cipherId) {
    if (KivpStructBlockCipherExtensionBody::isAES_CBC_PKCS5(cipherId)) {
        return TRANSFORMATION_AES_CBC_PKCS5_;
    }
    if (KivpStructBlockCipherExtensionBody::isAES_CTR_NOPAD(cipherId)) {
        return TRANSFORMATION_AES_CTR_NOPAD_;
    }
    if (KivpStructBlockCipherExtensionBody::isAES_GCM_NOPAD(cipherId)) {
        return TRANSFORMATION_AES_GCM_NOPAD_;
    }
    // No default mode exists: an id outside the three families has to stop here, before a cipher
    // is set up with the wrong mode.
    throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
}

// The key algorithm is the same for all three modes; the test is there to refuse ids that are not
// AES.
const std::string& KivpMessageFilterUtility::toLuzoCipherKeyAlgorithm(uint8_t cipherId) {
    if (KivpStructBlockCipherExtensionBody::isAES_CBC_PKCS5(cipherId) ||
        KivpStructBlockCipherExtensionBody::isAES_CTR_NOPAD(cipherId) ||
        KivpStructBlockCipherExtensionBody::isAES_GCM_NOPAD(cipherId)) {
        return KEY_ALG_;
    }
    throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
}

// The id's key size is given in bits, with 0 standing for an unknown id. 256 bits become 32 bytes
// and 128 become 16.
uint16_t KivpMessageFilterUtility::toLuzoCipherKeyLength(uint8_t cipherId) {
    const uint16_t bits = KivpStructBlockCipherExtensionBody::getAES_KeyLength(cipherId);
    if (bits == 0) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return static_cast<uint16_t>(bits / 8);
}

// The cipher id is looked at first and the digest id only if the cipher leaves the MAC open.
// Callers must not ask for GCM, which throws here.
const std::string& KivpMessageFilterUtility::toLuzoMacAlgorithm(uint8_t cipherId, uint8_t digestId) {
    if (!KivpStructBlockCipherExtensionBody::isAES_CBC_PKCS5(cipherId) &&
        !KivpStructBlockCipherExtensionBody::isAES_CTR_NOPAD(cipherId)) {
        // GCM authenticates by itself; other ids have no MAC at all.
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // The VMAC ids have to be handled before the switch, or their digest id would select an HMAC
    // instead: digest 7 would give HmacSHA256.
    if (KivpStructBlockCipherExtensionBody::isAES_VMAC(cipherId)) {
        return MAC_VMAC_AES_;
    }
    if (KivpStructBlockCipherExtensionBody::isAES_VMAC64(cipherId)) {
        return MAC_VMAC_AES64_;
    }
    switch (digestId) {
        case 4:
            return MAC_HMAC_MD5_;
        case 5:
            return MAC_HMAC_SHA1_;
        case 6:
            return MAC_HMAC_SHA224_;
        case 7:
            return MAC_HMAC_SHA256_;
        case 8:
            return MAC_HMAC_SHA384_;
        case 9:
            return MAC_HMAC_SHA512_;
        // A digest id outside 4 to 9 falls back to HMAC-SHA256 without an error, so both ends
        // still agree if they were given the same id.
        default:
            return MAC_HMAC_SHA256_;
    }
}

int KivpMessageFilterUtility::toLuzoDeflaterLevel(uint16_t levelFlag) {
    // -1 is the value by which zlib's deflate selects its own default level.
    if (levelFlag == KivpStructCompressorExtensionBody::FLAG_LEVEL_DEF_) {
        return -1;
    }
    // The position in this table is the level returned, so the order of the entries matters.
    const uint16_t levels[] = {KivpStructCompressorExtensionBody::FLAG_LEVEL_0_, KivpStructCompressorExtensionBody::FLAG_LEVEL_1_,
                               KivpStructCompressorExtensionBody::FLAG_LEVEL_2_, KivpStructCompressorExtensionBody::FLAG_LEVEL_3_,
                               KivpStructCompressorExtensionBody::FLAG_LEVEL_4_, KivpStructCompressorExtensionBody::FLAG_LEVEL_5_,
                               KivpStructCompressorExtensionBody::FLAG_LEVEL_6_, KivpStructCompressorExtensionBody::FLAG_LEVEL_7_,
                               KivpStructCompressorExtensionBody::FLAG_LEVEL_8_, KivpStructCompressorExtensionBody::FLAG_LEVEL_9_};
    for (int level = 0; level < 10; ++level) {
        // The flag must equal an entry exactly. A value with further bits set matches none and
        // ends in the exception below.
        if (levelFlag == levels[level]) {
            return level;
        }
    }
    throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
}

}  // namespace _kiv::proto::msg::filter
