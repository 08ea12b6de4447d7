/*
 * Forwards signing and verifying to a filter that a factory picks by algorithm name, and holds no
 * state beyond that name and the filter. Objects come from createInstance, since the constructor
 * is private. The later calls go straight to the filter, so the order of init, update and sign or
 * verify is kept there, and its exceptions reach the caller unchanged.
 */
#include "crypto/security/luzo_signature.h"

#include <new>

#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"

namespace luzo::security {

const std::string LuzoSignature::SHA1_RSA = "SHA1WithRSA";
const std::string LuzoSignature::SHA256_RSA = "SHA256WithRSA";
const std::string LuzoSignature::SHA512_RSA = "SHA512WithRSA";
const std::string LuzoSignature::SHA256_ECDSA = "SHA256withECDSA";
const std::string LuzoSignature::SHA384_ECDSA = "SHA384withECDSA";
const std::string LuzoSignature::SHA512_ECDSA = "SHA512withECDSA";
const std::string LuzoSignature::EdDSA = "EdDSA";
const std::string LuzoSignature::Ed25519 = "Ed25519";

LuzoSignature* LuzoSignature::createInstance(const std::string& name) {
    std::unique_ptr<_filter::LuzoSignatureFilter> filter(_filter::LuzoSignatureFilterFactory::createInstance(name));
    if (!filter) {
        throw LuzoNoSuchAlgorithmException(CLAZZ, __LINE__,
                                           "A value obtained from creating an instance for signature is null.");
    }
    try {
        // The local pointer keeps the filter until the constructor has returned. algorithm_ is
        // copied before filter_ takes the pointer, so if that copy or the allocation throws, the
        // local is still the one owner and frees the filter.
        LuzoSignature* signature = new LuzoSignature(name, filter.get());
        filter.release();
        return signature;
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoSignature::LuzoSignature(const std::string& name, _filter::LuzoSignatureFilter* filter)
    : algorithm_(name), filter_(filter) {}

LuzoSignature::~LuzoSignature() = default;

void LuzoSignature::initSign(const ::luzo::security::key::LuzoPrivateKey& key) { filter_->initSign(key); }

void LuzoSignature::initVerify(const ::luzo::security::cert::LuzoCertificate& certificate) {
    filter_->initVerify(certificate);
}

void LuzoSignature::initVerify(const ::luzo::security::key::LuzoPublicKey& key) { filter_->initVerify(key); }

void LuzoSignature::update(const void* data, size_t length) { filter_->update(data, length); }

size_t LuzoSignature::sign(void* buffer, size_t size) { return filter_->sign(buffer, size); }

bool LuzoSignature::verify(const void* signature, size_t length) { return filter_->verify(signature, length); }

}  // namespace luzo::security
