#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_arena.h"
#include "protocol/messages/struct/body/kivp_struct_error_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_resume_spec_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_stat_extension_body.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// The fixed part of one answer to a file request: response flags and the acknowledgement
// sequence (15 bytes on the wire).
class KivpStructFileResponse {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileResponse";
    static constexpr uint8_t FLAGS_ACK_ = 0x01;
    static constexpr uint8_t FLAGS_NEG_ = 0x02;
    static constexpr uint8_t FLAGS_FIN_ = 0x80;
    static constexpr uint16_t LENGTH_ = 15;
    // The acknowledgement of a finished file that is not written from data chunks.
    static constexpr uint64_t ACK_SEQ_NOT_WRITTEN_ = ~0ULL;

    KivpStructFileResponse() noexcept = default;
    virtual ~KivpStructFileResponse();

    bool hasFlags(uint8_t bits) const noexcept { return (flags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { flags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { flags_ &= static_cast<uint8_t>(~bits); }
    uint8_t getFlags() const noexcept { return flags_; }
    void setAcknowledgementSequence(uint64_t sequence) noexcept { ackSeq_ = sequence; }
    void clearAcknowledgementSequence() noexcept { ackSeq_ = 0; }
    uint64_t getAcknowledgementSequence() const noexcept { return ackSeq_; }
    void _set_flags(uint8_t flags) noexcept { flags_ = flags; }
    void _set_ack_seq(uint64_t sequence) noexcept { ackSeq_ = sequence; }

    uint16_t _length() const noexcept { return LENGTH_; }
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}
    size_t s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);
    uint16_t _get_netio_performed() const noexcept { return netio_; }

private:
    uint8_t flags_ = 0;
    uint64_t ackSeq_ = 0;
    uint16_t netio_ = 0;
};

// Body 69: a file response inside an entry of a multiple file response.
class KivpStructFileResponseExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileResponseExtensionBody";
    static constexpr uint8_t ID_ = 69;
    static constexpr uint16_t MEAN_LEN_ = HEAD_LENGTH_ + 1 + KivpStructFileResponse::LENGTH_;

    KivpStructFileResponseExtensionBody() noexcept = default;
    ~KivpStructFileResponseExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return response_.hasFlags(bits); }
    void setFlags(uint8_t bits) noexcept { response_.setFlags(bits); }
    void clearFlags(uint8_t bits) noexcept { response_.clearFlags(bits); }
    void setAcknowledgementSequence(uint64_t sequence) noexcept { response_.setAcknowledgementSequence(sequence); }
    void clearAcknowledgementSequence() noexcept { response_.clearAcknowledgementSequence(); }
    uint64_t getAcknowledgementSequence() const noexcept { return response_.getAcknowledgementSequence(); }
    KivpStructFileResponse& getFileResponse() noexcept { return response_; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    KivpStructFileResponse response_;
};

// The optional bodies an answer may carry (error, resume spec, file stat), each created on first
// use by its setter (in arena when one is given); shared by the single file response and the
// entries of the multiple one.
class KivpStructFileResponseOptionalBodies {
public:
    explicit KivpStructFileResponseOptionalBodies(const char* ownerClazz, KivpStructArena* arena = nullptr) noexcept
        : arena_(arena), ownerClazz_(ownerClazz) {}
    KivpStructFileResponseOptionalBodies(const KivpStructFileResponseOptionalBodies&) = delete;
    KivpStructFileResponseOptionalBodies& operator=(const KivpStructFileResponseOptionalBodies&) = delete;

    bool hasError() const noexcept { return error_ != nullptr; }
    void setError(uint16_t reason);
    void clearError() noexcept { error_.reset(); }
    uint16_t getErrorReason() const noexcept { return error_ ? error_->getReason() : 0; }

    bool hasResumeSpec() const noexcept { return resumeSpec_ != nullptr; }
    void setResumeSpec(uint64_t position);
    void clearResumeSpec() noexcept { resumeSpec_.reset(); }
    uint64_t getResumeSpecPosition() const noexcept { return resumeSpec_ ? resumeSpec_->getPosition() : 0; }

