#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/struct/body/kivp_struct_arena.h"
#include "protocol/messages/struct/body/kivp_struct_file_indicator_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_response_extension_bundle.h"
#include "protocol/messages/struct/header/kivp_struct_message_header.h"

namespace _kiv::proto::msg {

// Command type 0x62: the answers to file requests for several files, one file response
// bundle each, behind an 8-byte payload head whose first byte is 68 when entries follow. The
// entries and their bodies are held in the message's arena.
class KivpMultipleFileResponseMessage : public KivpFileResponseMessage {
    using Bundle = _struct::body::KivpStructFileResponseExtensionBundle;

public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpMultipleFileResponseMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_FMRESP_;
    static constexpr uint8_t ENTRY_ID_ = _struct::body::KivpStructFileIndicatorExtensionBody::ID_;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 8;
    // Room for the entries of a typical bundle, taken at its first entry.
    static constexpr size_t ENTRIES_RESERVED_ = 64;

    static KivpMultipleFileResponseMessage* createInstance();
    // Around a received header, which the message then owns.
    static KivpMultipleFileResponseMessage* createInstance(KivpMessageHeader* header);

    ~KivpMultipleFileResponseMessage() override;

    void setFileSequence(uint32_t sequence) { _current()->setSequence(sequence); }
    uint32_t getFileSequence() const noexcept { return current_ ? current_->getSequence() : 0; }
    bool hasResponseFlags(uint8_t bits) const noexcept { return current_ && current_->hasFlags(bits); }
    void setResponseFlags(uint8_t bits) { _current()->setFlags(bits); }
    void clearResponseFlags(uint8_t bits) noexcept {
        if (current_) {
            current_->clearFlags(bits);
        }
    }
    void setAcknowledgementSequence(uint64_t sequence) { _current()->setAcknowledgementSequence(sequence); }
    uint64_t getAcknowledgementSequence() const noexcept { return current_ ? current_->getAcknowledgementSequence() : 0; }
    void clearAcknowledgementSequence() noexcept {
        if (current_) {
            current_->clearAcknowledgementSequence();
        }
    }
    bool hasError() const noexcept { return current_ && current_->hasError(); }
    void setError(uint16_t reason) { _current()->setError(reason); }
    uint16_t getErrorReason() const noexcept { return current_ ? current_->getErrorReason() : 0; }
    void clearError() noexcept {
        if (current_) {
            current_->clearError();
        }
    }
    bool hasResumeSpec() const noexcept { return current_ && current_->hasResumeSpec(); }
    void setResumeSpec(uint64_t position) { _current()->setResumeSpec(position); }
    uint64_t getResumeSpecPosition() const noexcept { return current_ ? current_->getResumeSpecPosition() : 0; }
    void clearResumeSpec() noexcept {
        if (current_) {
            current_->clearResumeSpec();
        }
    }
    bool hasFileStat() const noexcept { return current_ && current_->hasFileStat(); }
    void clearFileStat() noexcept {
        if (current_) {
            current_->clearFileStat();
        }
    }
    bool hasFileStatFlags(uint8_t bits) const noexcept { return current_ && current_->hasFileStatFlags(bits); }
    void setFileStatFlags(uint8_t bits) { _current()->setFileStatFlags(bits); }
    // Starts an entry when there is none.
    void clearFileStatFlags(uint8_t bits) { _current()->clearFileStatFlags(bits); }
    void setFileStatSpecifier(char separator, uint16_t length, const void* bytes) {
        _current()->setFileStatSpecifier(separator, length, static_cast<const uint8_t*>(bytes));
    }
    char getFileStatSpecifierSeparator() const noexcept { return current_ ? current_->getFileStatSpecifierSeparator() : 0; }
    uint16_t getFileStatSpecifierLength() const noexcept { return current_ ? current_->getFileStatSpecifierLength() : 0; }
    const uint8_t* getFileStatSpecifierPtr() const noexcept {
        return current_ ? current_->getFileStatSpecifierPtr() : nullptr;
    }
    void setFileStatDestination(char separator, uint16_t length, const void* bytes) {
        _current()->setFileStatDestination(separator, length, static_cast<const uint8_t*>(bytes));
    }
    char getFileStatDestinationSeparator() const noexcept {
        return current_ ? current_->getFileStatDestinationSeparator() : 0;
    }
    uint16_t getFileStatDestinationLength() const noexcept {
        return current_ ? current_->getFileStatDestinationLength() : 0;
    }
    const uint8_t* getFileStatDestinationPtr() const noexcept {
        return current_ ? current_->getFileStatDestinationPtr() : nullptr;
    }
    void setFileStatFileAttributes(uint8_t type, uint16_t length, const void* bytes) {
        _current()->setFileStatFileAttributes(type, length, static_cast<const uint8_t*>(bytes));
    }
    uint8_t getFileStatFileAttributesType() const noexcept {
        return current_ ? current_->getFileStatFileAttributesType() : 0;
    }
    uint16_t getFileStatFileAttributesLength() const noexcept {
        return current_ ? current_->getFileStatFileAttributesLength() : 0;
    }
    const uint8_t* getFileStatFileAttributesPtr() const noexcept {
        return current_ ? current_->getFileStatFileAttributesPtr() : nullptr;
    }
    void setFileStatFileAnalysisInformation(uint8_t type, uint16_t length, const void* bytes) {
        _current()->setFileStatFileAnalysisInformation(type, length, static_cast<const uint8_t*>(bytes));
    }
    uint8_t getFileStatFileAnalysisInformationType() const noexcept {
        return current_ ? current_->getFileStatFileAnalysisInformationType() : 0;
    }
    uint16_t getFileStatFileAnalysisInformationLength() const noexcept {
        return current_ ? current_->getFileStatFileAnalysisInformationLength() : 0;
    }
    const uint8_t* getFileStatFileAnalysisInformationPtr() const noexcept {
        return current_ ? current_->getFileStatFileAnalysisInformationPtr() : nullptr;
    }
    void setFileStatDeleteResultReason(uint16_t reason) { _current()->setFileStatDeleteResultReason(reason); }
    uint16_t getFileStatDeleteResultReason() const noexcept {
        return current_ ? current_->getFileStatDeleteResultReason() : 0;
    }

    // Appends the entry being built.
    void fixFileResponse();
    uint32_t getNumberOfFileResponses() override { return static_cast<uint32_t>(entries_.size()); }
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
    explicit KivpMultipleFileResponseMessage(KivpMessageHeader* header);
    Bundle* _current();

    void _reserve();

    // Declared first, so it outlives every entry made in it.
    _struct::body::KivpStructArena arena_;
    uint8_t firstBodyId_ = 0;
    std::vector<_struct::body::KivpStructArenaPtr<Bundle>> entries_;
    _struct::body::KivpStructArenaPtr<Bundle> building_;
    Bundle* current_ = nullptr;
    size_t cursor_ = 0;
    uint32_t netio_ = 0;
    uint32_t lengthCache_ = 0;
};

}  // namespace _kiv::proto::msg
