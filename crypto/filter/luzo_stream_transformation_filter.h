#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace CryptoPP {
class BufferedTransformation;
class StreamTransformation;
class RandomNumberGenerator;
class PK_Encryptor;
class PK_Decryptor;
class AuthenticatedSymmetricCipher;
}  // namespace CryptoPP

namespace luzo::security::key {
class LuzoKey;
}

namespace luzo::crypto::_filter {

// Abstract base of every cipher filter. It owns the one Crypto++ object through which the
// data flows (the stream) and implements update and doFinal for all subclasses: buffering,
// padding at the end of a message, authenticated encryption with additional data and a
// 16-byte tag, and the translation of Crypto++ errors.
class LuzoStreamTransformationFilter {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::_filter::LuzoStreamTransformationFilter";
    static constexpr int ENCRYPT_MODE = 1;
    static constexpr int DECRYPT_MODE = 2;
    static constexpr size_t TAG_SIZE = 16;

    LuzoStreamTransformationFilter();
    LuzoStreamTransformationFilter(const LuzoStreamTransformationFilter&) = delete;
    LuzoStreamTransformationFilter& operator=(const LuzoStreamTransformationFilter&) = delete;
    virtual ~LuzoStreamTransformationFilter();

    virtual const std::string& getAlgorithm() const = 0;
    virtual size_t getBlockSize() = 0;
    virtual size_t getIVSize() const = 0;
    virtual void getIV(void* out, size_t capacity) = 0;
    virtual size_t getOutputSize(size_t inputLength) = 0;
    virtual bool canAuthenticateMessage() const = 0;
    virtual bool canResync() const = 0;
    virtual void init(int mode, const ::luzo::security::key::LuzoKey& key) = 0;
    virtual void initWithIV(int mode, const ::luzo::security::key::LuzoKey& key, void* iv, size_t ivLength) = 0;
    virtual void initWithAuth(int mode, const ::luzo::security::key::LuzoKey& key, const void* iv, size_t ivLength,
                              const void* aad, size_t aadLength, const void* tag, size_t tagLength) = 0;
    virtual void resync(const void* iv, size_t ivLength) = 0;
    virtual void resyncWithAuth(const void* iv, size_t ivLength, const void* aad, size_t aadLength, const void* tag,
                                size_t tagLength) = 0;

    // Feeds input and writes at most outCapacity bytes of ready output; output that does
    // not fit stays for the next call.
    size_t update(const void* in, size_t inLength, void* out, size_t outCapacity);
    // Feeds the last input, ends the message and writes all remaining output.
    size_t doFinal(const void* in, size_t inLength, void* out, size_t outCapacity);

    bool isInitialized() const { return initialized_; }
    bool isEncrypting() const { return encrypting_; }

protected:
    void _setupFilter(CryptoPP::StreamTransformation& mode, int paddingScheme);
    void _setupPKEncryptionFilter(CryptoPP::RandomNumberGenerator& rng, const CryptoPP::PK_Encryptor& encryptor);
    void _setupPKDecryptionFilter(CryptoPP::RandomNumberGenerator& rng, const CryptoPP::PK_Decryptor& decryptor);
    void _setupEncryptionFilter(CryptoPP::AuthenticatedSymmetricCipher& cipher, const void* aad, size_t aadLength);
    void _setupDecryptionFilter(CryptoPP::AuthenticatedSymmetricCipher& cipher, const void* aad, size_t aadLength,
                                const void* tag, size_t tagLength);
    // Drops the stream and whatever it held; the filter is no longer initialised.
    void _dropFilter() noexcept;

    void _checkFilter() const;
    void _checkDFilter() const;
    void _checkEFilter() const;
    size_t _defChannelPut(const void* in, size_t length);
    void _messageEnd();

    // A filter that drives its cipher itself, straight between the caller's buffers, answers
    // true and implements the two calls below; update and doFinal then go to them.
    virtual bool _isDirect() const { return false; }
    virtual size_t _directUpdate(const void* in, size_t inLength, void* out, size_t outCapacity);
    virtual size_t _directFinal(const void* in, size_t inLength, void* out, size_t outCapacity);

    // Every Crypto++ failure of a decrypting doFinal is then reported with this one text,
    // so that the message does not tell one cause from another.
    void _setUniformDecryptionFailure(const char* message) { uniformDecryptionFailure_ = message; }

    uint64_t pending_ = 0;
    bool initialized_ = false;
    bool encrypting_ = false;

private:
    void _destruct() noexcept;
    // Drops the stream and every piece of state that belongs to it.
    void _clearStream() noexcept;
    // Installs a new stream in place of the dropped one.
    template <class Make>
    void _installStream(Make make);
    void _putOrFail(const uint8_t* data, size_t length, bool onChannel);

    std::unique_ptr<CryptoPP::BufferedTransformation> stream_;
    bool additionalData_ = false;
    CryptoPP::BufferedTransformation* aeStream_ = nullptr;
    CryptoPP::BufferedTransformation* adStream_ = nullptr;
    bool heldTag_ = false;
    uint8_t heldTagBuffer_[TAG_SIZE] = {};
    uint8_t* heldTagPosition_ = nullptr;
    size_t heldTagCount_ = 0;
    const char* uniformDecryptionFailure_ = nullptr;
};

}  // namespace luzo::crypto::_filter