    bool hasFileStat() const noexcept { return fileStat_ != nullptr; }
    void clearFileStat() noexcept { fileStat_.reset(); }
    bool hasFileStatFlags(uint8_t bits) const noexcept { return fileStat_ && fileStat_->hasFlags(bits); }
    void setFileStatFlags(uint8_t bits) { _stat()->setFlags(bits); }
    void clearFileStatFlags(uint8_t bits) { _stat()->clearFlags(bits); }
    void setFileStatSpecifier(char separator, uint16_t length, const uint8_t* bytes) {
        _stat()->setSpecifier(separator, length, bytes);
    }
    char getFileStatSpecifierSeparator() const noexcept { return fileStat_ ? fileStat_->getSpecifierSeparator() : 0; }
    uint16_t getFileStatSpecifierLength() const noexcept { return fileStat_ ? fileStat_->getSpecifierLength() : 0; }
    const uint8_t* getFileStatSpecifierPtr() const noexcept {
        return fileStat_ ? fileStat_->getSpecifierPtr() : nullptr;
    }
    void setFileStatDestination(char separator, uint16_t length, const uint8_t* bytes) {
        _stat()->setDestination(separator, length, bytes);
    }
    char getFileStatDestinationSeparator() const noexcept {
        return fileStat_ ? fileStat_->getDestinationSeparator() : 0;
    }
    uint16_t getFileStatDestinationLength() const noexcept { return fileStat_ ? fileStat_->getDestinationLength() : 0; }
    const uint8_t* getFileStatDestinationPtr() const noexcept {
        return fileStat_ ? fileStat_->getDestinationPtr() : nullptr;
    }
    void setFileStatFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes) {
        _stat()->setFileAttributes(type, length, bytes);
    }
    uint8_t getFileStatFileAttributesType() const noexcept {
        return fileStat_ ? fileStat_->getFileAttributesType() : 0;
    }
    uint16_t getFileStatFileAttributesLength() const noexcept {
        return fileStat_ ? fileStat_->getFileAttributesLength() : 0;
    }
    const uint8_t* getFileStatFileAttributesPtr() const noexcept {
        return fileStat_ ? fileStat_->getFileAttributesPtr() : nullptr;
    }
    void setFileStatFileAnalysisInformation(uint8_t type, uint16_t length, const uint8_t* bytes) {
        _stat()->setFileAnalysisInformation(type, length, bytes);
    }
    uint8_t getFileStatFileAnalysisInformationType() const noexcept {
        return fileStat_ ? fileStat_->getFileAnalysisInformationType() : 0;
    }
    uint16_t getFileStatFileAnalysisInformationLength() const noexcept {
        return fileStat_ ? fileStat_->getFileAnalysisInformationLength() : 0;
    }
    const uint8_t* getFileStatFileAnalysisInformationPtr() const noexcept {
        return fileStat_ ? fileStat_->getFileAnalysisInformationPtr() : nullptr;
    }
    void setFileStatDeleteResultReason(uint16_t reason) { _stat()->setDeleteResultReason(reason); }
    uint16_t getFileStatDeleteResultReason() const noexcept {
        return fileStat_ ? fileStat_->getDeleteResultReason() : 0;
    }

protected:
    // Held only as a part of a message or entry, never deleted on its own.
    ~KivpStructFileResponseOptionalBodies();

    KivpStructFileStatExtensionBody* _stat();
    // Sum of the padded lengths of the bodies present.
    uint32_t _optional_length();
    void _fix_optional();
    // Reads the body of one of the three ids in place of any earlier one; returns its next id.
    uint8_t _recv_optional(uint8_t id, filter::KivpMessageIOFilter* filter, size_t& read);

    KivpStructArena* arena_;
    KivpStructArenaPtr<KivpStructErrorExtensionBody> error_;
    KivpStructArenaPtr<KivpStructFileResumeSpecExtensionBody> resumeSpec_;
    KivpStructArenaPtr<KivpStructFileStatExtensionBody> fileStat_;

private:
    const char* ownerClazz_;
};

}  // namespace _kiv::proto::msg::_struct::body
