#pragma once

#include <cstdint>

namespace luzo::lang {

// An owned byte array from the C allocator. New storage is zero-filled, and storage is
// wiped before it is freed, so the array may hold secrets.
class LuzoBytes_ {
public:
    LuzoBytes_() noexcept = default;
    // Always allocates, also for length 0; copies length bytes of source unless it is null.
    LuzoBytes_(uint64_t length, const void* source);
    LuzoBytes_(const LuzoBytes_& other);
    LuzoBytes_& operator=(const LuzoBytes_& other);
    virtual ~LuzoBytes_();

    uint8_t* array() noexcept { return storage_; }
    const uint8_t* array() const noexcept { return storage_; }
    uint64_t length() const noexcept { return length_; }

private:
    void _release() noexcept;

    uint8_t* storage_ = nullptr;  // Owned (malloc): wiped and freed by _release.
    uint64_t length_ = 0;
};

}  // namespace luzo::lang
