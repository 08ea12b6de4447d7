#pragma once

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
    KivdStringConverter(const std::string& hostEncoding, unsigned short codePage);
    KivdStringConverter(const KivdStringConverter&) = default;
    KivdStringConverter& operator=(const KivdStringConverter&) = default;
    virtual ~KivdStringConverter() = default;

    // The caller owns the result. A result over 65535 bytes is refused, never cut.
    ::_kiv::proto::KivpString* convert(const std::string& text, bool secret) const;
    // The text up to the first zero byte.
    std::string invert(const ::_kiv::proto::KivpString& bytes, bool secret) const;

    const std::string& getHostEncoding() const { return hostEncoding_; }
    const std::string& getTransferEncoding() const { return transferEncoding_; }

private:
    static bool _isWideEncoding(const std::string& name);
    bool _isIdentity() const;
    bool _isIdentityAsWide() const;
    void _checkHost() const;

    std::string hostEncoding_;
    std::string transferEncoding_;
    std::string hostLocaleName_;
    std::string transferLocaleName_;
};

}  // namespace _kiv::driver
