#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/struct/body/kivp_struct_file_sync_extension_bundles.h"
#include "protocol/messages/struct/header/kivp_struct_message_header.h"

namespace _kiv::proto::msg {

// Command type 0x44: questions about several destination entries, one file sync request
// bundle each, behind an 8-byte payload head whose first byte is 68 when entries follow.
class KivpMultipleFileSyncRequestMessage : public KivpFileSyncRequestMessage {
    using Bundle = _struct::body::KivpStructFileSyncRequestExtensionBundle;

public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpMultipleFileSyncRequestMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_FSMREQ_;
    static constexpr uint8_t ENTRY_ID_ = _struct::body::KivpStructFileIndicatorExtensionBody::ID_;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 8;

    static KivpMultipleFileSyncRequestMessage* createInstance();
    // Around a received header, which the message then owns.
    static KivpMultipleFileSyncRequestMessage* createInstance(KivpMessageHeader* header);

    ~KivpMultipleFileSyncRequestMessage() override;

    void setFileSequence(uint32_t sequence) { _current()->setSequence(sequence); }
    uint32_t getFileSequence() const noexcept { return current_ ? current_->getSequence() : 0; }
    bool isType(uint8_t type) const noexcept { return current_ && current_->isType(type); }
    void setType(uint8_t type);
    void clearType();
    bool hasFlags(uint8_t bits) const noexcept { return current_ && current_->hasFlags(bits); }
    void setFlags(uint8_t bits);
    void clearFlags(uint8_t bits);
    void setPath(char separator, uint16_t length, const void* path);
    char getPathSeparator() const noexcept { return current_ ? current_->getPathSeparator() : 0; }
    uint16_t getPathLength() const noexcept { return current_ ? current_->getPathLength() : 0; }
    const uint8_t* getPathPtr() const noexcept { return current_ ? current_->getPathPtr() : nullptr; }
    bool hasFileAbort() const noexcept { return current_ && current_->hasAbort(); }
    void setFileAbortReason(uint16_t reason) { _current()->setAbortReason(reason); }
    uint16_t getFileAbortReason() const noexcept { return current_ ? current_->getAbortReason() : 0; }
    void clearFileAbort() noexcept {
        if (current_) {
            current_->clearAbort();
        }
    }

    // Appends the entry being built.
    void fixFileSyncRequest();
    uint32_t getNumberOfFileRequests() override { return static_cast<uint32_t>(entries_.size()); }
    void resetIterator() noexcept { cursor_ = 0; }
    bool hasNext() const noexcept { return cursor_ < entries_.size(); }
    void next();

    uint32_t _fix2send() override;
    uint32_t _length() override;
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    void s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    explicit KivpMultipleFileSyncRequestMessage(KivpMessageHeader* header);
    Bundle* _current();

    uint8_t firstBodyId_ = 0;
    std::vector<std::unique_ptr<Bundle>> entries_;
    std::unique_ptr<Bundle> building_;
    Bundle* current_ = nullptr;
    size_t cursor_ = 0;
    uint32_t netio_ = 0;
    uint32_t lengthCache_ = 0;
};

}  // namespace _kiv::proto::msg
