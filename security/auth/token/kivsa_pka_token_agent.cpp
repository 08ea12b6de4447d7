// The public-key token's side of the SSH agent: listing identities, signing through the agent,
// and turning an agent signature into the form the signature objects verify.

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "crypto/security/luzo_signature.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/cutil/luzo_sshwire.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"
#include "pki/luzo_pki_utility.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/auth/token/kivsa_pka_token.h"

namespace _kiv::auth::token {

namespace lr = ::luzo::_rt;
namespace ls = ::luzo::security;
using ::luzo::security::_pki::LuzoPKIUtility;

namespace {

constexpr uint8_t SSH_AGENTC_REQUEST_IDENTITIES = 11;
constexpr uint8_t SSH_AGENT_IDENTITIES_ANSWER = 12;
constexpr uint8_t SSH_AGENTC_SIGN_REQUEST = 13;
constexpr uint8_t SSH_AGENT_SIGN_RESPONSE = 14;
constexpr uint32_t SSH_AGENT_RSA_SHA2_256 = 2;
constexpr size_t ED25519_SIGNATURE_LENGTH = 64;

struct RequestDeleter {
    void operator()(ptty_strbuf* buffer) const { strbuf_free(buffer); }
};
using Request = std::unique_ptr<ptty_strbuf, RequestDeleter>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Reply = std::unique_ptr<unsigned char, FreeDeleter>;

// A string copied out of an agent message; wiped before it is freed.
struct WireString {
    // The marshal calls fill these in through &data and &length, and the object then owns the heap
    // block. Null data means nothing is held.
    unsigned char* data = nullptr;
    size_t length = 0;
    WireString() = default;
    WireString(const WireString&) = delete;
    WireString& operator=(const WireString&) = delete;
    ~WireString() {
        if (data != nullptr) {
            // A plain memset just before free may be dropped by the optimiser; OPENSSL_cleanse is
            // not.
            OPENSSL_cleanse(data, length);
            std::free(data);
        }
    }
    // Reads the next string, replacing what was held.
    const unsigned char* read(const unsigned char* cursor, size_t* remaining) {
        this->~WireString();
        data = nullptr;
        length = 0;
        return Luzo_openssh_marshal_get_string(cursor, remaining, &data, &length);
    }
    std::string text() const { return std::string(reinterpret_cast<const char*>(data), length); }
};

// The caller passes its own __LINE__, so the log and the exception point at the check that failed.
// [[noreturn]] lets the code below a check rely on it having held.
[[noreturn]] void abortListing(int line, const char* reason) {
    _LUZOLogDebug(KivsaPKAToken::CLAZZ, 0, line, "key_agent_list_keys aborted [%s].", reason);
    throw KivsaAuthException(KivsaPKAToken::CLAZZ, line);
}

[[noreturn]] void abortSigning(int line, const char* reason) {
    _LUZOLogDebug(KivsaPKAToken::CLAZZ, 0, line, "sign_by_key_agent aborted [%s].", reason);
    throw KivsaAuthException(KivsaPKAToken::CLAZZ, line);
}

[[noreturn]] void abortVerifierSetup(int line, const char* reason) {
    _LUZOLogDebug(KivsaPKAToken::CLAZZ, 0, line, "setup_verifier_for_ssh_key_agent_signature aborted [%s].", reason);
    throw KivsaAuthException(KivsaPKAToken::CLAZZ, line);
}

// The key type string at the front of a key blob.
std::string keyTypeOf(const unsigned char* blob, size_t length) {
    // Only the first string is read, so nothing after the type has to be valid. For an Ed25519 key
    // that is 00 00 00 0B followed by the eleven bytes of ssh-ed25519.
    WireString type;
    size_t remaining = length;
    if (blob == nullptr || type.read(blob, &remaining) == nullptr) {
        throw KivsaAuthException(KivsaPKAToken::CLAZZ, __LINE__);
    }
    return type.text();
}

bool sameName(const std::string& a, const char* b) { return lr::tcscasecmp(a.c_str(), b) == 0; }

ls::LuzoSignature* createVerifier(const std::string& name) {
    try {
        return ls::LuzoSignature::createInstance(name);
    } catch (const ls::LuzoNoSuchAlgorithmException& e) {
        throw KivsaAuthException(KivsaPKAToken::CLAZZ, __LINE__, &e);
    }
}

}  // namespace

// Asks the agent for its identities and returns how many it announces. The list given out starts
// at the first key blob, and the caller frees it with std::free. A null output pointer means that
// result is not wanted.
uint32_t KivsaPKAToken::keyAgentListKeys(ptty_strbuf** requestOut, unsigned char** list, size_t* listLength,
                                         bool& agentExists) {
    // Outputs are cleared before anything can fail, so a caller does not see stale values after a
    // throw or when no agent runs.
    if (requestOut != nullptr) *requestOut = nullptr;
    if (list != nullptr) *list = nullptr;
    if (listLength != nullptr) *listLength = 0;
    agentExists = agent_exists();
    if (!agentExists) {
        // A count of 0 also comes from an agent that holds no keys; agentExists tells the two
        // apart.
        return 0;
    }
    Request request(strbuf_new_for_agent_query());
    if (!request) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    BinarySink_put_byte(request.get(), SSH_AGENTC_REQUEST_IDENTITIES);
    void* replyBytes = nullptr;
    size_t replyLength = 0;
    agent_pending_query* pending = agent_query(request.get(), &replyBytes, &replyLength, nullptr, nullptr);
    // Owned before the pending check, so that throw and the ones in the parser still free the
    // reply.
    Reply reply(static_cast<unsigned char*>(replyBytes));
    // No callback was given, so the answer has to be there when agent_query returns. A pending
    // query means it is not, and counts as a failure.
    if (pending != nullptr) {
        abortListing(__LINE__, "async_resp_on_req_idents");
    }
    const unsigned char* cursor = nullptr;
    size_t remaining = 0;
    // cursor points into the reply, which is freed when this method ends; that is why the list is
    // copied below.
    const uint32_t count = _parseIdentitiesAnswer(reply.get(), replyLength, &cursor, &remaining);
    if (list != nullptr) {
        // An empty list still gets a one-byte block, because malloc(0) may return null and would
        // look like a failed allocation.
        auto* copy = static_cast<unsigned char*>(std::malloc(remaining == 0 ? 1 : remaining));
        if (copy == nullptr) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        if (remaining != 0) {
            std::memcpy(copy, cursor, remaining);
        }
        *list = copy;
    }
    if (listLength != nullptr) {
        *listLength = remaining;
    }
    // Ownership passes to the caller only here, after the last step that can throw.
    if (requestOut != nullptr) {
        *requestOut = request.release();
    }
    return count;
}

// Checks the header of an identities answer and leaves *list at the first identity, inside reply.
// With no keys the answer is 00 00 00 05 0C 00 00 00 00: five bytes remain after the prefix, four
// after the type and none after the count, so *listLength and the result are both 0.
uint32_t KivsaPKAToken::_parseIdentitiesAnswer(const unsigned char* reply, size_t replyLength,
                                              const unsigned char** list, size_t* listLength) {
    if (reply == nullptr || replyLength == 0) {
        abortListing(__LINE__, "no_resp_on_req_idents");
    }
    size_t remaining = replyLength;
    const unsigned char* cursor = reply;
    uint32_t length = 0;
    cursor = Luzo_openssh_marshal_get_uint32(cursor, &remaining, &length);
    // The prefix must equal the number of bytes behind it, which refuses cut answers and trailing
    // bytes alike. Comparing, rather than adding to the prefix, leaves nothing to wrap at
    // 0xFFFFFFFF.
    if (cursor == nullptr || length != remaining) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "key_agent_list_keys aborted [invalid_resp_len_on_req_idents(%u)].",
                      length);
        throw KivsaAuthException(CLAZZ, __LINE__);
    }
    uint8_t type = 0;
    cursor = Luzo_openssh_marshal_get_uint8(cursor, &remaining, &type);
    if (cursor == nullptr) {
        abortListing(__LINE__, "unexpected_resp_read_on_req_idents");
    }
    if (type != SSH_AGENT_IDENTITIES_ANSWER) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "key_agent_list_keys aborted [not_valid_answer_on_req_idents, resp=%u].",
                      static_cast<unsigned>(type));
        throw KivsaAuthException(CLAZZ, __LINE__);
    }
    // Taken as announced and not checked against the list; _findIdentity fails if the bytes run
    // out first.
    uint32_t count = 0;
    cursor = Luzo_openssh_marshal_get_uint32(cursor, &remaining, &count);
    if (cursor == nullptr) {
        abortListing(__LINE__, "unexpected_resp_read_on_req_idents");
    }
    *list = cursor;
    *listLength = remaining;
    return count;
}

