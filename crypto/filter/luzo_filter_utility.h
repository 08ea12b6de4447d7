#pragma once

#include <cstddef>
#include <string>

namespace CryptoPP {
class Exception;
}

namespace luzo::crypto::_filter::impl {

// Padding names, output-size rounding, canonical transformation names and the one
// translation of a Crypto++ error into an exception message.
class LuzoFilterUtility {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::_filter::impl::LuzoFilterUtility";

    // Crypto++ block padding schemes.
    static constexpr int NO_PADDING = 0;
    static constexpr int PKCS5_PADDING = 2;

    LuzoFilterUtility() = default;
    ~LuzoFilterUtility() = default;

    // "PKCS5Padding" gives 2, "NoPadding" 0 (any letter case); other names raise
    // LuzoNoSuchPaddingException.
    static int lookupPadding(const std::string& name);
    // a + b rounded up to a multiple of blockSize.
    static size_t getOutputSize(size_t a, size_t b, unsigned blockSize);
    static std::string toAlgorithmName(const char* algorithm, const std::string& mode, int scheme);
    static std::string toAlgorithmName(const char* algorithm, const std::string& mode, const std::string& padding);
    // "CryptoPP::Exception <TYPE> <text>".
    static std::string toExceptionMessage(const CryptoPP::Exception& e);
};

}  // namespace luzo::crypto::_filter::impl
