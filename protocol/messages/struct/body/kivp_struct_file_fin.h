#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// The file fin record: final file size and, when one was computed, the whole file's digest.
// Wire: size (64 bits), digest algorithm, digest length code (bytes - 1), digest bytes.
class KivpStructFileFin {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileFin";
    static constexpr size_t FIXED_LEN_ = 10;
    static constexpr uint16_t DIGEST_MAX_ = 256;

    KivpStructFileFin() = default;
    KivpStructFileFin(const KivpStructFileFin&) = delete;
    KivpStructFileFin& operator=(const KivpStructFileFin&) = delete;
    virtual ~KivpStructFileFin();

    void setFileInfo(uint64_t size) noexcept { size_ = size; }
    void _set_file_size(uint64_t size) noexcept { size_ = size; }
    uint64_t getFileInfoSize() const noexcept { return size_; }

    // Copies 1 to 256 digest bytes.
    void setDigest(uint8_t algorithm, uint16_t length, const void* bytes);
    // Points at bytes owned elsewhere; code is the length in bytes minus one.
    void _set_digest(uint8_t algorithm, uint8_t code, const void* bytes) noexcept;
    uint8_t getDigestAlgorithm() const noexcept { return algorithm_; }
    uint8_t getDigestLength() const noexcept { return code_; }
    uint16_t getDigestLengthInBytes() const noexcept { return _hasDigest() ? static_cast<uint16_t>(code_ + 1) : 0; }
    uint32_t getDigestLengthInBits() const noexcept { return 8u * getDigestLengthInBytes(); }
    const uint8_t* getDigestPtr() const noexcept { return digest_; }

    size_t _length() const noexcept { return _hasDigest() ? FIXED_LEN_ + 1 + code_ : FIXED_LEN_; }
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}

    size_t s_send(filter::KivpMessageIOFilter* filter);
    // limit: the bytes its body still declares; a record that would run past them is refused
    // before its digest is allocated or read.
    size_t s_recv(filter::KivpMessageIOFilter* filter, size_t limit = SIZE_MAX);

    size_t _get_netio_performed() const noexcept { return netio_; }

private:
    // A digest goes on the wire only for a hash algorithm id.
    bool _hasDigest() const noexcept;

    uint64_t size_ = 0;
    uint8_t algorithm_ = 0;
    uint8_t code_ = 0;
    const uint8_t* digest_ = nullptr;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t netio_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