// Walks pairs of key blob and comment until a blob matches byte for byte or count pairs are used
// up. Pairs after a match are not read.
bool KivsaPKAToken::_findIdentity(const unsigned char* list, size_t listLength, uint32_t count,
                                  const unsigned char* blob, size_t blobLength) {
    const unsigned char* cursor = list;
    size_t remaining = listLength;
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
        WireString key;
        WireString comment;
        cursor = key.read(cursor, &remaining);
        // The comment is read before the key is compared, so a matching key with a cut-off comment
        // is still an error.
        if (cursor != nullptr) {
            cursor = comment.read(cursor, &remaining);
        }
        if (cursor == nullptr) {
            abortSigning(__LINE__, "unexpected_resp_read_on_req_idents");
        }
        found = key.length == blobLength && std::memcmp(key.data, blob, blobLength) == 0;
    }
    return found;
}

// On entry *signatureLength is the capacity of signature, on return the bytes written. The copy
// keeps the length prefix around the signature string, which _setupVerifierForSshKeyAgentSignature
// reads later. For ssh-ed25519 with 64 bytes that makes 4 + (4 + 11) + (4 + 64) = 87 bytes.
void KivsaPKAToken::_parseSignResponse(const unsigned char* reply, size_t replyLength, unsigned char* signature,
                                       size_t* signatureLength) {
    if (reply == nullptr || replyLength == 0) {
        abortSigning(__LINE__, "no_resp_on_sign");
    }
    size_t remaining = replyLength;
    const unsigned char* cursor = reply;
    uint32_t length = 0;
    cursor = Luzo_openssh_marshal_get_uint32(cursor, &remaining, &length);
    if (cursor == nullptr || length != remaining) {
        abortSigning(__LINE__, "invalid_resp_len_on_sign");
    }
    uint8_t type = 0;
    cursor = Luzo_openssh_marshal_get_uint8(cursor, &remaining, &type);
    if (cursor == nullptr) {
        abortSigning(__LINE__, "unexpected_resp_read_on_sign");
    }
    if (type != SSH_AGENT_SIGN_RESPONSE) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "sign_by_key_agent aborted [not_valid_sign_resp_on_sign, resp=%u].",
                      static_cast<unsigned>(type));
        throw KivsaAuthException(CLAZZ, __LINE__);
    }
    if (remaining == 0) {
        abortSigning(__LINE__, "siglen_zero_on_sign");
    }
    if (remaining > *signatureLength) {
        abortSigning(__LINE__, "insufficient_sigbuf_len_on_sign");
    }
    std::memcpy(signature, cursor, remaining);
    *signatureLength = remaining;
}

