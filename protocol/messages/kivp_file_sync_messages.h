#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/kivp_message.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {
class KivpStructFileSyncRequestExtensionBody;
class KivpStructFileSyncResponseExtensionBundle;
}  // namespace _kiv::proto::msg::_struct::body

namespace _kiv::proto::msg {

// Kind base of the file sync requests: questions of the deletion dialogue and the notifications
// of deletion results.
class KivpFileSyncRequestMessage : public KivpMessage {
public:
    explicit KivpFileSyncRequestMessage(KivpMessageHeader* header) : KivpMessage(header) {}
    ~KivpFileSyncRequestMessage() override;

    uint32_t _length() override = 0;
    virtual uint32_t getNumberOfFileRequests() = 0;
    virtual uint32_t _fix2send() = 0;
    virtual void _validate4recv() = 0;
    virtual void s_send(filter::KivpMessageIOFilter* filter) = 0;
    virtual void s_recv(filter::KivpMessageIOFilter* filter) = 0;
};

// Kind base of the answers of the deletion dialogue.
class KivpFileSyncResponseMessage : public KivpMessage {
public:
    explicit KivpFileSyncResponseMessage(KivpMessageHeader* header) : KivpMessage(header) {}
    ~KivpFileSyncResponseMessage() override;

    uint32_t _length() override = 0;
    virtual uint32_t getNumberOfFileResponses() = 0;
    virtual uint32_t _fix2send() = 0;
    virtual void _validate4recv() = 0;
    virtual void s_send(filter::KivpMessageIOFilter* filter) = 0;
    virtual void s_recv(filter::KivpMessageIOFilter* filter) = 0;
};

// A file sync request about one destination entry, as a peer may send it.
class KivpSingleFileSyncRequestMessage : public KivpFileSyncRequestMessage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpSingleFileSyncRequestMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_FSREQ_;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 8;

    // Around a header, which the message then owns.
    static KivpSingleFileSyncRequestMessage* createInstance(KivpMessageHeader* header);
    static KivpSingleFileSyncRequestMessage* createInstance(KivpMessageHeader* header, uint32_t fileSequence);

    ~KivpSingleFileSyncRequestMessage() override;

    uint32_t getNumberOfFileRequests() override { return 1; }
    uint32_t getFileSequence() const noexcept { return fileSequence_; }

    bool isType(uint8_t type) const noexcept;
    void setType(uint8_t type);
    void clearType();
    bool hasFlags(uint8_t bits) const noexcept;
    void setFlags(uint8_t bits);
    void clearFlags(uint8_t bits);
    void setPath(char separator, uint16_t length, const void* bytes);
    char getPathSeparator() const noexcept;
    uint16_t getPathLength() const noexcept;
    const uint8_t* getPathPtr() const noexcept;

    uint32_t _fix2send() override;
    void _prepare_ext_chain();
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() override {}
    uint32_t _length() override;
    void s_send(filter::KivpMessageIOFilter* filter) override;
    void _get_ext(uint8_t id, bool* end, _struct::body::KivpStructFileSyncRequestExtensionBody** body) const;
    void s_recv(filter::KivpMessageIOFilter* filter) override;
    void _set_next_message_header(uint8_t id) noexcept { firstBodyId_ = id; }
    void _set_flags(uint8_t flags) noexcept { messageFlags_ = flags; }
    void _set_file_seq(uint32_t sequence) noexcept { fileSequence_ = sequence; }

private:
    KivpSingleFileSyncRequestMessage(KivpMessageHeader* header, uint32_t fileSequence);
    _struct::body::KivpStructFileSyncRequestExtensionBody* _body();

    uint8_t firstBodyId_ = 0;
    uint8_t messageFlags_ = 0;
    uint32_t fileSequence_ = 0;
    std::unique_ptr<_struct::body::KivpStructFileSyncRequestExtensionBody> request_;
    uint32_t lengthCache_ = 0;
};

// Answers about several destination entries, one entry each; the form the system sends.
class KivpMultipleFileSyncResponseMessage : public KivpFileSyncResponseMessage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpMultipleFileSyncResponseMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_FSMRESP_;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 8;

    static KivpMultipleFileSyncResponseMessage* createInstance();
    // Around a received header, which the message then owns.
    static KivpMultipleFileSyncResponseMessage* createInstance(KivpMessageHeader* header);

    ~KivpMultipleFileSyncResponseMessage() override;

    uint32_t getNumberOfFileResponses() override { return static_cast<uint32_t>(entries_.size()); }

    void setFileSequence(uint32_t sequence);
    void setError(uint16_t reason);
    uint32_t getFileSequence() const noexcept;
    bool hasError() const noexcept;
    uint16_t getErrorReason() const noexcept;
    void clearError() noexcept;
    // Appends the entry being built.
    void fixFileResponse();

    void resetIterator() noexcept;
    bool hasNext() const noexcept { return cursor_ < entries_.size(); }
    void next();

    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    uint32_t _length() override;
    uint32_t _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    void s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    explicit KivpMultipleFileSyncResponseMessage(KivpMessageHeader* header);
    _struct::body::KivpStructFileSyncResponseExtensionBundle* _current();

    uint8_t firstBodyId_ = 0;
    std::vector<std::unique_ptr<_struct::body::KivpStructFileSyncResponseExtensionBundle>> entries_;
    std::unique_ptr<_struct::body::KivpStructFileSyncResponseExtensionBundle> building_;
    _struct::body::KivpStructFileSyncResponseExtensionBundle* current_ = nullptr;
    size_t cursor_ = 0;
    uint32_t netio_ = 0;
    uint32_t lengthCache_ = 0;
};

}  // namespace _kiv::proto::msg
