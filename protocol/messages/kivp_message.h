#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "protocol/messages/kivp_message_header.h"

namespace _kiv::proto::msg::_struct::body {
class KivpStructAbortExtensionBody;
}

namespace _kiv::proto::msg {

// Root of every message: owns the message's headers and its optional abort body, and
// carries a reference count that lets several threads hold one message.
class KivpMessage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpMessage";

    // Takes ownership of the header.
    explicit KivpMessage(KivpMessageHeader* header);
    virtual ~KivpMessage();
    KivpMessage(const KivpMessage&) = delete;
    KivpMessage& operator=(const KivpMessage&) = delete;

    virtual uint32_t _length() = 0;

    KivpMessageHeader* getHeader() const noexcept { return header_.get(); }

    bool isSessionLayerMessage() const noexcept { return header_->isSessionLayerMessage(); }
    void setProtocolVersion(uint8_t version) noexcept;
    uint8_t getProtocolVersion() const noexcept { return header_->getProtocolVersion(); }
    uint16_t getOperationSequence() const noexcept { return header_->getOperationIndicatorSequence(); }
    void setOperationSequence(uint16_t sequence) { header_->setOperationIndicatorSequence(sequence); }
    bool hasMessageSequence() const noexcept { return header_->hasMessageSequenceExtension(); }
    void setMessageSequence(uint32_t sequence) { header_->setMessageSequenceExtensionSequence(sequence); }
    uint32_t getMessageSequence() const noexcept { return header_->getMessageSequenceExtensionSequence(); }
    void setMessageAcknowledgment(uint32_t ack) { header_->setMessageSequenceExtensionAcknowledgment(ack); }
    uint32_t getMessageAcknowledgment() const noexcept { return header_->getMessageSequenceExtensionAcknowledgment(); }
    uint8_t getCommandType() const noexcept { return header_->getCommandType(); }

    bool isNop() const noexcept { return header_->isNop(); }
    bool isSignal() const noexcept { return header_->isSignal(); }
    bool isWelcome() const noexcept { return header_->isWelcome(); }
    bool isHello() const noexcept { return header_->isHello(); }
    bool isRequest() const noexcept { return header_->isRequest(); }
    bool isResponse() const noexcept { return header_->isResponse(); }
    bool isFileRequest() const noexcept { return header_->isFileRequest(); }
    bool isSingleFileRequest() const noexcept { return header_->isSingleFileRequest(); }
    bool isMultipleFileRequest() const noexcept { return header_->isMultipleFileRequest(); }
    bool isFileSyncRequest() const noexcept { return header_->isFileSyncRequest(); }
    bool isSingleFileSyncRequest() const noexcept { return header_->isSingleFileSyncRequest(); }
    bool isMultipleFileSyncRequest() const noexcept { return header_->isMultipleFileSyncRequest(); }
    bool isDataChunk() const noexcept { return header_->isDataChunk(); }
    bool isSingleDataChunk() const noexcept { return header_->isSingleDataChunk(); }
    bool isMultipleDataChunk() const noexcept { return header_->isMultipleDataChunk(); }
    bool isFileResponse() const noexcept { return header_->isFileResponse(); }
    bool isSingleFileResponse() const noexcept { return header_->isSingleFileResponse(); }
    bool isMultipleFileResponse() const noexcept { return header_->isMultipleFileResponse(); }
    bool isFileSyncResponse() const noexcept { return header_->isFileSyncResponse(); }
    bool isSingleFileSyncResponse() const noexcept { return header_->isSingleFileSyncResponse(); }
    bool isMultipleFileSyncResponse() const noexcept { return header_->isMultipleFileSyncResponse(); }
    bool isTextBlock() const noexcept { return header_->isTextBlock(); }
    bool isSingleTextBlock() const noexcept { return header_->isSingleTextBlock(); }
    bool isMultipleTextBlock() const noexcept { return header_->isMultipleTextBlock(); }
    bool isCompressed() const noexcept { return header_->isCompressed(); }
    bool isSecure() const noexcept { return header_->isSecure(); }
    bool isDataChunkAsNonEncoded() const noexcept { return header_->isDataChunkAsNonEncoded(); }

    bool hasAbort() const noexcept { return abort_ != nullptr; }
    void setAbort(uint16_t reason);
    void clearAbort() noexcept;
    uint16_t getAbortReason() const noexcept;

    void retain();
    // True when this was the last reference; the caller then deletes the message.
    bool release();

    void setAfterSignal(bool afterSignal) noexcept { afterSignal_ = afterSignal; }
    bool isAfterSignal() const noexcept { return afterSignal_; }

protected:
    _struct::body::KivpStructAbortExtensionBody* _get_abort() const noexcept { return abort_.get(); }
    // Replaces the abort body by a new empty one, to be read from the wire.
    _struct::body::KivpStructAbortExtensionBody* _renew_abort(const char* clazz);

    std::unique_ptr<KivpMessageHeader> header_;

private:
    std::unique_ptr<_struct::body::KivpStructAbortExtensionBody> abort_;
    std::atomic<int32_t> references_ {1};
    bool afterSignal_ = false;
};

}  // namespace _kiv::proto::msg
