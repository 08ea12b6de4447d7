#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "crypto/filter/luzo_stream_transformation_filter.h"

namespace luzo::crypto::_filter::impl {

// AES in Galois/Counter Mode with a 16-byte IV and a 16-byte tag, optionally over
// additional authenticated data. Driven through OpenSSL's EVP interface straight between the
// caller's buffers, with one context per direction whose key schedule is kept while the key
// stays the same: a new message only sets a new IV.
//
// A decryption releases plaintext from update before the tag has been checked; the tag is
// checked only by doFinal, and its failure is the one way a forged message is reported.
// Callers must therefore hold back everything update returned for a message and discard
// all of it when that message's doFinal raises.
class LuzoGCM_AESFilter final : public LuzoStreamTransformationFilter {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::_filter::impl::LuzoGCM_AESFilter";
    static constexpr size_t IV_SIZE = 16;

    LuzoGCM_AESFilter();
    explicit LuzoGCM_AESFilter(const std::string& padding);
    ~LuzoGCM_AESFilter() override;

    const std::string& getAlgorithm() const override { return name_; }
    size_t getBlockSize() override { return 16; }
    size_t getIVSize() const override { return IV_SIZE; }
    void getIV(void* out, size_t capacity) override;
    size_t getOutputSize(size_t inputLength) override;
    bool canAuthenticateMessage() const override { return true; }
    bool canResync() const override;
    void init(int mode, const ::luzo::security::key::LuzoKey& key) override;
    void initWithIV(int mode, const ::luzo::security::key::LuzoKey& key, void* iv, size_t ivLength) override;
    void initWithAuth(int mode, const ::luzo::security::key::LuzoKey& key, const void* iv, size_t ivLength,
                      const void* aad, size_t aadLength, const void* tag, size_t tagLength) override;
    void resync(const void* iv, size_t ivLength) override;
    void resyncWithAuth(const void* iv, size_t ivLength, const void* aad, size_t aadLength, const void* tag,
                        size_t tagLength) override;

protected:
    bool _isDirect() const override { return true; }
    size_t _directUpdate(const void* in, size_t inLength, void* out, size_t outCapacity) override;
    size_t _directFinal(const void* in, size_t inLength, void* out, size_t outCapacity) override;

private:
    struct Objects;

    void _destruct() noexcept;
    // Starts a message on the context of the direction: the key schedule again only when the key
    // differs from the one it holds, then the IV and the additional data.
    void _start(bool encrypt, const uint8_t* key, size_t keyLength, const void* aad, size_t aadLength,
                const void* tag, size_t tagLength);
    void _restart(const void* aad, size_t aadLength, const void* tag, size_t tagLength);
    // Runs input through the context into out, keeping what does not fit for the next call.
    size_t _cipher(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity);
    size_t _drainSpill(uint8_t* out, size_t outCapacity) noexcept;
    void _wipeSpill() noexcept;

    std::unique_ptr<Objects> objects_;
    unsigned char iv_[IV_SIZE] = {};
    int paddingScheme_ = 0;
    std::string name_;
};

}  // namespace luzo::crypto::_filter::impl
