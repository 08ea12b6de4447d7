#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/kivp_message.h"
#include "protocol/messages/struct/body/kivp_struct_file_response.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg {

// Kind base of the answers to file requests.
class KivpFileResponseMessage : public KivpMessage {
public:
    explicit KivpFileResponseMessage(KivpMessageHeader* header) : KivpMessage(header) {}
    ~KivpFileResponseMessage() override;

    uint32_t _length() override = 0;
    virtual uint32_t getNumberOfFileResponses() = 0;
    virtual uint32_t _fix2send() = 0;
    virtual void _validate4recv() = 0;
    virtual void s_send(filter::KivpMessageIOFilter* filter) = 0;
    virtual void s_recv(filter::KivpMessageIOFilter* filter) = 0;
};

// The answer for one file: take, resume at a position, confirm, skip, refuse, progress, finish.
class KivpSingleFileResponseMessage : public KivpFileResponseMessage,
                                      public _struct::body::KivpStructFileResponseOptionalBodies {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpSingleFileResponseMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_FRESP_;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 9;

    // Around a received header, which the message then owns.
    static KivpSingleFileResponseMessage* createInstance(KivpMessageHeader* header);
    static KivpSingleFileResponseMessage* createInstance(uint32_t fileSequence);

    ~KivpSingleFileResponseMessage() override;

    uint32_t getNumberOfFileResponses() override { return 1; }
    uint32_t getFileSequence() const noexcept { return fileSequence_; }

    bool hasFlags(uint8_t bits) const noexcept { return response_.hasFlags(bits); }
    void setFlags(uint8_t bits) noexcept { response_.setFlags(bits); }
    void clearFlags(uint8_t bits) noexcept { response_.clearFlags(bits); }
    void setAcknowledgementSequence(uint64_t sequence) noexcept { response_.setAcknowledgementSequence(sequence); }
    void clearAcknowledgementSequence() noexcept { response_.clearAcknowledgementSequence(); }
    uint64_t getAcknowledgementSequence() const noexcept { return response_.getAcknowledgementSequence(); }

    uint32_t _fix2send() override;
    void _prepare_ext_chain();
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() override {}
    uint32_t _length() override;
    void s_send(filter::KivpMessageIOFilter* filter) override;
    void _get_ext(uint8_t id, bool* end, _struct::body::KivpStructExtensionBody** body) const;
    void s_recv(filter::KivpMessageIOFilter* filter) override;
    void _set_next_message_header(uint8_t id) noexcept { firstBodyId_ = id; }
    void _set_flags(uint8_t flags) noexcept { messageFlags_ = flags; }
    void _set_file_seq(uint32_t sequence) noexcept { fileSequence_ = sequence; }

private:
    KivpSingleFileResponseMessage(KivpMessageHeader* header, uint32_t fileSequence);

    uint8_t firstBodyId_ = 0;
    uint8_t messageFlags_ = 0;
    uint32_t fileSequence_ = 0;
    _struct::body::KivpStructFileResponse response_;
    uint32_t netio_ = 0;
    uint32_t lengthCache_ = 0;
};

}  // namespace _kiv::proto::msg
