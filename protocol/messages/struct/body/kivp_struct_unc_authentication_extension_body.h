#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_body_run.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_byte_string.h"

namespace _kiv::proto::msg::_struct::body {

// Credentials for one network resource: id 30. Every buffer is wiped before it is freed.
class KivpStructUNCAuthenticationRequestExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructUNCAuthenticationRequestExtensionBody";
    static constexpr uint8_t ID_ = 30;

    KivpStructUNCAuthenticationRequestExtensionBody() = default;
    ~KivpStructUNCAuthenticationRequestExtensionBody() override;

    bool hasFlags(uint16_t bits) const noexcept { return (flags16_ & bits) == bits; }
    void setFlags(uint16_t bits) noexcept { flags16_ |= bits; }
    void clearFlags(uint16_t bits) noexcept { flags16_ = static_cast<uint16_t>(flags16_ & ~bits); }
    bool hasWNetFlags(uint16_t bits) const noexcept { return (wnetFlags_ & bits) == bits; }
    uint16_t getWNetFlags() const noexcept { return wnetFlags_; }
    void setWNetFlags(uint16_t bits) noexcept { wnetFlags_ |= bits; }
    void clearWNetFlags(uint16_t bits) noexcept { wnetFlags_ = static_cast<uint16_t>(wnetFlags_ & ~bits); }

    // Each refuses a string that would take the body past its 16-bit length.
    void setResourcePath(size_t length, const void* bytes);
    uint16_t getResourcePathLength() const noexcept { return path_.length(); }
    const uint8_t* getResourcePathPtr() const noexcept { return path_.ptr(); }
    void setUsername(size_t length, const void* bytes);
    uint16_t getUsernameLength() const noexcept { return username_.length(); }
    const uint8_t* getUsernamePtr() const noexcept { return username_.ptr(); }
    void setPassword(size_t length, const void* bytes);
    uint16_t getPasswordLength() const noexcept { return password_.length(); }
    const uint8_t* getPasswordPtr() const noexcept { return password_.ptr(); }

    uint16_t _length() override;
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    void _set_flags(uint16_t flags) noexcept { flags16_ = flags; }
    void _set_wnet_flags(uint16_t flags) noexcept { wnetFlags_ = flags; }
    void _set_resource_path(uint16_t length, const void* bytes) noexcept { path_.point(length, bytes); }
    void _set_username(uint16_t length, const void* bytes) noexcept { username_.point(length, bytes); }
    void _set_password(uint16_t length, const void* bytes) noexcept { password_.point(length, bytes); }
    void _checkRoom(size_t replaced, size_t length) const;
    void _m_destruct() noexcept;

    uint16_t flags16_ = 0;
    uint16_t wnetFlags_ = 0;
    KivpStructOwnedBytes path_{true};
    KivpStructOwnedBytes username_{true};
    KivpStructOwnedBytes password_{true};
    KivpStructReceiveBuffer received_{true};
};

// Challenge flags and an opaque message: id 31.
class KivpStructUNCAuthenticationChallengeExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructUNCAuthenticationChallengeExtensionBody";
    static constexpr uint8_t ID_ = 31;

    KivpStructUNCAuthenticationChallengeExtensionBody() = default;
    ~KivpStructUNCAuthenticationChallengeExtensionBody() override;

    bool hasFlags(uint16_t bits) const noexcept { return (flags16_ & bits) == bits; }
    void setFlags(uint16_t bits) noexcept { flags16_ |= bits; }
    void clearFlags(uint16_t bits) noexcept { flags16_ = static_cast<uint16_t>(flags16_ & ~bits); }

    void setMessage(size_t length, const void* bytes);
    uint16_t getMessageLength() const noexcept { return message_.length(); }
    const uint8_t* getMessagePtr() const noexcept { return message_.ptr(); }

    uint16_t _length() override;
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    void _set_flags(uint16_t flags) noexcept { flags16_ = flags; }
    void _set_message(uint16_t length, const void* bytes) noexcept { message_.point(length, bytes); }
    void _m_destruct() noexcept;

    uint16_t flags16_ = 0;
    KivpStructOwnedBytes message_{true};
    KivpStructReceiveBuffer received_{true};
};

// The run of id-30 bodies a request or a response holds as one member.
class KivpStructUNCAuthenticationRequestExtensionBundle
    : public KivpStructBodyRunBundle<KivpStructUNCAuthenticationRequestExtensionBody,
                                     KivpStructUNCAuthenticationRequestExtensionBody::ID_> {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructUNCAuthenticationRequestExtensionBundle";

    KivpStructUNCAuthenticationRequestExtensionBundle() : KivpStructBodyRunBundle(CLAZZ) {}
    ~KivpStructUNCAuthenticationRequestExtensionBundle() override;

    size_t size() const noexcept { return run_.size(); }
    void fix() { run_.fix(); }
    void resetIterator() noexcept { run_.resetIterator(); }
    bool hasNext() const noexcept { return run_.hasNext(); }
    void next() { run_.next(); }

    bool hasFlags(uint16_t bits) const noexcept { return run_.peek() != nullptr && run_.peek()->hasFlags(bits); }
    void setFlags(uint16_t bits) { run_.current()->setFlags(bits); }
    void clearFlags(uint16_t bits) { run_.current()->clearFlags(bits); }
    bool hasWNetFlags(uint16_t bits) const noexcept {
        return run_.peek() != nullptr && run_.peek()->hasWNetFlags(bits);
    }
    uint16_t getWNetFlags() const noexcept { return run_.peek() != nullptr ? run_.peek()->getWNetFlags() : 0; }
    void setWNetFlags(uint16_t bits) { run_.current()->setWNetFlags(bits); }
    void clearWNetFlags(uint16_t bits) { run_.current()->clearWNetFlags(bits); }
    uint16_t getResourcePathLength() const noexcept {
        return run_.peek() != nullptr ? run_.peek()->getResourcePathLength() : 0;
    }
    const uint8_t* getResourcePathPtr() const noexcept {
        return run_.peek() != nullptr ? run_.peek()->getResourcePathPtr() : nullptr;
    }
    void setResourcePath(size_t length, const void* bytes) { run_.current()->setResourcePath(length, bytes); }
    uint16_t getUsernameLength() const noexcept {
        return run_.peek() != nullptr ? run_.peek()->getUsernameLength() : 0;
    }
    const uint8_t* getUsernamePtr() const noexcept {
        return run_.peek() != nullptr ? run_.peek()->getUsernamePtr() : nullptr;
    }
    void setUsername(size_t length, const void* bytes) { run_.current()->setUsername(length, bytes); }
    uint16_t getPasswordLength() const noexcept {
        return run_.peek() != nullptr ? run_.peek()->getPasswordLength() : 0;
    }
    const uint8_t* getPasswordPtr() const noexcept {
        return run_.peek() != nullptr ? run_.peek()->getPasswordPtr() : nullptr;
    }
    void setPassword(size_t length, const void* bytes) { run_.current()->setPassword(length, bytes); }

private:
    void _m_destructUNCAuthRequests() noexcept { run_._destructEntries(); }
    void _m_destruct() noexcept { run_._destruct(); }
};

}  // namespace _kiv::proto::msg::_struct::body
