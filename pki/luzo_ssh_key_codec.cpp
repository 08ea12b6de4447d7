/*
 * Converts keys between the SSH wire format, OpenSSL's EVP_PKEY and DER. LuzoSSHWireReader walks a
 * blob field by field with a cursor and a count of bytes left; the codec turns the fields into big
 * numbers or raw bytes and has OpenSSL build a key from them. The way back writes the same fields
 * in the same order from a key. Private parts travel in LuzoWipedBytes and in owners that clear
 * memory on release. Malformed key data ends in LuzoInvalidKeySpecException, while failed
 * allocations are reported as LuzoStdException.
 */
#include "pki/luzo_ssh_key_codec.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "crypto/security/security_exceptions.h"
#include "foundation/cutil/luzo_base64.h"
#include "foundation/cutil/luzo_sshwire.h"
#include "foundation/rt/exceptions.h"

namespace luzo::security::_pki {

using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoInvalidKeySpecException;

LuzoWipedBytes::LuzoWipedBytes(size_t size) {
    try {
        bytes_.resize(size);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException("luzo::security::_pki::LuzoWipedBytes", __LINE__, e);
    }
}

// The size constructor runs first and does the allocation with its error handling. The copy is
// skipped for size 0 because data may then be null, as with an empty CBuffer, and memcpy must not
// be given a null pointer.
LuzoWipedBytes::LuzoWipedBytes(const void* data, size_t size) : LuzoWipedBytes(size) {
    if (size != 0) {
        std::memcpy(bytes_.data(), data, size);
    }
}

// The present bytes are wiped before the new ones move in, since replacing the buffer would
// release it with its contents intact. The self check keeps a move onto itself from wiping the
// value.
LuzoWipedBytes& LuzoWipedBytes::operator=(LuzoWipedBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

// Shrinks only; a size at or above the present one changes nothing. The tail is wiped before the
// resize, because shrinking leaves those bytes in the allocated buffer, out of reach of a later
// wipe that goes by the size.
void LuzoWipedBytes::truncate(size_t size) {
    if (size < bytes_.size()) {
        OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size);
        bytes_.resize(size);
    }
}

// The order matters: clear sets the size to 0 but does not erase the memory, and afterwards the
// length to cleanse would be lost.
void LuzoWipedBytes::wipe() noexcept {
    if (!bytes_.empty()) {
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
    bytes_.clear();
}

namespace {

// A heap copy from the C readers, wiped and freed when it goes.
struct CBuffer {
    unsigned char* data = nullptr;
    size_t length = 0;
    ~CBuffer() {
        if (data != nullptr) {
            OPENSSL_cleanse(data, length);
            free(data);
        }
    }
};

// The numbers may be private parts such as d, p and q, so their memory is cleared before it is
// freed.
struct BnFree {
    void operator()(BIGNUM* n) const noexcept { BN_clear_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

struct BldFree {
    void operator()(OSSL_PARAM_BLD* b) const noexcept { OSSL_PARAM_BLD_free(b); }
};
// Parameter arrays carry private key parts: their data is wiped before the array is freed.
struct ParamFree {
    void operator()(OSSL_PARAM* params) const noexcept {
        // The array has no stored length; it ends at the entry whose key is null. A null array
        // skips the loop.
        for (OSSL_PARAM* p = params; p != nullptr && p->key != nullptr; ++p) {
            if (p->data != nullptr && p->data_size != 0) {
                OPENSSL_cleanse(p->data, p->data_size);
            }
        }
        OSSL_PARAM_free(params);
    }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* c) const noexcept { EVP_PKEY_CTX_free(c); }
};

// Common exit for bad key data. The error queue is emptied first, so that a refused key leaves no
// OpenSSL errors for later calls on the thread. Callers pass their own line, which keeps the
// exception pointing at the failed check.
[[noreturn]] void refuse(const char* clazz, int32_t line, const char* message) {
    ERR_clear_error();
    throw LuzoInvalidKeySpecException(clazz, line, message);
}

// Reads the bytes as an unsigned big-endian number: 01 00 01 becomes 65537, and no bytes become 0.
// BN_bin2bn takes an int length, hence the limit before the cast. A null result afterwards is a
// storage failure and not a fault of the key, so it raises the other exception.
Bn bnOf(const LuzoWipedBytes& magnitude, const char* clazz) {
    if (magnitude.size() > static_cast<size_t>(INT_MAX)) {
        refuse(clazz, __LINE__, "A number of the key is too long.");
    }
    Bn n(BN_bin2bn(magnitude.data(), static_cast<int>(magnitude.size()), nullptr));
    if (!n) {
        throw LuzoStdException(clazz, __LINE__, "A number of the key cannot be stored.");
    }
    return n;
}

// SSH integers are big-endian, so the highest byte goes first: 7 is written as 00 00 00 07.
void putUint32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Writes a four-byte length and then the bytes, so "ssh-rsa" takes 4 + 7 = 11 bytes. The length is
// narrowed to 32 bits without a check; the callers here pass short names and points of at most 160
// bytes.
void putString(std::vector<uint8_t>& out, const void* data, size_t length) {
    putUint32(out, static_cast<uint32_t>(length));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + length);
}

// The first call only measures, and its result includes the four length bytes. A number whose top
// bit is set gets a leading zero so that it does not read as negative: 128 becomes 00 00 00 02 00
// 80, while 65537 becomes 00 00 00 03 01 00 01.
void putMpint(std::vector<uint8_t>& out, const BIGNUM* n) {
    // BN_bn2mpi writes the SSH mpint form: length, then two's complement bytes.
    int length = BN_bn2mpi(n, nullptr);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    BN_bn2mpi(n, bytes.data());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Builds a key from the collected parameters; selection says whether they form a public key or a
// key pair. The builder keeps pointers to the numbers, strings and bytes pushed into it until
// OSSL_PARAM_BLD_to_param copies them, so callers must keep those alive until this call.
LuzoEvpKey fromParams(const char* type, int selection, OSSL_PARAM_BLD* bld, const char* clazz) {
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld));
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) != 1) {
        EVP_PKEY_free(key);
        refuse(clazz, __LINE__, "The parts of the key do not make a key.");
    }
    return LuzoEvpKey(key);
}

