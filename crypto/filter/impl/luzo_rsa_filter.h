#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "crypto/filter/luzo_stream_transformation_filter.h"

namespace luzo::crypto::_filter::impl {

// One short message per doFinal, RSA with the encryption padding of PKCS #1 v1.5: an
// encryption with a public (or private) key, a decryption with the private key.
// Every decryption failure, whatever its cause, is reported with one and the same message.
class LuzoECB_RSA_PKCS1Filter final : public LuzoStreamTransformationFilter {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::_filter::impl::LuzoECB_RSA_PKCS1Filter";

    LuzoECB_RSA_PKCS1Filter();
    ~LuzoECB_RSA_PKCS1Filter() override;

    const std::string& getAlgorithm() const override { return name_; }
    size_t getBlockSize() override;
    size_t getIVSize() const override { return 0; }
    void getIV(void*, size_t) override {}
    size_t getOutputSize(size_t inputLength) override;
    bool canAuthenticateMessage() const override { return false; }
    bool canResync() const override { return false; }
    void init(int mode, const ::luzo::security::key::LuzoKey& key) override;
    void initWithIV(int mode, const ::luzo::security::key::LuzoKey& key, void* iv, size_t ivLength) override;
    void initWithAuth(int mode, const ::luzo::security::key::LuzoKey& key, const void* iv, size_t ivLength,
                      const void* aad, size_t aadLength, const void* tag, size_t tagLength) override;
    void resync(const void* iv, size_t ivLength) override;
    void resyncWithAuth(const void* iv, size_t ivLength, const void* aad, size_t aadLength, const void* tag,
                        size_t tagLength) override;

private:
    struct Objects;

    void _destruct() noexcept;
    void _checkDirection() const;

    std::unique_ptr<Objects> objects_;
    bool keyIsPrivate_ = false;
    std::string name_;
};

}  // namespace luzo::crypto::_filter::impl
