#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "crypto/filter/luzo_hardware.h"
#include "crypto/filter/luzo_stream_transformation_filter.h"

namespace luzo::security::key {
class LuzoKey;
}

namespace luzo::crypto {

// A cipher chosen by a transformation name "algorithm/mode/padding"; it owns one filter
// and forwards to it. Mode 1 encrypts, mode 2 decrypts.
class LuzoCipher {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::LuzoCipher";
    static constexpr int ENCRYPT_MODE = 1;
    static constexpr int DECRYPT_MODE = 2;

    LuzoCipher() = default;
    // Takes ownership of the filter.
    explicit LuzoCipher(_filter::LuzoStreamTransformationFilter* filter) : filter_(filter) {}
    LuzoCipher(const LuzoCipher&) = delete;
    LuzoCipher& operator=(const LuzoCipher&) = delete;
    virtual ~LuzoCipher() = default;

    // A new cipher, owned by the caller, with its filter not yet initialised. Raises
    // LuzoNoSuchAlgorithmException or LuzoNoSuchPaddingException for a transformation no filter
    // implements.
    static LuzoCipher* createInstance(const std::string& transformation);
    static void queryHardwareAvailability(LuzoCipherHardwareAvailability& availability);

    // Every call below raises LuzoIllegalStateException on a cipher without a filter.
    const std::string& getAlgorithm() const;
    size_t getBlockSize();
    size_t getIVSize() const;
    void getIV(void* out, size_t capacity);
    size_t getOutputSize(size_t inputLength);
    bool canAuthenticateMessage() const;
    bool canResync() const;
    void init(int mode, const ::luzo::security::key::LuzoKey& key);
    void initWithIV(int mode, const ::luzo::security::key::LuzoKey& key, void* iv, size_t ivLength);
    void initWithAuth(int mode, const ::luzo::security::key::LuzoKey& key, const void* iv, size_t ivLength,
                      const void* aad, size_t aadLength, const void* tag, size_t tagLength);
    // LuzoIllegalStateException when the filter cannot resync.
    void resync(const void* iv, size_t ivLength);
    void resyncWithAuth(const void* iv, size_t ivLength, const void* aad, size_t aadLength, const void* tag,
                        size_t tagLength);
    // The bytes written to out; output beyond outCapacity stays for a later call. Raise
    // LuzoIllegalStateException before init and LuzoStdException with the library's message when
    // encryption or decryption fails.
    size_t update(const void* in, size_t inLength, void* out, size_t outCapacity);
    // As update, and LuzoShortBufferException when outCapacity is below getOutputSize(inLength).
    size_t doFinal(const void* in, size_t inLength, void* out, size_t outCapacity);

private:
    _filter::LuzoStreamTransformationFilter& _filter() const;

    std::unique_ptr<_filter::LuzoStreamTransformationFilter> filter_;  // Owned.
};

}  // namespace luzo::crypto