// The counterpart of groupOfCurve for the way from a key to a blob. Both the OpenSSL and the NIST
// spelling of a group are accepted, so "prime256v1" and "P-256" both give "nistp256". An empty
// result means an unsupported curve.
std::string sshNameOfGroup(const std::string& group) {
    if (group == "prime256v1" || group == "P-256") return "nistp256";
    if (group == "secp384r1" || group == "P-384") return "nistp384";
    if (group == "secp521r1" || group == "P-521") return "nistp521";
    return "";
}

}  // namespace

// Tells a failed copy from bad data by errno, so it has to be called right after the failed read,
// before another call can change errno.
[[noreturn]] void LuzoSSHWireReader::_fail(int32_t line) const {
    if (errno == ENOMEM) {
        throw LuzoStdException(clazz_, line, "A field of the key cannot be copied.");
    }
    refuse(clazz_, line, "A field of the key runs past the end of its data.");
}

uint32_t LuzoSSHWireReader::getUint32() {
    uint32_t value = 0;
    const unsigned char* next = Luzo_openssh_marshal_get_uint32(cursor_, &remaining_, &value);
    if (next == nullptr) {
        _fail(__LINE__);
    }
    // The cursor moves only after a successful read. remaining_ is handed over by address because
    // it has to shrink in step with the cursor.
    cursor_ = next;
    return value;
}

LuzoWipedBytes LuzoSSHWireReader::getString() {
    // Declared before the read so that its destructor wipes and frees the C copy on every way out,
    // also when making the returned copy throws.
    CBuffer copy;
    const unsigned char* next = Luzo_openssh_marshal_get_string(cursor_, &remaining_, &copy.data, &copy.length);
    if (next == nullptr) {
        _fail(__LINE__);
    }
    cursor_ = next;
    return LuzoWipedBytes(copy.data, copy.length);
}

// The result is a plain string without wiping, which fits the type and curve names read with it
// here.
std::string LuzoSSHWireReader::getText() {
    LuzoWipedBytes bytes = getString();
    try {
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(clazz_, __LINE__, e);
    }
}

