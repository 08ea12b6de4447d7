#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace _kiv::util {
class KivuHashWrapper;
}

namespace _kiv::driver::transfer {

class KivdtFileReader;
class KivdtManager;

// The digest passes that both sides' digest calculators run over a file's reader, so that a
// file and its copy give the same digest. Holes reported by a sparse reader are skipped: they
// are neither fed to the digest nor counted. Each pass gives back the number of bytes digested.
class KivdtFileDigest {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtFileDigest";

    // To the end of the file. afterBlock, when given, runs after each block fed and may raise to
    // end the pass.
    static uint64_t whole(KivdtFileReader& reader, ::_kiv::util::KivuHashWrapper& digest, unsigned char* buffer,
                          uint64_t bufferSize, const std::function<void()>& afterBlock);
    // The first count bytes of the file, fewer when it ends earlier.
    static uint64_t prefix(KivdtFileReader& reader, ::_kiv::util::KivuHashWrapper& digest, unsigned char* buffer,
                           uint64_t bufferSize, uint64_t count);
};

// What both digest calculators keep between files: the strict-comparison digest of the session's
// method with its wire code, the area its value is finished into, and the read buffer. Failures
// carry the calling module's name.
class KivdtFileDigestState {
public:
    static constexpr size_t DIGEST_CAPACITY_ = 256;
    static constexpr uint32_t PLAIN_BUFFER_SIZE_ = 65536;

    explicit KivdtFileDigestState(const char* component) : component_(component) {}
    KivdtFileDigestState(const KivdtFileDigestState&) = delete;
    KivdtFileDigestState& operator=(const KivdtFileDigestState&) = delete;
    ~KivdtFileDigestState();

    void setup(KivdtManager& manager);
    // The read buffer of the next pass: with direct I/O that can be aligned the pass fails with
    // LuzoUnsupportedOperationException (passes read only into plain heap buffers); otherwise a
    // plain block of PLAIN_BUFFER_SIZE_ bytes, kept from pass to pass.
    void prepareBuffer(KivdtManager& manager, bool directIO, unsigned int contentBlockSize);
    // LuzoIllegalStateException before setup.
    ::_kiv::util::KivuHashWrapper& digest();
    unsigned char* buffer() const { return buffer_.get(); }
    uint64_t bufferSize() const { return bufferSize_; }
    // Finishes the digest into the area and gives its length; a digest or buffer failure is a
    // KivdException (reason 0) with it as cause.
    unsigned long finish();
    const unsigned char* value() const { return area_; }
    uint8_t algorithm() const { return algorithm_; }
    static std::string hex(const unsigned char* bytes, unsigned long length);

private:
    const char* component_;
    std::unique_ptr<::_kiv::util::KivuHashWrapper> digest_;
    uint8_t algorithm_ = 0;
    unsigned char area_[DIGEST_CAPACITY_] = {};
    std::unique_ptr<unsigned char[]> buffer_;
    uint64_t bufferSize_ = 0;
};

}  // namespace _kiv::driver::transfer
