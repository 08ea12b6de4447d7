/*
 * Translates between the padding names used by callers and the numeric schemes handed to Crypto++,
 * and builds texts from them. lookupPadding goes from name to number, and toAlgorithmName goes
 * back from number to the canonical spelling, so both share the same name constants. The functions
 * keep no state and can be called in any order.
 */
#include "crypto/filter/luzo_filter_utility.h"

#include <crypto++/cryptlib.h>

#include "crypto/crypto_exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::crypto::_filter::impl {

namespace {
constexpr const char* NO_PADDING_NAME = "NoPadding";
constexpr const char* PKCS5_PADDING_NAME = "PKCS5Padding";
constexpr const char* PADDING_NOT_SUPPORTED = "The given padding is not supported.";

const char* errorTypeWord(CryptoPP::Exception::ErrorType type) {
    // There is no default label, so compilers that check enum switches can warn when an enumerator
    // is not handled. A value outside the enumeration falls through to the last return.
    switch (type) {
        case CryptoPP::Exception::NOT_IMPLEMENTED:
            return "NOT_IMPLEMENTED";
        case CryptoPP::Exception::INVALID_ARGUMENT:
            return "INVALID_ARGUMENT";
        case CryptoPP::Exception::CANNOT_FLUSH:
            return "CANNOT_FLUSH";
        case CryptoPP::Exception::DATA_INTEGRITY_CHECK_FAILED:
            return "DATA_INTEGRITY_CHECK_FAILED";
        case CryptoPP::Exception::INVALID_DATA_FORMAT:
            return "INVALID_DATA_FORMAT";
        case CryptoPP::Exception::IO_ERROR:
            return "IO_ERROR";
        case CryptoPP::Exception::OTHER_ERROR:
            return "OTHER_ERROR";
    }
    return "UNKNOWN_TYPE";
}
}  // namespace

int LuzoFilterUtility::lookupPadding(const std::string& name) {
    if (::luzo::_rt::tcscasecmp(name.c_str(), PKCS5_PADDING_NAME) == 0) {
        return PKCS5_PADDING;
    }
    if (::luzo::_rt::tcscasecmp(name.c_str(), NO_PADDING_NAME) == 0) {
        return NO_PADDING;
    }
    throw LuzoNoSuchPaddingException(CLAZZ, __LINE__, PADDING_NOT_SUPPORTED);
}

size_t LuzoFilterUtility::getOutputSize(size_t a, size_t b, unsigned blockSize) {
    size_t total = a + b;
    // A block size of zero means no rounding and also keeps the remainder below from dividing by
    // zero.
    if (blockSize == 0) {
        return total;
    }
    size_t rest = total % blockSize;
    // For 10 + 7 bytes and blocks of 16 the rest is 1, so 15 is added and the result is 32. An
    // exact multiple stays as it is: 16 gives 16, with no extra block for padding.
    return rest == 0 ? total : total + (blockSize - rest);
}

// The name gets the canonical padding spelling whatever letter case the caller once used: scheme 2
// with "AES" and "CBC" gives "AES/CBC/PKCS5Padding".
std::string LuzoFilterUtility::toAlgorithmName(const char* algorithm, const std::string& mode, int scheme) {
    const char* padding = nullptr;
    if (scheme == NO_PADDING) {
        padding = NO_PADDING_NAME;
    } else if (scheme == PKCS5_PADDING) {
        padding = PKCS5_PADDING_NAME;
    } else {
        throw LuzoNoSuchPaddingException(CLAZZ, __LINE__, PADDING_NOT_SUPPORTED);
    }
    return toAlgorithmName(algorithm, mode, std::string(padding));
}

std::string LuzoFilterUtility::toAlgorithmName(const char* algorithm, const std::string& mode,
                                               const std::string& padding) {
    // A null algorithm counts as empty text, since building a std::string from a null pointer is
    // undefined; the result then starts with the slash.
    std::string name(algorithm != nullptr ? algorithm : "");
    name += "/";
    name += mode;
    name += "/";
    name += padding;
    return name;
}

std::string LuzoFilterUtility::toExceptionMessage(const CryptoPP::Exception& e) {
    std::string text("CryptoPP::Exception ");
    text += errorTypeWord(e.GetErrorType());
    text += " ";
    text += e.GetWhat();
    return text;
}

}  // namespace luzo::crypto::_filter::impl
