#pragma once

#include <cstddef>
#include <string>

namespace luzo::security::auth::x500 {

// A distinguished name: its text form given at construction and its DER encoding.
class LuzoX500Principal {
public:
    LuzoX500Principal() = default;
    explicit LuzoX500Principal(const std::string& name) : name_(name) {}
    virtual ~LuzoX500Principal() = default;

    // A new copy owned by the caller.
    virtual LuzoX500Principal* createClone() const = 0;
    // The DER encoding of the name; a null or short buffer raises
    // LuzoInsufficientBufferException with the length required.
    virtual size_t getEncoded(void* buffer, size_t capacity) const = 0;
    // Whether both name the same distinguished name.
    virtual bool equals(const LuzoX500Principal& other) const = 0;
    virtual const std::string& getName() const { return name_; }

protected:
    LuzoX500Principal(const LuzoX500Principal& other) { _copyInDeep(other); }
    LuzoX500Principal& operator=(const LuzoX500Principal& other) {
        if (this != &other) {
            _copyInDeep(other);
        }
        return *this;
    }

private:
    void _copyInDeep(const LuzoX500Principal& other) { name_ = other.name_; }

    std::string name_;
};

}  // namespace luzo::security::auth::x500
