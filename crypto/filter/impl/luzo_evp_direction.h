#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct evp_cipher_st EVP_CIPHER;

namespace luzo::crypto::_filter::impl {

// One direction of a cipher driven through OpenSSL's EVP interface: its context, the cipher
// fetched for it and a copy of the key its schedule was made from, so that a message under the
// same key only sets a new IV. The context and the key copy are wiped when it goes.
class LuzoEvpDirection {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::_filter::impl::LuzoEvpDirection";
    static constexpr size_t MAX_KEY = 32;

    LuzoEvpDirection() = default;
    LuzoEvpDirection(const LuzoEvpDirection&) = delete;
    LuzoEvpDirection& operator=(const LuzoEvpDirection&) = delete;
    ~LuzoEvpDirection();

    // The context, made on first use.
    EVP_CIPHER_CTX* context();
    // The cipher of the given name, fetched once and again only when the name changes.
    const EVP_CIPHER* fetch(const char* name);

    bool holdsKey(const uint8_t* key, size_t length) const noexcept;
    void rememberKey(const uint8_t* key, size_t length) noexcept;
    void forgetKey() noexcept;
    bool isKeyed() const noexcept { return keyed_; }

private:
    EVP_CIPHER_CTX* context_ = nullptr;
    EVP_CIPHER* cipher_ = nullptr;
    const char* cipherName_ = nullptr;
    uint8_t key_[MAX_KEY] = {};
    size_t keyLength_ = 0;
    bool keyed_ = false;
};

// Output a cipher made that did not fit the caller's buffer; the next call serves it first.
// What it held is wiped as it is given out or dropped.
class LuzoCipherSpill {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::_filter::impl::LuzoCipherSpill";

    LuzoCipherSpill() = default;
    LuzoCipherSpill(const LuzoCipherSpill&) = delete;
    LuzoCipherSpill& operator=(const LuzoCipherSpill&) = delete;
    ~LuzoCipherSpill();

    size_t waiting() const noexcept { return end_ - begin_; }
    // Drops and wipes whatever waits; the rest of the room was wiped when what it held went out.
    void clear() noexcept;
    // Gives out at most capacity waiting bytes.
    size_t drain(uint8_t* out, size_t capacity) noexcept;
    // Room for length more bytes behind those waiting; commit says how many were written there.
    uint8_t* reserve(size_t length);
    void commit(size_t length) noexcept { end_ += length; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
    size_t begin_ = 0;
    size_t end_ = 0;
};

}  // namespace luzo::crypto::_filter::impl
