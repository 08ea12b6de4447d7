#pragma once

#include <cstdint>
#include <string>

namespace _kiv::driver::transfer::responder {

// What the data chunk writer remembers of a directory it entered: its specifier and the reason
// it was answered with, looked at again when the directory is left.
class KivdrTransferFileResult {
public:
    KivdrTransferFileResult() = default;
    KivdrTransferFileResult(const std::string& specifier, uint16_t reason) : specifier_(specifier), reason_(reason) {}
    KivdrTransferFileResult(const KivdrTransferFileResult& other) { _m_dup(other); }
    KivdrTransferFileResult& operator=(const KivdrTransferFileResult& other) {
        if (this != &other) {
            _m_dup(other);
        }
        return *this;
    }
    virtual ~KivdrTransferFileResult() { _m_destruct(); }

    const std::string& getSpecifier() const { return specifier_; }
    uint16_t getReason() const { return reason_; }
    // Byte for byte: "a/b" and "a/b/" are different directories here.
    bool matches(const std::string& specifier) const { return specifier_ == specifier; }

private:
    void _m_dup(const KivdrTransferFileResult& other) {
        specifier_ = other.specifier_;
        reason_ = other.reason_;
    }
    void _m_destruct() { reason_ = 0; }

    std::string specifier_;
    uint16_t reason_ = 0;
};

}  // namespace _kiv::driver::transfer::responder
