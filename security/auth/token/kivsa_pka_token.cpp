#include "security/auth/token/kivsa_pka_token.h"

#include <cstring>
#include <memory>
#include <new>

#include "crypto/security/cert/luzo_certificate.h"
#include "crypto/security/key/luzo_key.h"
#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/luzo_signature.h"
#include "crypto/security/security_exceptions.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/cutil/luzo_rand.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"
#include "pki/cert/luzo_certificate_factory.h"
#include "pki/luzo_pki_utility.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/kivs_cert_path_validator.h"

namespace _kiv::auth::token {

namespace lr = ::luzo::_rt;
namespace ls = ::luzo::security;
using ::luzo::security::_pki::LuzoPKIUtility;
using ::luzo::security::key::LuzoPrivateKey;
using ::luzo::security::key::LuzoPublicKey;

namespace {
constexpr const char* UNEXPECTED_LENGTH = "Unexpected length of response.";
}

KivsaPKAToken::KivsaPKAToken() : KivsaAuthToken(TYPE_PKA_) {}

KivsaPKAToken::KivsaPKAToken(const KivsaPKAToken& other) : KivsaAuthToken(other) { _copyInDeep(other); }

KivsaPKAToken& KivsaPKAToken::operator=(const KivsaPKAToken& other) {
    if (this != &other) {
        KivsaAuthToken::operator=(other);
        _copyInDeep(other);
    }
    return *this;
}

KivsaPKAToken::~KivsaPKAToken() = default;

void KivsaPKAToken::_copyInDeep(const KivsaPKAToken& other) {
    std::unique_ptr<LuzoPublicKey> publicKey(other.publicKey_ ? other.publicKey_->createClone() : nullptr);
    privateKeyText_ = other.privateKeyText_;
    algorithm_ = other.algorithm_;
    certificateEncoded_ = other.certificateEncoded_;
    message_ = other.message_;
    signature_ = other.signature_;
    publicKey_ = std::move(publicKey);
    // What the other side set up to sign or verify with stays with it.
    agentKeyBlob_.release();
    privateKey_.reset();
    certificate_.reset();
    expectedName_.clear();
    revocationCheck_ = false;
    verifier_.reset();
    eCurveSignable_ = false;
    padOnVerify_ = false;
    paddedSignature_.release();
    result_.reset();
}

KivsaPKAToken* KivsaPKAToken::createClone() const {
    try {
        return new KivsaPKAToken(*this);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivsaPKAToken::setResult(KivsaAuthTokenResult* result) {
    if (result == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    result_.reset(result);
}

std::string KivsaPKAToken::getInformation() const {
    std::string text;
    if (privateKey_) {
        text = "pubkey";
    }
    if (!certificateEncoded_.empty()) {
        text += text.empty() ? "cert_encoded" : " cert_encoded";
    }
    return text;
}

void KivsaPKAToken::resetToMakeResponse() {
    privateKeyText_.release();
    agentKeyBlob_.release();
    certificateEncoded_.release();
    message_.release();
    signature_.release();
    privateKey_.reset();
    algorithm_ = 0;
}

void KivsaPKAToken::removePrivateKey() { privateKey_.reset(); }

void KivsaPKAToken::setParamsToVerify(const std::string& expectedName, bool revocationCheck) {
    expectedName_ = expectedName;
    revocationCheck_ = revocationCheck;
}

void KivsaPKAToken::_setCertificate(const ls::cert::LuzoCertificate& certificate) {
    size_t required = 0;
    try {
        certificate.getEncoded(nullptr, 0);
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        required = static_cast<size_t>(e.getRequired());
    }
    KivsaTokenBytes encoded;
    encoded.allocate(required);
    const size_t n = certificate.getEncoded(encoded.data(), encoded.size());
    encoded.shorten(n);
    certificateEncoded_.assign(encoded.data(), encoded.size());
}

void KivsaPKAToken::setPrivateKeyToSign(const char* text, size_t length) {
    if (text == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    privateKeyText_.assign(text, length);
}

void KivsaPKAToken::setPrivateKeyToSign(const char* text, size_t length,
                                        const ls::cert::LuzoCertificate& certificate) {
    setPrivateKeyToSign(text, length);
    _setCertificate(certificate);
}

void KivsaPKAToken::setRFC4253PublicKeyToSign(const unsigned char* blob, size_t length) {
    // A test signature, so that an identity the agent lacks or the server refuses fails here.
    static const unsigned char testMessage[] = "testmsg";
    unsigned char signature[SIGNATURE_BUFFER_LENGTH_];
    size_t signatureLength = sizeof(signature);
    _signByKeyAgent(blob, length, testMessage, sizeof(testMessage), eCurveSignable_, signature, &signatureLength);
    agentKeyBlob_.assign(blob, length);
    algorithm_ = ALG_SSH_AGENT_;
}

void KivsaPKAToken::setRFC4253PublicKeyToSign(const unsigned char* blob, size_t length,
                                              const ls::cert::LuzoCertificate& certificate) {
    setRFC4253PublicKeyToSign(blob, length);
    _setCertificate(certificate);
}

void KivsaPKAToken::_makeMessageToSign() {
    KivsaTokenBytes message;
    message.allocate(MESSAGE_LENGTH_);
    for (size_t offset = 0; offset < MESSAGE_LENGTH_; offset += 4) {
        unsigned int word = 0;
        const int error = _rand_s(&word);
        if (error != 0) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw lr::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(error));
        }
        std::memcpy(message.data() + offset, &word, 4);
    }
    message_ = message;
}

void KivsaPKAToken::makeResponse(const std::string& passphrase) {
    unsigned char signature[SIGNATURE_BUFFER_LENGTH_];
    size_t signatureLength = sizeof(signature);
    if (!agentKeyBlob_.empty()) {
        _signByKeyAgent(signature, &signatureLength);
    } else {
        _sign(passphrase, signature, &signatureLength);
    }
    signature_.assign(signature, signatureLength);
}

void KivsaPKAToken::_loadPrivateKey(const std::string& passphrase) {
    std::unique_ptr<ls::spec::LuzoPKCS8EncodedKeySpec> spec(ls::spec::LuzoPKCS8EncodedKeySpec::createInstanceFromPEM(
        privateKeyText_.text(), privateKeyText_.size(), passphrase.c_str()));
    if (!spec) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    std::unique_ptr<ls::key::LuzoKeyFactory> factory(ls::key::LuzoKeyFactory::createInstance(spec->getAlgorithm()));
    std::unique_ptr<LuzoPrivateKey> key(factory->createPrivate(*spec));
    const std::string& name = key->getAlgorithm();
    uint8_t algorithm = 0;
    if (LuzoPKIUtility::isRSAKeyAlg(name)) {
        algorithm = ALG_SHA256_RSA_;
    } else if (LuzoPKIUtility::isECKeyAlg(name)) {
        if (!eCurveSignable_) {
            throw KivsaUnsupportedAuthKeyException(CLAZZ, __LINE__,
                                                   "An ECDSA key is found for authentication. However, you cannot "
                                                   "use it since the server dose not support.");
        }
        int bits = 0;
        try {
            bits = LuzoPKIUtility::getECurveSize(*key);
        } catch (const lr::LuzoException& e) {
            throw KivsaAuthException(CLAZZ, __LINE__, "Could not get a size of an elliptic curve in the given key.",
                                     &e);
        }
        algorithm = bits <= 256 ? ALG_SHA256_ECDSA_ : bits > 384 ? ALG_SHA512_ECDSA_ : ALG_SHA384_ECDSA_;
    } else if (LuzoPKIUtility::isEdDSAKeyAlg(name)) {
        if (!eCurveSignable_) {
            throw KivsaUnsupportedAuthKeyException(CLAZZ, __LINE__,
                                                   "An EdDSA key is found for authentication. However, you cannot "
                                                   "use it since the server dose not support.");
        }
        algorithm = ALG_EDDSA_;
    } else if (LuzoPKIUtility::isEd25519KeyAlg(name)) {
        if (!eCurveSignable_) {
            throw KivsaUnsupportedAuthKeyException(CLAZZ, __LINE__,
                                                   "An Ed25519 key is found for authentication. However, you cannot "
                                                   "use it since the server dose not support.");
        }
        algorithm = ALG_ED25519_;
    } else {
        throw KivsaAuthException(CLAZZ, __LINE__, "Unknown key algorithm in a private key loaded.");
    }
    privateKey_ = std::move(key);
    algorithm_ = algorithm;
}

namespace {

const std::string* signatureNameOf(uint8_t algorithm) {
    switch (algorithm) {
        case KivsaPKAToken::ALG_SHA256_RSA_:
            return &ls::LuzoSignature::SHA256_RSA;
        case KivsaPKAToken::ALG_SHA1_RSA_:
            return &ls::LuzoSignature::SHA1_RSA;
        case KivsaPKAToken::ALG_SHA256_ECDSA_:
            return &ls::LuzoSignature::SHA256_ECDSA;
        case KivsaPKAToken::ALG_EDDSA_:
            return &ls::LuzoSignature::EdDSA;
        case KivsaPKAToken::ALG_ED25519_:
            return &ls::LuzoSignature::Ed25519;
        case KivsaPKAToken::ALG_SHA384_ECDSA_:
            return &ls::LuzoSignature::SHA384_ECDSA;
        case KivsaPKAToken::ALG_SHA512_ECDSA_:
            return &ls::LuzoSignature::SHA512_ECDSA;
        default:
            return nullptr;
    }
}

}  // namespace

void KivsaPKAToken::_sign(const std::string& passphrase, unsigned char* signature, size_t* signatureLength) {
    if (privateKeyText_.empty()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__,
                                            "No private key in PEM to make a response for an PKA token is set.");
    }
    try {
        _makeMessageToSign();
        _loadPrivateKey(passphrase);
        const std::string* name = signatureNameOf(algorithm_);
        if (name == nullptr) {
            throw KivsaAuthException(
                CLAZZ, __LINE__, "A signing algorithm of an PKA token is not supported (not RSA, ECDSA, EdDSA and Ed25519).");
        }
        std::unique_ptr<ls::LuzoSignature> signer(ls::LuzoSignature::createInstance(*name));
        if (!signer) {
            throw KivsaAuthException(CLAZZ, __LINE__, "Unexpected operation on getting an instance for signature.");
        }
        if (!privateKey_) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        signer->initSign(*privateKey_);
        signer->update(message_.data(), message_.size());
        std::memset(signature, 0, *signatureLength);
        *signatureLength = signer->sign(signature, *signatureLength);
    } catch (const lr::LuzoException& e) {
        throw KivsaAuthException(CLAZZ, __LINE__, &e);
    }
}

void KivsaPKAToken::_signByKeyAgent(unsigned char* signature, size_t* signatureLength) {
    if (agentKeyBlob_.empty() || algorithm_ != ALG_SSH_AGENT_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    _makeMessageToSign();
    try {
        _signByKeyAgent(agentKeyBlob_.data(), agentKeyBlob_.size(), message_.data(), message_.size(), eCurveSignable_,
                        signature, signatureLength);
    } catch (const KivsaAuthException&) {
        throw;
    } catch (const lr::LuzoException& e) {
        throw KivsaAuthException(CLAZZ, __LINE__, &e);
    }
}

bool KivsaPKAToken::queryChallenge(void* buffer, size_t* length, int* error) const {
    return _queryChallenge(buffer, length, error);
}

bool KivsaPKAToken::queryResponse(void* buffer, size_t* length, int* error) const {
    const size_t c = certificateEncoded_.size();
    const size_t m = message_.size();
    const size_t s = signature_.size();
    if (c + m + s >= 0x10000) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, UNEXPECTED_LENGTH);
    }
    const size_t total = HEADER_LENGTH_ + 8 + c + m + s;
    if (!_fits(buffer, length, error, total) || !_queryResponse(buffer, length, error)) {
        *length = total;
        *error = ERROR_ISB_;
        return false;
    }
    KivsaTokenWriter out(static_cast<uint8_t*>(buffer) + HEADER_LENGTH_);
    out.put8(algorithm_);
    out.put8(0);
    out.put16(static_cast<uint16_t>(c));
    out.put16(static_cast<uint16_t>(m));
    out.put16(static_cast<uint16_t>(s));
    out.put(certificateEncoded_.data(), c);
    out.put(message_.data(), m);
    out.put(signature_.data(), s);
    *length = total;
    return true;
}

void KivsaPKAToken::load(const void* data, size_t length, size_t* consumed) {
    size_t header = 0;
    _load(data, length, &header);
    KivsaTokenReader in(static_cast<const uint8_t*>(data) + header, length - header);
    if (!hasFlags(FLAGS_CHALLENGE_)) {
        uint8_t algorithm = 0;
        uint16_t c = 0;
        uint16_t m = 0;
        uint16_t s = 0;
        if (!in.get8(algorithm) || !in.skip(1) || !in.get16(c) || !in.get16(m) || !in.get16(s)) {
            throw KivsaAuthException(CLAZZ, __LINE__, "Insufficient length of PKA token.");
        }
        const uint8_t* certificate = nullptr;
        const uint8_t* message = nullptr;
        const uint8_t* signature = nullptr;
        if (!in.view(certificate, c)) {
            throw KivsaAuthException(CLAZZ, __LINE__, "Insufficient length of PKA token in encoded certificate.");
        }
        if (!in.view(message, m)) {
            throw KivsaAuthException(CLAZZ, __LINE__, "Insufficient length of PKA token in message.");
        }
        if (!in.view(signature, s)) {
            throw KivsaAuthException(CLAZZ, __LINE__, "Insufficient length of PKA token in signature.");
        }
        algorithm_ = algorithm;
        certificateEncoded_.assign(certificate, c);
        message_.assign(message, m);
        signature_.assign(signature, s);
    }
    if (consumed != nullptr) {
        *consumed = header + in.consumed();
    }
}

bool KivsaPKAToken::verifyResponse(void* expected) {
    if (expected != nullptr) {
        return _verifyResponseByPublicKey(*static_cast<const LuzoPublicKey*>(expected));
    }
    if (!certificateEncoded_.empty() && !certificate_) {
        try {
            std::unique_ptr<ls::cert::LuzoCertificateFactory> factory(
                ls::cert::LuzoCertificateFactory::createInstance("X.509"));
            certificate_.reset(factory->createCertificate(certificateEncoded_.data(), certificateEncoded_.size()));
        } catch (const lr::LuzoException& e) {
            // The bytes came from the peer: an undecodable certificate fails the answer.
            throw KivsaAuthException(CLAZZ, __LINE__, &e);
        }
    }
    if (!certificate_) {
        return false;
    }
    std::unique_ptr<::_kiv::security::KivsCertPathValidator> validator(
        ::_kiv::security::KivsCertPathValidator::createInstance(*certificate_));
    // The certificate is checked in full: nothing is ignored.
    constexpr bool IGNORE_CN_INVALID = false;
    constexpr bool IGNORE_DATE_AND_TIME_INVALID = false;
    constexpr bool IGNORE_UNKNOWN_CA = false;
    constexpr bool IGNORE_REVOCATION = false;
    validator->setup(expectedName_, IGNORE_CN_INVALID, IGNORE_DATE_AND_TIME_INVALID, IGNORE_UNKNOWN_CA,
                     IGNORE_REVOCATION, revocationCheck_);
    // The certificate speaks for a client's login, not for a server.
    validator->setServerPurposeRequired(false);
    if (!validator->validate()) {
        return false;
    }
    return _verifyResponseByPublicKey(certificate_->getPublicKey());
}

void KivsaPKAToken::_setupVerifier() {
    if (verifier_) {
        return;
    }
    if (algorithm_ == ALG_SSH_AGENT_) {
        _setupVerifierForSshKeyAgentSignature();
        return;
    }
    const std::string* name = signatureNameOf(algorithm_);
    if (name == nullptr) {
        throw KivsaAuthException(CLAZZ, __LINE__,
                                 "A validation algorithm for signature on an PKA token is not supported (not RSA, "
                                 "ECDSA, EdDSA, Ed25519 and SSH key agent signature).");
    }
    try {
        verifier_.reset(ls::LuzoSignature::createInstance(*name));
    } catch (const ls::LuzoNoSuchAlgorithmException& e) {
        throw KivsaAuthException(CLAZZ, __LINE__, &e);
    }
}

bool KivsaPKAToken::_needsToPerformValidation(const LuzoPublicKey& key) const {
    const std::string& name = verifier_->getAlgorithm();
    const std::string& family = key.getAlgorithm();
    auto is = [&](const std::string& other) { return lr::tcscasecmp(name.c_str(), other.c_str()) == 0; };
    if (is(ls::LuzoSignature::SHA1_RSA) || is(ls::LuzoSignature::SHA256_RSA) || is(ls::LuzoSignature::SHA512_RSA)) {
        return LuzoPKIUtility::isRSAKeyAlg(family);
    }
    if (is(ls::LuzoSignature::SHA256_ECDSA) || is(ls::LuzoSignature::SHA384_ECDSA) ||
        is(ls::LuzoSignature::SHA512_ECDSA)) {
        return LuzoPKIUtility::isECKeyAlg(family);
    }
    if (is(ls::LuzoSignature::EdDSA) || is(ls::LuzoSignature::Ed25519)) {
        return LuzoPKIUtility::isEdDSAKeyAlg(family) || LuzoPKIUtility::isEd25519KeyAlg(family);
    }
    throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
}

void KivsaPKAToken::_setupVerificationSignature(const LuzoPublicKey& key, const uint8_t*& signature,
                                                size_t& length) {
    if (signature_.empty()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    signature = signature_.data();
    length = signature_.size();
    if (!padOnVerify_) {
        return;
    }
    const int bits = LuzoPKIUtility::getRSASigSize(key);
    if (bits <= 0 || bits % 8 != 0) {
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    const size_t size = static_cast<size_t>(bits) / 8;
    if (length > size) {
        throw ls::LuzoSignatureException(CLAZZ, __LINE__);
    }
    if (length == size) {
        return;
    }
    KivsaTokenBytes padded;
    padded.allocate(size);
    std::memcpy(padded.data() + (size - length), signature_.data(), length);
    paddedSignature_ = padded;
    signature = paddedSignature_.data();
    length = paddedSignature_.size();
}

bool KivsaPKAToken::_verifyResponseByPublicKey(const LuzoPublicKey& key) {
    _setupVerifier();
    if (!_needsToPerformValidation(key)) {
        return false;
    }
    bool verified = false;
    try {
        verifier_->initVerify(key);
        verifier_->update(message_.data(), message_.size());
        const uint8_t* signature = nullptr;
        size_t length = 0;
        _setupVerificationSignature(key, signature, length);
        verified = verifier_->verify(signature, length);
    } catch (const ls::LuzoSignatureException&) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The given signature or something around it is invalid.");
        return false;
    } catch (const ls::LuzoInvalidKeyException&) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The given key for verification of a signature is invalid.");
        return false;
    } catch (const lr::LuzoException&) {
        return false;
    }
    if (!verified) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Verification of a signature with a message and keys was failed.");
        return false;
    }
    publicKey_.reset(key.createClone());
    return true;
}

}  // namespace _kiv::auth::token