// Ignores case and sets family to the name used in the message to the user. For ECDSA just the 11
// characters of the prefix are compared, so the curve behind it does not matter.
bool KivsaPKAToken::_isECurveKey(const unsigned char* blob, size_t length, std::string& family) {
    const std::string type = keyTypeOf(blob, length);
    if (sameName(type, "ssh-ed25519")) {
        family = "ed25519";
        return true;
    }
    if (sameName(type, "ssh-ed448")) {
        family = "ed448";
        return true;
    }
    if (lr::tcsncasecmp(type.c_str(), "ecdsa-sha2-", 11) == 0) {
        family = "ecdsa-sha2";
        return true;
    }
    family.clear();
    return false;
}

// An ssh-rsa key can sign with more than one hash, and the flag asks the agent for SHA-256. Other
// key types send 0.
uint32_t KivsaPKAToken::_getFlagsToSign(const unsigned char* blob, size_t length) {
    return sameName(keyTypeOf(blob, length), "ssh-rsa") ? SSH_AGENT_RSA_SHA2_256 : 0;
}

// Makes two round trips to the agent: one lists the identities to confirm that the key is there,
// the other asks for the signature.
void KivsaPKAToken::_signByKeyAgent(const unsigned char* blob, size_t blobLength, const unsigned char* data,
                                    size_t dataLength, bool eCurveSignable, unsigned char* signature,
                                    size_t* signatureLength) {
    if (blob == nullptr || data == nullptr || signature == nullptr || signatureLength == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "sign_by_key_agent aborted [null_pointer_exception].");
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (blobLength == 0 || dataLength == 0 || *signatureLength == 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "sign_by_key_agent aborted [illegal_arg_exception].");
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    std::string family;
    // Refused before the agent is contacted, and with its own exception type, so the user learns
    // that the key type is the cause.
    if (!eCurveSignable && _isECurveKey(blob, blobLength, family)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "sign_by_key_agent aborted [cannot_use_ecurve_key].");
        throw KivsaUnsupportedAuthKeyException(
            CLAZZ, __LINE__,
            "An " + family + " key is found for authentication. However, you cannot use it since the server dose not support.");
    }

    unsigned char* listBytes = nullptr;
    size_t listLength = 0;
    bool agentExists = false;
    const uint32_t count = keyAgentListKeys(nullptr, &listBytes, &listLength, agentExists);
    Reply list(listBytes);
    if (!agentExists) {
        abortSigning(__LINE__, "agent_dose_not_exist");
    }
    const bool found = _findIdentity(list.get(), listLength, count, blob, blobLength);
    if (!found) {
        abortSigning(__LINE__, "user_key_not_found");
    }

    Request request(strbuf_new_for_agent_query());
    if (!request) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // The protocol fixes this order: type byte, key blob, data, flags. Each of the two strings is
    // written with its length in front.
    BinarySink_put_byte(request.get(), SSH_AGENTC_SIGN_REQUEST);
    BinarySink_put_string(request.get(), blob, blobLength);
    BinarySink_put_string(request.get(), data, dataLength);
    BinarySink_put_uint32(request.get(), _getFlagsToSign(blob, blobLength));
    void* replyBytes = nullptr;
    size_t replyLength = 0;
    agent_pending_query* pending = agent_query(request.get(), &replyBytes, &replyLength, nullptr, nullptr);
    Reply reply(static_cast<unsigned char*>(replyBytes));
    if (pending != nullptr) {
        abortSigning(__LINE__, "async_resp_on_sign");
    }
    _parseSignResponse(reply.get(), replyLength, signature, signatureLength);
}

