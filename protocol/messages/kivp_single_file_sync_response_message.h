#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/struct/body/kivp_struct_error_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_sync_response_extension_body.h"
#include "protocol/messages/struct/header/kivp_struct_message_header.h"

namespace _kiv::proto::msg {

// Command type 0x63: the answer about one destination entry: first-body id, flags, two zero
// bytes, the file sequence, then the file sync response body (74) and the error body (127),
// each when present. Peers may send it; the system answers in the multiple form.
class KivpSingleFileSyncResponseMessage : public KivpFileSyncResponseMessage {
    using Response = _struct::body::KivpStructFileSyncResponseExtensionBody;
    using Error = _struct::body::KivpStructErrorExtensionBody;

public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpSingleFileSyncResponseMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_FSRESP_;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 8;
    static constexpr uint8_t RESPONSE_ID_ = 74;
    static constexpr uint8_t ERROR_ID_ = 127;

    // Around a received header, which the message then owns; file sequence 0 until read.
    static KivpSingleFileSyncResponseMessage* createInstance(KivpMessageHeader* header);
    static KivpSingleFileSyncResponseMessage* createInstance(KivpMessageHeader* header, uint32_t fileSequence);

    ~KivpSingleFileSyncResponseMessage() override;

    uint32_t getNumberOfFileResponses() override { return 1; }
    uint32_t getFileSequence() const noexcept { return fileSequence_; }
    bool hasError() const noexcept { return error_ != nullptr; }
    void setError(uint16_t reason);
    uint16_t getErrorReason() const noexcept { return error_ ? error_->getReason() : 0; }
    void clearError() noexcept { error_.reset(); }
    // A received file sync response body is kept and sent again as it came.
    bool _has_response() const noexcept { return response_ != nullptr; }

    uint32_t _fix2send() override;
    void _prepare_ext_chain();
    uint32_t _length() override;
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    void s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    KivpSingleFileSyncResponseMessage(KivpMessageHeader* header, uint32_t fileSequence);
    _struct::body::KivpStructExtensionBody* _body(uint8_t id) const noexcept;

    uint8_t firstBodyId_ = 0;
    uint8_t messageFlags_ = 0;
    uint32_t fileSequence_ = 0;
    std::unique_ptr<Response> response_;
    std::unique_ptr<Error> error_;
    uint32_t netio_ = 0;
    uint32_t lengthCache_ = 0;
};

}  // namespace _kiv::proto::msg
