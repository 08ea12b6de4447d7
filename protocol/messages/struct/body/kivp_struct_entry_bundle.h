#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Base of a bundle that holds one entry of a multiple message: bodies of several ids in a
// fixed order. Its next-body byte names what follows the entry; once _fix2send() has chained
// the bodies, a new next id goes on to the last of them too.
class KivpStructEntryBundle : public KivpStructExtensionBodyChainElement {
public:
    ~KivpStructEntryBundle() override = default;
    KivpStructEntryBundle(const KivpStructEntryBundle&) = delete;
    KivpStructEntryBundle& operator=(const KivpStructEntryBundle&) = delete;

    void setNextMessageBody(uint8_t id) override {
        next_ = KivpStructExtensionBody::_next_body_byte(clazz_, __LINE__, next_, id);
        if (last_ != nullptr) {
            last_->setNextMessageBody(id);
        }
    }
    uint8_t getNextMessageBody() const noexcept override { return next_ & KivpStructExtensionBody::NEXT_ID_MASK_; }
    bool isMustUnderstand() const noexcept override { return (next_ & KivpStructExtensionBody::MUST_UNDERSTAND_) != 0; }
    void setMustUnderstand() noexcept override { next_ |= KivpStructExtensionBody::MUST_UNDERSTAND_; }
    void clearMustUnderstand() noexcept override { next_ &= KivpStructExtensionBody::NEXT_ID_MASK_; }

protected:
    explicit KivpStructEntryBundle(const char* clazz) noexcept : clazz_(clazz) {}

    const char* clazz_;
    uint8_t next_ = 0;
    // The body that ends the entry on the wire, once _fix2send() chained them.
    KivpStructExtensionBody* last_ = nullptr;
};

}  // namespace _kiv::proto::msg::_struct::body