// Rewrites signature_ from the agent's form, a length prefix around an algorithm name and the
// signature bytes, into the bare bytes the verifier takes. The name inside picks the verifier.
void KivsaPKAToken::_setupVerifierForSshKeyAgentSignature() {
    // verifier_ also marks that signature_ has been rewritten. A second pass would misread bare
    // signature bytes as a length prefix.
    if (verifier_) {
        return;
    }
    if (signature_.empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_verifier_for_ssh_key_agent_signature aborted [illegal_state_exception].");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    size_t remaining = signature_.size();
    const unsigned char* cursor = signature_.data();
    uint32_t length = 0;
    cursor = Luzo_openssh_marshal_get_uint32(cursor, &remaining, &length);
    if (cursor == nullptr) {
        abortVerifierSetup(__LINE__, "unexpected_signature_read");
    }
    if (length != remaining) {
        abortVerifierSetup(__LINE__, "invalid_signature_len");
    }
    // These hold copies, so the helpers below can overwrite signature_ while they still read from
    // bytes.
    WireString name;
    WireString bytes;
    cursor = name.read(cursor, &remaining);
    if (cursor != nullptr) {
        cursor = bytes.read(cursor, &remaining);
    }
    if (cursor == nullptr) {
        abortVerifierSetup(__LINE__, "unexpected_signature_read");
    }
    const std::string algorithm = name.text();
    if (LuzoPKIUtility::isRFC4253_RSASig(algorithm) || LuzoPKIUtility::isRFC4253_RSA_SHA256Sig(algorithm) ||
        LuzoPKIUtility::isRFC4253_RSA_SHA512Sig(algorithm)) {
        _setupVerifierForSshKeyAgentSignature_RSA(algorithm, bytes.data, bytes.length);
    } else if (LuzoPKIUtility::isRFC4253_ECDSA_NISTP256Sig(algorithm) ||
               LuzoPKIUtility::isRFC4253_ECDSA_NISTP384Sig(algorithm) ||
               LuzoPKIUtility::isRFC4253_ECDSA_NISTP521Sig(algorithm)) {
        _setupVerifierForSshKeyAgentSignature_ECDSA(algorithm, bytes.data, bytes.length);
    } else if (LuzoPKIUtility::isRFC4253_Ed25519Sig(algorithm)) {
        _setupVerifierForSshKeyAgentSignature_EdDSA(bytes.data, bytes.length);
    } else {
        abortVerifierSetup(__LINE__, "unknown_signature_alg");
    }
}

void KivsaPKAToken::_setupVerifierForSshKeyAgentSignature_RSA(const std::string& name, const unsigned char* bytes,
                                                             size_t length) {
    const std::string& verifier = LuzoPKIUtility::isRFC4253_RSASig(name)          ? ls::LuzoSignature::SHA1_RSA
                                  : LuzoPKIUtility::isRFC4253_RSA_SHA256Sig(name) ? ls::LuzoSignature::SHA256_RSA
                                                                                  : ls::LuzoSignature::SHA512_RSA;
    // Created before signature_ changes. If this throws, the agent's form is still in place and
    // verifier_ still empty, so a later call starts from the same input.
    std::unique_ptr<ls::LuzoSignature> created(createVerifier(verifier));
    signature_.assign(bytes, length);
    // An agent may leave out leading zero bytes, sending 255 bytes for a 256-byte modulus. The
    // modulus size is not known here, so the flag leaves the padding to verification.
    padOnVerify_ = true;
    verifier_ = std::move(created);
}

void KivsaPKAToken::_setupVerifierForSshKeyAgentSignature_ECDSA(const std::string& name, const unsigned char* bytes,
                                                               size_t length) {
    int bits = 521;
    const std::string* verifier = &ls::LuzoSignature::SHA512_ECDSA;
    if (LuzoPKIUtility::isRFC4253_ECDSA_NISTP256Sig(name)) {
        bits = 256;
        verifier = &ls::LuzoSignature::SHA256_ECDSA;
    } else if (LuzoPKIUtility::isRFC4253_ECDSA_NISTP384Sig(name)) {
        bits = 384;
        verifier = &ls::LuzoSignature::SHA384_ECDSA;
    }
    // Bytes for one of the two numbers: 66 for P-521, which makes a signature of 132 bytes.
    const size_t half = static_cast<size_t>(LuzoPKIUtility::getECSigSize(bits)) / 8;
    WireString r;
    WireString s;
    size_t remaining = length;
    int negative = 0;
    const unsigned char* cursor = Luzo_openssh_marshal_get_mpint(bytes, &remaining, &r.data, &r.length, &negative);
    if (cursor != nullptr) {
        cursor = Luzo_openssh_marshal_get_mpint(cursor, &remaining, &s.data, &s.length, &negative);
    }
    if (cursor == nullptr) {
        abortVerifierSetup(__LINE__, "unexpected_signature_read");
    }
    // Without this check, half - length would wrap and the copies below would land outside rs.
    if (r.length > half || s.length > half) {
        throw ls::LuzoSignatureException(CLAZZ, __LINE__);
    }
    std::unique_ptr<ls::LuzoSignature> created(createVerifier(*verifier));
    KivsaTokenBytes rs;
    rs.allocate(2 * half);
    // Each number is right-aligned in its half. With half at 66, an s of 65 bytes starts at 132 -
    // 65 = 67, and byte 66 stands for the dropped zero. This relies on allocate handing out zeroed
    // bytes.
    if (r.length != 0) std::memcpy(rs.data() + (half - r.length), r.data, r.length);
    if (s.length != 0) std::memcpy(rs.data() + (2 * half - s.length), s.data, s.length);
    signature_ = rs;
    verifier_ = std::move(created);
}

void KivsaPKAToken::_setupVerifierForSshKeyAgentSignature_EdDSA(const unsigned char* bytes, size_t length) {
    // The limit also keeps the subtraction below from wrapping. A shorter signature is
    // right-aligned with zeros in front: 63 bytes are copied to offset 1.
    if (length > ED25519_SIGNATURE_LENGTH) {
        throw ls::LuzoSignatureException(CLAZZ, __LINE__);
    }
    std::unique_ptr<ls::LuzoSignature> created(createVerifier(ls::LuzoSignature::Ed25519));
    KivsaTokenBytes padded;
    padded.allocate(ED25519_SIGNATURE_LENGTH);
    if (length != 0) std::memcpy(padded.data() + (ED25519_SIGNATURE_LENGTH - length), bytes, length);
    signature_ = padded;
    verifier_ = std::move(created);
}

}  // namespace _kiv::auth::token