LuzoWipedBytes LuzoSSHWireReader::getMpint() {
    CBuffer copy;
    int negative = 0;
    const unsigned char* next =
        Luzo_openssh_marshal_get_mpint(cursor_, &remaining_, &copy.data, &copy.length, &negative);
    if (next == nullptr) {
        // A negative number has its own errno value and is picked out first; _fail would report it
        // as a field that runs past the end.
        if (errno == ERANGE) {
            refuse(clazz_, __LINE__, "A number of the key is negative.");
        }
        _fail(__LINE__);
    }
    cursor_ = next;
    return LuzoWipedBytes(copy.data, copy.length);
}

// Hands out a pointer into the blob itself, not a copy, so it is valid only as long as the
// caller's data. Checking the length first keeps the subtraction from wrapping: with 10 bytes
// left, 10 is accepted and leaves 0, while 12 is refused.
const uint8_t* LuzoSSHWireReader::getRaw(size_t length) {
    if (length > remaining_) {
        refuse(clazz_, __LINE__, "A field of the key runs past the end of its data.");
    }
    const uint8_t* start = cursor_;
    cursor_ += length;
    remaining_ -= length;
    return start;
}

// Takes a curve name with or without the key type prefix: "nistp256" and "ecdsa-sha2-nistp256"
// both give "prime256v1". An empty result means unsupported, which publicKeyOfBlob uses to
// recognize the EC types.
std::string LuzoSSHKeyCodec::groupOfCurve(const std::string& curve) {
    std::string id = curve;
    const std::string prefix = "ecdsa-sha2-";
    if (id.compare(0, prefix.size(), prefix) == 0) {
        id = id.substr(prefix.size());
    }
    if (id == "nistp256") return "prime256v1";
    if (id == "nistp384") return "secp384r1";
    if (id == "nistp521") return "secp521r1";
    return "";
}

// The type name at the start of the blob decides which fields follow. Each branch reads its fields
// and builds the key, and the check for leftover bytes then applies to all of them.
LuzoEvpKey LuzoSSHKeyCodec::publicKeyOfBlob(const uint8_t* blob, size_t length, const char* clazz) {
    if (blob == nullptr || length == 0) {
        refuse(clazz, __LINE__, "No public key blob is given.");
    }
    LuzoSSHWireReader reader(blob, length, clazz);
    std::string type = reader.getText();
    LuzoEvpKey key;
    if (type == "ssh-rsa") {
        // The exponent comes before the modulus in the blob, the reverse of the usual order of
        // naming them. Swapping the two reads would build a key from exchanged numbers.
        LuzoWipedBytes e = reader.getMpint();
        LuzoWipedBytes n = reader.getMpint();
        Bn bnN = bnOf(n, clazz);
        Bn bnE = bnOf(e, clazz);
        std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
        if (!bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bnN.get()) != 1 ||
            OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, bnE.get()) != 1) {
            throw LuzoStdException(clazz, __LINE__, "The key parameters cannot be stored.");
        }
        key = fromParams("RSA", EVP_PKEY_PUBLIC_KEY, bld.get(), clazz);
    } else if (!groupOfCurve(type).empty()) {
        std::string curve = reader.getText();
        // The blob names the curve twice, and both must agree: type "ecdsa-sha2-nistp256" with
        // curve "nistp384" is refused. The second test is needed because groupOfCurve also accepts
        // the prefixed form, which is not allowed in the curve field.
        if (groupOfCurve(curve) != groupOfCurve(type) || curve.find("ecdsa-") == 0) {
            refuse(clazz, __LINE__, "The curve of the key does not match its type.");
        }
        LuzoWipedBytes point = reader.getString();
        std::string group = groupOfCurve(type);
        std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
        if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, group.c_str(), 0) != 1 ||
            OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1) {
            throw LuzoStdException(clazz, __LINE__, "The key parameters cannot be stored.");
        }
        key = fromParams("EC", EVP_PKEY_PUBLIC_KEY, bld.get(), clazz);
    } else if (type == "ssh-ed25519") {
        LuzoWipedBytes point = reader.getString();
        // Ed25519 public keys have a fixed size, so another length is refused before OpenSSL sees
        // the bytes.
        if (point.size() != 32) {
            refuse(clazz, __LINE__, "The Ed25519 public key is not 32 bytes long.");
        }
        key.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, point.data(), point.size()));
        if (!key) {
            refuse(clazz, __LINE__, "The Ed25519 public key is not usable.");
        }
    } else {
        refuse(clazz, __LINE__, "The key type of the blob is not supported.");
    }
    // The blob must end with its key. Extra bytes are refused even though the fields before them
    // already made a key.
    if (reader.remaining() != 0) {
        refuse(clazz, __LINE__, "The public key blob has bytes past its key.");
    }
    return key;
}

