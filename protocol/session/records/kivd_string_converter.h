#pragma once

#include <cstdint>
#include <string>

namespace _kiv::proto {
class KivpString;
}  // namespace _kiv::proto

namespace _kiv::driver {

// Turns host text into a protocol byte string in the session's transfer encoding (convert) and
// back (invert). Read-only after construction, so the session's and the driver's threads share one
// without a lock.
class KivdStringConverter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdStringConverter";

    static const char* const US_ASCII_;
    static const char* const UTF8_;
    static const char* const UTF16_;
    static const char* const UTF32_;

    KivdStringConverter() = default;
    // Raises LuzoIllegalArgumentException for a code page other than 65001, 1200, 12000 and 1.
    // inProcess: both halves run in this process on the one host encoding (a local copy), so the
    // host bytes are carried unchanged and no name is ever refused.
    KivdStringConverter(const std::string& hostEncoding, unsigned short codePage, bool inProcess = false);
    KivdStringConverter(const KivdStringConverter&) = default;
    KivdStringConverter& operator=(const KivdStringConverter&) = default;
    virtual ~KivdStringConverter() = default;

    // The caller owns the result. A result over 65535 bytes is refused, never cut; a text whose
    // bytes do not come back unchanged from the transfer encoding (not valid in the host encoding,
    // or not representable in the transfer one) is refused with LuzoIllegalArgumentException,
    // never carried with bytes dropped.
    ::_kiv::proto::KivpString* convert(const std::string& text, bool secret) const;
    // The text up to the first zero byte; refused the same way when the bytes are not valid.
    std::string invert(const ::_kiv::proto::KivpString& bytes, bool secret) const;
    // The same for bytes the caller holds (none when length is 0 or bytes is null).
    std::string invert(const uint8_t* bytes, uint16_t length, bool secret) const;
    // Whether convert would carry the text without a loss.
    bool carries(const std::string& text) const;

    const std::string& getHostEncoding() const { return hostEncoding_; }
    const std::string& getTransferEncoding() const { return transferEncoding_; }

private:
    static bool _isWideEncoding(const std::string& name);
    void _checkHost() const;

    std::string hostEncoding_;
    std::string transferEncoding_;
    std::string hostLocaleName_;
    std::string transferLocaleName_;
    bool inProcess_ = false;
    bool wideHost_ = false;
    // Host bytes are carried unchanged.
    bool identity_ = true;
    bool bothUtf8_ = false;
};

}  // namespace _kiv::driver
