#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/filter/luzo_stream_transformation_filter.h"

namespace luzo::crypto::_filter::impl {

class LuzoKeyBytes;

enum class LuzoBlockMode { ECB, CBC, CTR };
enum class LuzoBlockAlgorithm { AES, DES, DES_EDE3, Blowfish };

// What drives one cipher and mode: one OpenSSL EVP context per direction where OpenSSL's default
// provider has the cipher in that mode (AES; triple DES in ECB and CBC), Crypto++'s mode objects
// otherwise; defined beside the filters.
template <class Traits>
struct LuzoBlockModeObjects;

// One symmetric block cipher in one mode over the filter base. Traits gives the cipher, the
// mode, the block size, the algorithm word and the member's class name.
//
// On OpenSSL each direction's key schedule is kept while its key stays the same, a new message
// only sets the IV, and the data goes straight between the caller's buffers. The mode's state
// carries from one message to the next as it always did: CBC chains on from the last block, CTR's
// key stream goes on. Padding is added and checked here, with the same refusals as before.
template <class Traits>
class LuzoBlockCipherFilter : public LuzoStreamTransformationFilter {
public:
    static constexpr size_t BLOCK_SIZE = Traits::BLOCK_SIZE;
    static constexpr size_t IV_SIZE = Traits::MODE == LuzoBlockMode::ECB ? 0 : Traits::BLOCK_SIZE;

    LuzoBlockCipherFilter();
    explicit LuzoBlockCipherFilter(const std::string& padding);
    ~LuzoBlockCipherFilter() override;

    const std::string& getAlgorithm() const override { return name_; }
    size_t getBlockSize() override { return BLOCK_SIZE; }
    size_t getIVSize() const override { return IV_SIZE; }
    void getIV(void* out, size_t capacity) override;
    size_t getOutputSize(size_t inputLength) override;
    bool canAuthenticateMessage() const override { return false; }
    bool canResync() const override;
    void init(int mode, const ::luzo::security::key::LuzoKey& key) override;
    void initWithIV(int mode, const ::luzo::security::key::LuzoKey& key, void* iv, size_t ivLength) override;
    void initWithAuth(int mode, const ::luzo::security::key::LuzoKey& key, const void* iv, size_t ivLength,
                      const void* aad, size_t aadLength, const void* tag, size_t tagLength) override;
    void resync(const void* iv, size_t ivLength) override;
    void resyncWithAuth(const void* iv, size_t ivLength, const void* aad, size_t aadLength, const void* tag,
                        size_t tagLength) override;

protected:
    bool _isDirect() const override;
    size_t _directUpdate(const void* in, size_t inLength, void* out, size_t outCapacity) override;
    size_t _directFinal(const void* in, size_t inLength, void* out, size_t outCapacity) override;

private:
    void _destruct() noexcept;
    // Keys one direction for a new message, or only sets its IV when it holds the key already.
    void _start(bool encrypt, const uint8_t* key, size_t keyLength);
    // Puts whole blocks of input through the cipher and keeps the rest (and, decrypting a padded
    // message, its last block) for later; returns what went out to the caller.
    size_t _feed(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity);
    void _run(const uint8_t* in, size_t inLength, uint8_t* out);
    void _keyCryptoPP(int mode, const LuzoKeyBytes& keyBytes);

    std::unique_ptr<LuzoBlockModeObjects<Traits>> modes_;
    unsigned char iv_[BLOCK_SIZE] = {};
    int paddingScheme_ = 0;
    std::string name_;
};

#define LUZO_BLOCK_TRAITS(Name, Alg, Mode, Block, Word)                                            \
    struct Name##Traits {                                                                       \
        static constexpr const char* CLAZZ = "luzo::crypto::_filter::impl::Luzo" #Name "Filter"; \
        static constexpr const char* WORD = Word;                                               \
        static constexpr LuzoBlockAlgorithm ALGORITHM = LuzoBlockAlgorithm::Alg;                \
        static constexpr LuzoBlockMode MODE = LuzoBlockMode::Mode;                              \
        static constexpr size_t BLOCK_SIZE = Block;                                             \
    };                                                                                          \
    class Luzo##Name##Filter final : public LuzoBlockCipherFilter<Name##Traits> {               \
    public:                                                                                     \
        static constexpr const char* CLAZZ = Name##Traits::CLAZZ;                               \
        using LuzoBlockCipherFilter<Name##Traits>::LuzoBlockCipherFilter;                       \
    };

LUZO_BLOCK_TRAITS(ECB_AES, AES, ECB, 16, "AES")
LUZO_BLOCK_TRAITS(CBC_AES, AES, CBC, 16, "AES")
LUZO_BLOCK_TRAITS(CTR_AES, AES, CTR, 16, "AES")
LUZO_BLOCK_TRAITS(ECB_DES, DES, ECB, 8, "DES")
LUZO_BLOCK_TRAITS(CBC_DES, DES, CBC, 8, "DES")
LUZO_BLOCK_TRAITS(CTR_DES, DES, CTR, 8, "DES")
LUZO_BLOCK_TRAITS(ECB_DES_EDE3, DES_EDE3, ECB, 8, "DES-EDE3")
LUZO_BLOCK_TRAITS(CBC_DES_EDE3, DES_EDE3, CBC, 8, "DES-EDE3")
LUZO_BLOCK_TRAITS(CTR_DES_EDE3, DES_EDE3, CTR, 8, "DES-EDE3")
LUZO_BLOCK_TRAITS(ECB_Blowfish, Blowfish, ECB, 8, "Blowfish")
LUZO_BLOCK_TRAITS(CBC_Blowfish, Blowfish, CBC, 8, "Blowfish")
LUZO_BLOCK_TRAITS(CTR_Blowfish, Blowfish, CTR, 8, "Blowfish")

#undef LUZO_BLOCK_TRAITS

}  // namespace luzo::crypto::_filter::impl