// The reverse of publicKeyOfBlob: it writes the public half of a key, which may also be a private
// one, in the field order that method reads. For an EC key it switches the point format of the
// passed key object to uncompressed, and that setting remains afterwards.
std::vector<uint8_t> LuzoSSHKeyCodec::blobOfKey(EVP_PKEY* key, const char* clazz) {
    std::vector<uint8_t> blob;
    try {
        switch (EVP_PKEY_get_base_id(key)) {
            case EVP_PKEY_RSA: {
                BIGNUM* n = nullptr;
                BIGNUM* e = nullptr;
                if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) != 1 ||
                    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) != 1) {
                    // The first fetch may have succeeded before the second failed. Both are still
                    // raw pointers here, so they are freed by hand; BN_free accepts null.
                    BN_free(n);
                    BN_free(e);
                    refuse(clazz, __LINE__, "The RSA key has no public half.");
                }
                Bn bnN(n);
                Bn bnE(e);
                putString(blob, "ssh-rsa", 7);
                // Exponent first, then modulus, to match the order in which publicKeyOfBlob reads
                // them.
                putMpint(blob, bnE.get());
                putMpint(blob, bnN.get());
                break;
            }
            case EVP_PKEY_EC: {
                char group[64] = {0};
                size_t groupLength = 0;
                if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group,
                                                   &groupLength) != 1) {
                    refuse(clazz, __LINE__, "The EC key has no named curve.");
                }
                std::string curve = sshNameOfGroup(group);
                if (curve.empty()) {
                    refuse(clazz, __LINE__, "The curve of the EC key is not supported.");
                }
                // Keys read from a text may keep a compressed point; the blob carries it uncompressed.
                EVP_PKEY_set_utf8_string_param(key, OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT,
                                               OSSL_PKEY_EC_POINT_CONVERSION_FORMAT_UNCOMPRESSED);
                // Large enough for the biggest supported curve: an uncompressed nistp521 point
                // takes 1 + 2 * 66 = 133 bytes, and a nistp256 point takes 65.
                unsigned char point[160];
                size_t pointLength = 0;
                if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point, sizeof point,
                                                    &pointLength) != 1) {
                    refuse(clazz, __LINE__, "The EC key has no public point.");
                }
                // For nistp256 the three fields take 4 + 19, 4 + 8 and 4 + 65 bytes, a blob of 104
                // bytes.
                std::string type = "ecdsa-sha2-" + curve;
                putString(blob, type.data(), type.size());
                putString(blob, curve.data(), curve.size());
                putString(blob, point, pointLength);
                break;
            }
            case EVP_PKEY_ED25519: {
                unsigned char point[32];
                // In: the room in point; out: the bytes written. With 32 bytes the finished blob
                // has 4 + 11 + 4 + 32 = 51 bytes.
                size_t pointLength = sizeof point;
                if (EVP_PKEY_get_raw_public_key(key, point, &pointLength) != 1 || pointLength != 32) {
                    refuse(clazz, __LINE__, "The Ed25519 key has no public half.");
                }
                putString(blob, "ssh-ed25519", 11);
                putString(blob, point, pointLength);
                break;
            }
            default:
                refuse(clazz, __LINE__, "The key type is not supported.");
        }
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(clazz, __LINE__, e);
    }
    ERR_clear_error();
    return blob;
}

