#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::header {

// The 8-byte message header (command word, next-header word) and the extension headers it
// owns.
class KivpStructMessageHeader {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::header::KivpStructMessageHeader";

    static constexpr uint32_t CMD_MASK_ = 0xFF000000U;
    static constexpr uint32_t CMD_MSB_MASK_ = 0x80000000U;
    static constexpr uint32_t CMD_FLAGS_MASK_ = 0x7F000000U;
    static constexpr uint32_t CMD_TYPE_MASK_ = 0x7F000000U;
    static constexpr uint8_t CMD_FLAGS_RST_ = 0x01;
    static constexpr uint32_t CMD_FLAGS_RST_32_ = 0x01000000U;
    static constexpr uint32_t LEN_MASK_ = 0x0000FFFFU;
    static constexpr uint32_t NMH_MASK_ = 0x000000FFU;
    static constexpr uint32_t LENGTH_ = 8;
    // A total this large or larger cannot be carried, even with a jumbo header.
    static constexpr uint32_t LENGTH_OVER_MAX_ = 0xFFFFFFFBU;

    static constexpr uint8_t CMD_TYPE_WELCOME_ = 0x01;
    static constexpr uint8_t CMD_TYPE_HELLO_ = 0x02;
    static constexpr uint8_t CMD_TYPE_REQ_ = 0x03;
    static constexpr uint8_t CMD_TYPE_RESP_ = 0x21;
    static constexpr uint8_t CMD_TYPE_FREQ_ = 0x41;
    static constexpr uint8_t CMD_TYPE_FMREQ_ = 0x42;
    static constexpr uint8_t CMD_TYPE_FSREQ_ = 0x43;
    static constexpr uint8_t CMD_TYPE_FSMREQ_ = 0x44;
    static constexpr uint8_t CMD_TYPE_FDCHUNK_ = 0x51;
    static constexpr uint8_t CMD_TYPE_FMDCHUNK_ = 0x52;
    static constexpr uint8_t CMD_TYPE_TXTBLOCK_ = 0x53;
    static constexpr uint8_t CMD_TYPE_MTXTBLOCK_ = 0x54;
    static constexpr uint8_t CMD_TYPE_FRESP_ = 0x61;
    static constexpr uint8_t CMD_TYPE_FMRESP_ = 0x62;
    static constexpr uint8_t CMD_TYPE_FSRESP_ = 0x63;
    static constexpr uint8_t CMD_TYPE_FSMRESP_ = 0x64;
    static constexpr uint8_t CMD_TYPE_NOP_ = 0x71;
    static constexpr uint8_t CMD_TYPE_COMPRESSED_ = 0x7E;
    static constexpr uint8_t CMD_TYPE_SECURE_ = 0x7F;

    KivpStructMessageHeader();
    virtual ~KivpStructMessageHeader();
    KivpStructMessageHeader(const KivpStructMessageHeader&) = delete;
    KivpStructMessageHeader& operator=(const KivpStructMessageHeader&) = delete;

    uint8_t getCommandByte() const noexcept { return static_cast<uint8_t>(cmd_ >> 24); }
    void setCommandType(uint8_t type) noexcept;
    uint8_t getCommandType() const noexcept;
    uint8_t getCommandFlags() const noexcept;

    bool hasReset() const noexcept;
    void setReset() noexcept;
    void setReset(uint16_t reason);
    void clearReset() noexcept;
    uint16_t getResetReason() const noexcept;

    bool hasBodyEncoding() const noexcept { return bodyEncoding_ != nullptr; }
    bool hasBodyEncodingFlags(uint8_t flags) const noexcept;
    void addBodyEncodingFlags(uint8_t flags);
    void clearBodyEncodingFlags(uint8_t flags);
    void setBodyEncodingCommandType(uint8_t type);
    void setBodyEncodingSequence(uint32_t sequence);
    uint8_t getBodyEncodingCommandType() const noexcept;
    uint32_t getBodyEncodingSequence() const noexcept;
    void clearBodyEncoding() noexcept { bodyEncoding_.reset(); }

    // Takes ownership of the given header.
    void setSession(KivpStructSessionExtensionHeader* session) noexcept { session_.reset(session); }
    KivpStructSessionExtensionHeader* getSession() const noexcept { return session_.get(); }

    bool hasOperationIndicator() const noexcept { return operationIndicator_ != nullptr; }
    void setOperationIndicatorSequence(uint16_t sequence);
    uint16_t getOperationIndicatorSequence() const noexcept;
    void clearOperationIndicator() noexcept { operationIndicator_.reset(); }

    bool hasMessageSequenceExtension() const noexcept { return messageSequence_ != nullptr; }
    void setMessageSequenceExtensionSequence(uint32_t sequence);
    void setMessageSequenceExtensionAcknowledgment(uint32_t ack);
    uint32_t getMessageSequenceExtensionSequence() const noexcept;
    uint32_t getMessageSequenceExtensionAcknowledgment() const noexcept;
    void clearMessageSequenceExtension() noexcept { messageSequence_.reset(); }

    KivpStructJumboFrameExtensionHeader* getJumboFrame() const noexcept { return jumbo_.get(); }
    KivpStructResetExtensionHeader* getResetHeader() const noexcept { return reset_.get(); }

    uint32_t getLength() const noexcept;
    void _set_length(uint16_t low) noexcept { cmd_ = (cmd_ & ~LEN_MASK_) | low; }

    void setNextMessageHeader(uint8_t id) noexcept { nmh_ = (nmh_ & ~NMH_MASK_) | id; }
    uint8_t getNextMessageHeader() const noexcept { return static_cast<uint8_t>(nmh_ & NMH_MASK_); }

    void _fix2send() { _prepare_ext_chain(); }
    void _prepare_ext_chain();
    // Applies the length rule and returns the length actually carried.
    uint32_t _fix_length2send(uint32_t total);
    uint32_t _length() const noexcept;
    // Bytes written or read so far, extension headers included.
    uint32_t _get_netio_performed() const noexcept { return netio_; }

    // The extension header of the id (null at id 0, which sets *end).
    KivpStructExtensionHeader* _get_ext(uint8_t id, bool* end, KivpStructJumboFrameExtensionHeader** jumbo,
                                        KivpStructSessionExtensionHeader** session,
                                        KivpStructResetExtensionHeader** reset,
                                        KivpStructBodyEncodingExtensionHeader** bodyEncoding,
                                        KivpStructOperationIndicatorExtensionHeader** operationIndicator,
                                        KivpStructMessageSequenceExtensionHeader** messageSequence) const;
    void _query(KivpStructMessageHeader* other) const;

    void s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);

private:
    template <class T>
    T* _ensure(std::unique_ptr<T>& slot);

    uint32_t cmd_ = 0;
    uint32_t nmh_ = 0;
    std::unique_ptr<KivpStructJumboFrameExtensionHeader> jumbo_;
    std::unique_ptr<KivpStructSessionExtensionHeader> session_;
    std::unique_ptr<KivpStructResetExtensionHeader> reset_;
    std::unique_ptr<KivpStructBodyEncodingExtensionHeader> bodyEncoding_;
    std::unique_ptr<KivpStructOperationIndicatorExtensionHeader> operationIndicator_;
    std::unique_ptr<KivpStructMessageSequenceExtensionHeader> messageSequence_;
    uint32_t netio_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::header
