#pragma once

#include <cstdint>
#include <memory>

#include "protocol/messages/struct/header/kivp_struct_message_header.h"
#include "protocol/messages/struct/header/kivp_struct_protocol_header.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg {

// The three header layers of one message: protocol header, message header and extension
// headers, with the command type of the innermost message, which never travels.
class KivpMessageHeader {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpMessageHeader";
    using StructMessageHeader = _struct::header::KivpStructMessageHeader;

    static KivpMessageHeader* createInstance(bool sessionLayer);

    virtual ~KivpMessageHeader();
    KivpMessageHeader(const KivpMessageHeader&) = delete;
    KivpMessageHeader& operator=(const KivpMessageHeader&) = delete;

    _struct::header::KivpStructProtocolHeader* getProtocolHeader() const noexcept { return protocol_.get(); }
    StructMessageHeader* getMessageHeader() const noexcept { return message_.get(); }

    void setProtocolVersion(uint8_t number, uint8_t revision) noexcept;
    uint8_t getProtocolVersion() const noexcept { return protocol_->getVersion(); }
    uint8_t getProtocolVersionNumber() const noexcept { return protocol_->getVersionNumber(); }
    uint8_t getProtocolVersionRevised() const noexcept { return protocol_->getVersionRevised(); }
    bool isSessionLayerMessage() const noexcept {
        return protocol_->hasFlags(_struct::header::KivpStructProtocolHeader::FLAGS_SESSION_LAYER_);
    }

    void setCommandType(uint8_t type) noexcept;
    uint8_t getCommandType() const noexcept { return message_->getCommandType(); }
    void setNonEncodedCommandType(uint8_t type) noexcept { nonEncodedCommandType_ = type; }
    uint8_t getNonEncodedCommandType() const noexcept { return nonEncodedCommandType_; }

    bool hasReset() const noexcept { return message_->hasReset(); }
    void setReset() noexcept { message_->setReset(); }
    void setReset(uint16_t reason) { message_->setReset(reason); }
    void clearReset() noexcept { message_->clearReset(); }
    uint16_t getResetReason() const noexcept { return message_->getResetReason(); }

    bool hasMessageBodyEncoding() const noexcept { return message_->hasBodyEncoding(); }
    bool hasMessageBodyEncodingFlags(uint8_t flags) const noexcept { return message_->hasBodyEncodingFlags(flags); }
    void addMessageBodyEncodingFlags(uint8_t flags) { message_->addBodyEncodingFlags(flags); }
    void clearMessageBodyEncodingFlags(uint8_t flags) { message_->clearBodyEncodingFlags(flags); }
    void setMessageBodyEncodingCommandType(uint8_t type) { message_->setBodyEncodingCommandType(type); }
    void setMessageBodyEncodingSequence(uint32_t sequence) { message_->setBodyEncodingSequence(sequence); }
    uint8_t getMessageBodyEncodingCommandType() const noexcept { return message_->getBodyEncodingCommandType(); }
    uint32_t getMessageBodyEncodingSequence() const noexcept { return message_->getBodyEncodingSequence(); }

    bool hasOperationIndicator() const noexcept { return message_->hasOperationIndicator(); }
    void setOperationIndicatorSequence(uint16_t sequence) { message_->setOperationIndicatorSequence(sequence); }
    uint16_t getOperationIndicatorSequence() const noexcept { return message_->getOperationIndicatorSequence(); }
    void clearOperationIndicator() noexcept { message_->clearOperationIndicator(); }

    bool hasMessageSequenceExtension() const noexcept { return message_->hasMessageSequenceExtension(); }
    void setMessageSequenceExtensionSequence(uint32_t sequence) {
        message_->setMessageSequenceExtensionSequence(sequence);
    }
    void setMessageSequenceExtensionAcknowledgment(uint32_t ack) {
        message_->setMessageSequenceExtensionAcknowledgment(ack);
    }
    uint32_t getMessageSequenceExtensionSequence() const noexcept {
        return message_->getMessageSequenceExtensionSequence();
    }
    uint32_t getMessageSequenceExtensionAcknowledgment() const noexcept {
        return message_->getMessageSequenceExtensionAcknowledgment();
    }
    void clearMessageSequenceExtension() noexcept { message_->clearMessageSequenceExtension(); }