// Builds a full RSA key pair from the six numbers of a key text and computes the two missing
// exponents as d mod (p - 1) and d mod (q - 1). With p = 11, q = 13 and d = 103 they are 103 mod
// 10 = 3 and 103 mod 12 = 7.
LuzoEvpKey LuzoSSHKeyCodec::rsaPrivateKey(const LuzoWipedBytes& n, const LuzoWipedBytes& e, const LuzoWipedBytes& d,
                                          const LuzoWipedBytes& p, const LuzoWipedBytes& q,
                                          const LuzoWipedBytes& iqmp, const char* clazz) {
    Bn bnN = bnOf(n, clazz), bnE = bnOf(e, clazz), bnD = bnOf(d, clazz);
    Bn bnP = bnOf(p, clazz), bnQ = bnOf(q, clazz), bnIqmp = bnOf(iqmp, clazz);
    Bn dmp1(BN_new()), dmq1(BN_new()), one(BN_new()), pm1(BN_new()), qm1(BN_new());
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
    if (!dmp1 || !dmq1 || !one || !pm1 || !qm1 || !ctx) {
        throw LuzoStdException(clazz, __LINE__, "The key parameters cannot be stored.");
    }
    // The key texts leave out the CRT exponents; they follow from d, p and q.
    if (BN_is_zero(bnP.get()) || BN_is_zero(bnQ.get()) || BN_is_one(bnP.get()) || BN_is_one(bnQ.get()) ||
        BN_one(one.get()) != 1 || BN_sub(pm1.get(), bnP.get(), one.get()) != 1 ||
        BN_sub(qm1.get(), bnQ.get(), one.get()) != 1 || BN_mod(dmp1.get(), bnD.get(), pm1.get(), ctx.get()) != 1 ||
        BN_mod(dmq1.get(), bnD.get(), qm1.get(), ctx.get()) != 1) {
        // A factor of 1 would make p - 1 or q - 1 zero and leave nothing to divide by, and a
        // factor of 0 would make it negative, so both are refused together with failed arithmetic.
        refuse(clazz, __LINE__, "The parts of the RSA key do not make a key.");
    }
    // The parts must keep their pairing: exponent 1 belongs to factor 1, which is p, and the
    // coefficient is the inverse of q modulo p. For p = 11 and q = 13 it is 6, since 13 * 6 = 78 =
    // 7 * 11 + 1.
    std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
    if (!bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bnN.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, bnE.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, bnD.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, bnP.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, bnQ.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, bnIqmp.get()) != 1) {
        throw LuzoStdException(clazz, __LINE__, "The key parameters cannot be stored.");
    }
    return fromParams("RSA", EVP_PKEY_KEYPAIR, bld.get(), clazz);
}

// The curve may be given with or without the "ecdsa-sha2-" prefix, as groupOfCurve takes both. The
// scalar is an unsigned big-endian number, while the public point is passed on as raw bytes for
// OpenSSL to interpret.
LuzoEvpKey LuzoSSHKeyCodec::ecPrivateKey(const std::string& curve, const LuzoWipedBytes& point,
                                         const LuzoWipedBytes& scalar, const char* clazz) {
    std::string group = groupOfCurve(curve);
    if (group.empty()) {
        refuse(clazz, __LINE__, "The curve of the key is not supported.");
    }
    Bn d = bnOf(scalar, clazz);
    std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
    if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, group.c_str(), 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) != 1) {
        throw LuzoStdException(clazz, __LINE__, "The key parameters cannot be stored.");
    }
    return fromParams("EC", EVP_PKEY_KEYPAIR, bld.get(), clazz);
}

LuzoEvpKey LuzoSSHKeyCodec::ed25519PrivateKey(const uint8_t* seed, size_t length, const char* clazz) {
    if (length != 32) {
        refuse(clazz, __LINE__, "The Ed25519 private key is not 32 bytes long.");
    }
    // The 32 bytes are the seed; OpenSSL derives the public half from them, so no public key has
    // to be passed.
    LuzoEvpKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, length));
    if (!key) {
        refuse(clazz, __LINE__, "The Ed25519 private key is not usable.");
    }
    return key;
}

LuzoWipedBytes LuzoSSHKeyCodec::privateKeyInfoOf(EVP_PKEY* key, const char* clazz) {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    if (info == nullptr) {
        refuse(clazz, __LINE__, "The key has no PKCS #8 form.");
    }
    // A null pointer makes i2d allocate the output itself, so the buffer must go back through
    // OpenSSL's own free functions.
    unsigned char* der = nullptr;
    int length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
    PKCS8_PRIV_KEY_INFO_free(info);
    if (length <= 0 || der == nullptr) {
        refuse(clazz, __LINE__, "The key has no PKCS #8 form.");
    }
    // Owns the DER buffer from here on. It is cleared and freed after the return value has been
    // copied, and also when that copy throws. The length is known to be positive at this point, so
    // the cast to size_t holds.
    struct DerFree {
        unsigned char* p;
        int n;
        ~DerFree() { OPENSSL_clear_free(p, static_cast<size_t>(n)); }
    } hold{der, length};
    return LuzoWipedBytes(der, static_cast<size_t>(length));
}

