/*
 * Keeps two version bytes next to a flags byte that says which of them counts. A setter stores the
 * value and raises its flag, and a clear call undoes both, so the pair stays consistent on the
 * sending side.
 */
#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 19 of the hello, the request and the response: up to two protocol version bytes
// (version number in bits 7..3, revision in bits 2..0) that stand for the header's.
class KivpStructProtocolVersionExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructProtocolVersionExtensionBody";
    static constexpr uint8_t ID_ = 19;
    static constexpr uint8_t FLAGS_FIRST_ = 0x80;
    static constexpr uint8_t FLAGS_SECOND_ = 0x40;
    // Four bytes of head plus flags, reserved byte and both versions; absent versions still take
    // their place.
    static constexpr uint16_t MEAN_LEN_ = 8;

    KivpStructProtocolVersionExtensionBody() noexcept = default;
    ~KivpStructProtocolVersionExtensionBody() override;

    bool hasFirst() const noexcept { return (versionFlags_ & FLAGS_FIRST_) != 0; }
    // For example, 0x0B means version 1, revision 3. With both versions set the flags are 0xC0,
    // and clearFirst() leaves 0x40.
    void setFirst(uint8_t version) noexcept {
        first_ = version;
        versionFlags_ |= FLAGS_FIRST_;
    }
    // Ask hasFirst() before using this: receiving stores the byte whatever the flags say.
    uint8_t getFirst() const noexcept { return first_; }
    void clearFirst() noexcept {
        first_ = 0;
        versionFlags_ &= static_cast<uint8_t>(~FLAGS_FIRST_);
    }
    bool hasSecond() const noexcept { return (versionFlags_ & FLAGS_SECOND_) != 0; }
    void setSecond(uint8_t version) noexcept {
        second_ = version;
        versionFlags_ |= FLAGS_SECOND_;
    }
    uint8_t getSecond() const noexcept { return second_; }
    void clearSecond() noexcept {
        second_ = 0;
        versionFlags_ &= static_cast<uint8_t>(~FLAGS_SECOND_);
    }

    uint16_t _length() override { return MEAN_LEN_; }
    void _fix2send() override;
    // Nothing is left to validate here, because s_recv() checks the length itself.
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    uint8_t versionFlags_ = 0;
    uint8_t first_ = 0;
    uint8_t second_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
