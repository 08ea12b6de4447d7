#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// The code pages a peer can transfer names in, after the session properties of the hello
// and the welcome: a 16-bit count and as many 16-bit code-page numbers.
class KivpStructEncoding {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructEncoding";
    static constexpr uint16_t US_ASCII_ = 1;
    static constexpr uint16_t UTF_16LE_ = 1200;
    static constexpr uint16_t UTF_16BE_ = 1201;
    static constexpr uint16_t UTF_32LE_ = 12000;
    static constexpr uint16_t UTF_32BE_ = 12001;
    static constexpr uint16_t UTF_8_ = 65001;
    static constexpr int NUMBER_OF_SUPPORTED_ = 6;
    static const uint16_t SUPPORTED_[NUMBER_OF_SUPPORTED_];

    KivpStructEncoding() = default;
    KivpStructEncoding(const KivpStructEncoding&) = delete;
    KivpStructEncoding& operator=(const KivpStructEncoding&) = delete;
    virtual ~KivpStructEncoding();

    static bool supportedEncoding(uint16_t codePage) noexcept;

    // Does not check support; the welcome does.
    void addEncoding(uint16_t codePage);
    void _add_encoding(uint16_t codePage);
    uint16_t getNumberOfEncodings() const noexcept { return numberOfEncodings_; }
    uint16_t getEncoding(uint16_t index) const;

    // The next multiple of 4 strictly above the 2 + 2n bytes written: peers count the list
    // in the message length this way, though nobody frames by it.
    uint32_t _length() const noexcept {
        const uint32_t n = numberOfEncodings_;
        return (n % 2 == 0) ? 2 * n + 4 : 2 * n + 6;
    }
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}
    void s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);

    uint32_t _get_netio_performed() const noexcept { return netio_; }

private:
    uint16_t numberOfEncodings_ = 0;
    std::vector<uint16_t> encodings_;
    uint32_t netio_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