// Works like privateKeyInfoOf, but the bytes are public, so a plain vector and a plain free are
// enough.
std::vector<uint8_t> LuzoSSHKeyCodec::publicKeyInfoOf(EVP_PKEY* key, const char* clazz) {
    unsigned char* der = nullptr;
    int length = i2d_PUBKEY(key, &der);
    if (length <= 0 || der == nullptr) {
        refuse(clazz, __LINE__, "The key has no SubjectPublicKeyInfo form.");
    }
    std::vector<uint8_t> out;
    try {
        out.assign(der, der + length);
    } catch (const std::bad_alloc& e) {
        // The copy failed, so the DER buffer is released before the exception leaves the method.
        OPENSSL_free(der);
        throw LuzoStdException(clazz, __LINE__, e);
    }
    OPENSSL_free(der);
    return out;
}

// Drops blanks and line ends, then decodes in two passes: one to learn the size, one to fill the
// buffer. "AQ ID" with a line feed leaves the four characters AQID, which decode to 01 02 03. The
// filtered characters are held in wiped memory because they may encode a private key.
LuzoWipedBytes LuzoSSHKeyCodec::decodeBase64(const std::string& text, const char* clazz) {
    LuzoWipedBytes chars(text.size());
    size_t count = 0;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            chars.data()[count++] = static_cast<uint8_t>(c);
        }
    }
    const char* start = reinterpret_cast<const char*>(chars.data());
    size_t size = 0;
    // Without an output buffer the call is expected to return 1 and set size. A 0 with no
    // characters means an empty body, which gets its own message; other results are refused as
    // invalid.
    int rc = Luzo_base64_decode(start, count, nullptr, &size, 0);
    if (rc == 0 && count == 0) {
        refuse(clazz, __LINE__, "The key text has no Base64 body.");
    }
    if (rc != 1) {
        refuse(clazz, __LINE__, "The Base64 body of the key text is not valid.");
    }
    LuzoWipedBytes bytes(size);
    if (Luzo_base64_decode(start, count, bytes.data(), &size, 0) != 0) {
        refuse(clazz, __LINE__, "The Base64 body of the key text is not valid.");
    }
    // The buffer was made for the size from the first pass; the second pass sets size to the bytes
    // really written, and the rest is cut off.
    bytes.truncate(size);
    return bytes;
}

// Splits at CR, LF or CR LF. "a", CR LF, "b", LF, LF, "c" gives "a", "b", an empty line and "c". A
// line end at the very end of the text adds no empty line, and an empty text gives no lines.
std::vector<std::string> LuzoSSHKeyCodec::linesOf(const std::string& text) {
    std::vector<std::string> lines;
    try {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of("\r\n", start);
            if (end == std::string::npos) {
                lines.push_back(text.substr(start));
                break;
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
            // Only LF directly after CR is skipped, so CR LF counts as one line end while two LFs
            // still enclose an empty line.
            if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
                ++start;
            }
        }
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    return lines;
}

LuzoEvpKey LuzoSSHKeyCodec::publicKeyOfInfo(const uint8_t* der, size_t length, const char* clazz) {
    if (der == nullptr || length == 0 || length > static_cast<size_t>(LONG_MAX)) {
        refuse(clazz, __LINE__, "No SubjectPublicKeyInfo is given.");
    }
    const unsigned char* p = der;
    LuzoEvpKey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(length)));
    // d2i_PUBKEY leaves p just past the structure it read. If that is not the end of the input,
    // bytes follow the key and the input is refused.
    if (!key || p != der + length) {
        refuse(clazz, __LINE__, "The given bytes are not a DER SubjectPublicKeyInfo.");
    }
    return key;
}

}  // namespace luzo::security::_pki