    uint32_t getLength() const noexcept { return message_->getLength(); }

    bool isSignal() const noexcept;
    bool isNop() const noexcept { return _is(StructMessageHeader::CMD_TYPE_NOP_); }
    bool isWelcome() const noexcept { return _is(StructMessageHeader::CMD_TYPE_WELCOME_); }
    bool isHello() const noexcept { return _is(StructMessageHeader::CMD_TYPE_HELLO_); }
    bool isRequest() const noexcept { return _is(StructMessageHeader::CMD_TYPE_REQ_); }
    bool isResponse() const noexcept { return _is(StructMessageHeader::CMD_TYPE_RESP_); }
    bool isSingleFileRequest() const noexcept { return _is(StructMessageHeader::CMD_TYPE_FREQ_); }
    bool isMultipleFileRequest() const noexcept { return _is(StructMessageHeader::CMD_TYPE_FMREQ_); }
    bool isFileRequest() const noexcept { return isSingleFileRequest() || isMultipleFileRequest(); }
    bool isSingleFileSyncRequest() const noexcept { return _is(StructMessageHeader::CMD_TYPE_FSREQ_); }
    bool isMultipleFileSyncRequest() const noexcept { return _is(StructMessageHeader::CMD_TYPE_FSMREQ_); }
    bool isFileSyncRequest() const noexcept { return isSingleFileSyncRequest() || isMultipleFileSyncRequest(); }
    bool isSingleDataChunk() const noexcept { return _is(StructMessageHeader::CMD_TYPE_FDCHUNK_); }
    bool isMultipleDataChunk() const noexcept { return _is(StructMessageHeader::CMD_TYPE_FMDCHUNK_); }
    bool isDataChunk() const noexcept { return isSingleDataChunk() || isMultipleDataChunk(); }
    bool isSingleTextBlock() const noexcept { return _is(StructMessageHeader::CMD_TYPE_TXTBLOCK_); }
    bool isMultipleTextBlock() const noexcept { return _is(StructMessageHeader::CMD_TYPE_MTXTBLOCK_); }
    bool isTextBlock() const noexcept { return isSingleTextBlock() || isMultipleTextBlock(); }
    bool isSingleFileResponse() const noexcept { return _is(StructMessageHeader::CMD_TYPE_FRESP_); }
    bool isMultipleFileResponse() const noexcept { return _is(StructMessageHeader::CMD_TYPE_FMRESP_); }
    bool isFileResponse() const noexcept { return isSingleFileResponse() || isMultipleFileResponse(); }
    bool isSingleFileSyncResponse() const noexcept { return _is(StructMessageHeader::CMD_TYPE_FSRESP_); }
    bool isMultipleFileSyncResponse() const noexcept { return _is(StructMessageHeader::CMD_TYPE_FSMRESP_); }
    bool isFileSyncResponse() const noexcept { return isSingleFileSyncResponse() || isMultipleFileSyncResponse(); }
    bool isCompressed() const noexcept { return _is(StructMessageHeader::CMD_TYPE_COMPRESSED_); }
    bool isSecure() const noexcept { return _is(StructMessageHeader::CMD_TYPE_SECURE_); }
    bool isDataChunkAsNonEncoded() const noexcept;

    uint32_t _length() const noexcept { return protocol_->_length() + message_->_length(); }
    // Bytes of this header written or read so far.
    uint32_t _get_netio_performed() const noexcept {
        return protocol_->_get_netio_performed() + message_->_get_netio_performed();
    }
    void _fix2send() { message_->_fix2send(); }
    uint32_t _fix_length2send(uint32_t total);
    void _validate4recv() const noexcept {}

    void s_send(filter::KivpMessageIOFilter* filter);
    void s_recv(filter::KivpMessageIOFilter* filter, bool* endOfStream);

private:
    KivpMessageHeader();
    bool _is(uint8_t type) const noexcept { return message_->getCommandByte() == (0x80 | type); }

    std::unique_ptr<_struct::header::KivpStructProtocolHeader> protocol_;
    std::unique_ptr<StructMessageHeader> message_;
    uint8_t nonEncodedCommandType_ = 0;
};

}  // namespace _kiv::proto::msg
