#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/body/kivp_struct_arena.h"
#include "protocol/messages/struct/body/kivp_struct_file_request_extension_bundle.h"
#include "protocol/messages/struct/header/kivp_struct_message_header.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg {

// Accessors of a path operation body of the current entry: setters and the clear of a type
// or flags create the entry, getters answer 0 without one.
#define KIVP_FMREQ_PATH_BODY_ACCESSORS(Name)                                                                           \
    bool has##Name() const noexcept { return current_ != nullptr && current_->has##Name(); }                           \
    bool is##Name##Type(uint8_t type) const noexcept { return current_ != nullptr && current_->is##Name##Type(type); } \
    void set##Name##Type(uint8_t type) { _entry()->set##Name##Type(type); }                                            \
    void clear##Name##Type() { _entry()->clear##Name##Type(); }                                                        \
    bool has##Name##Flags(uint8_t bits) const noexcept {                                                               \
        return current_ != nullptr && current_->has##Name##Flags(bits);                                                \
    }                                                                                                                  \
    void set##Name##Flags(uint8_t bits) { _entry()->set##Name##Flags(bits); }                                          \
    void clear##Name##Flags(uint8_t bits) { _entry()->clear##Name##Flags(bits); }                                      \
    char get##Name##PathSeparator() const noexcept { return current_ ? current_->get##Name##PathSeparator() : 0; }     \
    uint16_t get##Name##PathLength() const noexcept { return current_ ? current_->get##Name##PathLength() : 0; }       \
    const uint8_t* get##Name##PathPtr() const noexcept { return current_ ? current_->get##Name##PathPtr() : nullptr; } \
    void clear##Name() noexcept {                                                                                      \
        if (current_ != nullptr) {                                                                                     \
            current_->clear##Name();                                                                                   \
        }                                                                                                              \
    }

#define KIVP_FMREQ_FLAGS_EXTENSION_ACCESSORS(Name)                                              \
    bool has##Name##FlagsExtension(uint8_t bits) const noexcept {                               \
        return current_ != nullptr && current_->has##Name##FlagsExtension(bits);                \
    }                                                                                           \
    void set##Name##FlagsExtension(uint8_t bits) { _entry()->set##Name##FlagsExtension(bits); } \
    void clear##Name##FlagsExtension(uint8_t bits) { _entry()->clear##Name##FlagsExtension(bits); }

// Multiple file request, command type 0x42: the requests of several files, one entry each.
// Payload: an 8-byte fixed part (first-body id 0x44 when entries follow, else 0), then the
// entries as one body chain; the last body of an entry names 0x44 before another entry. The
// entries, their bodies and the bytes they copy are held in the message's arena.
class KivpMultipleFileRequestMessage : public KivpFileRequestMessage {
    using Bundle = _struct::body::KivpStructFileRequestExtensionBundle;

public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpMultipleFileRequestMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_FMREQ_;
    static constexpr uint8_t ENTRY_ID_ = _struct::body::KivpStructFileIndicatorExtensionBody::ID_;
    static constexpr uint32_t FIXED_LEN_ = 8;
    // Room for the entries of a typical bundle, taken at its first entry.
    static constexpr size_t ENTRIES_RESERVED_ = 32;

    static KivpMultipleFileRequestMessage* createInstance();
    // Around a received header, which the message then owns.
    static KivpMultipleFileRequestMessage* createInstance(KivpMessageHeader* header);

    ~KivpMultipleFileRequestMessage() override;

    uint32_t _length() override;
    uint32_t getNumberOfFileRequests() const override { return static_cast<uint32_t>(entries_.size()); }
    uint64_t _lengthInFile() override;
    uint32_t _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    void s_recv(filter::KivpMessageIOFilter* filter) override;
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _reset_length_in_file_cache() noexcept { lengthInFileKnown_ = false; }
    uint8_t _get_first_body_id() const noexcept { return firstBodyId_; }

    // Appends the entry being built; an entry reached through next() is already listed.
    void fixFileRequest();
    void resetIterator() noexcept { cursor_ = 0; }
    bool hasNext() const noexcept { return cursor_ < entries_.size(); }
    void next();

    // Message flags and mode belong to the single form; here they do nothing.
    bool hasFlags(uint8_t) const noexcept { return false; }
    void setFlags(uint8_t) noexcept {}
    void clearFlags(uint8_t) noexcept {}
    bool hasModeFlags(uint8_t) const noexcept { return false; }
    void setModeFlags(uint8_t) noexcept {}
    void clearModeFlags(uint8_t) noexcept {}
    uint8_t getModeFlagsCopy() const noexcept { return 0; }
    uint8_t getModeFlagsOverride() const noexcept { return 0; }

    // File indicator and source indicator.
    void setFileSequence(uint32_t sequence) { _entry()->setSequence(sequence); }
    uint32_t getFileSequence() const noexcept { return current_ ? current_->getSequence() : 0; }
    bool hasSourceIndex() const noexcept { return current_ != nullptr && current_->hasSourceIndex(); }
    void setSourceIndex(uint32_t index) { _entry()->setSourceIndex(index); }
    uint32_t getSourceIndex() const noexcept { return current_ ? current_->getSourceIndex() : 0; }
    void clearSourceIndex() noexcept {
        if (current_ != nullptr) {
            current_->clearSourceIndex();
        }
    }

    // File request body.
    bool hasFileRequest() const noexcept { return current_ != nullptr; }
    void clearFileRequest() noexcept {}
    bool isFileRequestType(uint8_t type) const noexcept { return current_ != nullptr && current_->isType(type); }
    void setFileRequestType(uint8_t type) { _entry()->setType(type); }
    void clearFileRequestType() { _entry()->clearType(); }
    void setDigest(uint8_t algorithm, uint8_t lengthMinusOne, const uint8_t* bytes);
    uint8_t getDigestAlgorithm() const noexcept { return current_ ? current_->getDigestAlgorithm() : 0; }
    uint8_t getDigestLength() const noexcept { return current_ ? current_->getDigestLength() : 0; }
    const uint8_t* getDigestPtr() const noexcept { return current_ ? current_->getDigestPtr() : nullptr; }
    uint16_t getDigestLengthInBytes() const noexcept { return current_ ? current_->getDigestLengthInBytes() : 0; }
    uint16_t getDigestLengthInBits() const noexcept { return current_ ? current_->getDigestLengthInBits() : 0; }
    void setFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes);
    uint8_t getFileAttributesType() const noexcept { return current_ ? current_->getFileAttributesType() : 0; }
    uint16_t getFileAttributesLength() const noexcept { return current_ ? current_->getFileAttributesLength() : 0; }
    const uint8_t* getFileAttributesPtr() const noexcept {
        return current_ ? current_->getFileAttributesPtr() : nullptr;
    }
    // Beside the bytes on the in-process path only (see the file request body).
    void setFileAttributesRead(const ::luzo::io::LuzoFileAttributes::Fields& fields) {
        _entry()->setFileAttributesRead(fields);
    }
    void setFileAttributesRead(const ::luzo::io::LuzoFileAttributes& record) { _entry()->setFileAttributesRead(record); }
    const ::luzo::io::LuzoFileAttributes::Fields* getFileAttributesRead() const noexcept {
        return current_ ? current_->getFileAttributesRead() : nullptr;
    }
    void setPath(char separator, uint16_t length, const uint8_t* bytes, bool isFile, bool isDirectory, bool isPath,
                 bool isRelative);
    char getPathSeparator() const noexcept { return current_ ? current_->getPathSeparator() : 0; }
    uint16_t getPathLength() const noexcept { return current_ ? current_->getPathLength() : 0; }
    const uint8_t* getPathPtr() const noexcept { return current_ ? current_->getPathPtr() : nullptr; }
    void setLinkTargetName(uint16_t length, const uint8_t* bytes);
    uint16_t getLinkTargetNameLength() const noexcept { return current_ ? current_->getLinkTargetNameLength() : 0; }
    const uint8_t* getLinkTargetNamePtr() const noexcept {
        return current_ ? current_->getLinkTargetNamePtr() : nullptr;
    }
    bool hasFileLength() const noexcept { return current_ != nullptr && current_->hasFileLength(); }
    void setFileLength(uint64_t length) { _entry()->setFileLength(length); }
    uint64_t getFileLength() const noexcept { return current_ ? current_->getFileLength() : 0; }
    void clearFileLength() { _entry()->clearFileLength(); }
    bool hasLastModified() const noexcept { return current_ != nullptr && current_->hasLastModified(); }
    void setLastModified(int64_t seconds) { _entry()->setLastModified(seconds); }
    int64_t getLastModified() const noexcept { return current_ ? current_->getLastModified() : 0; }
    void clearLastModified() { _entry()->clearLastModified(); }
    bool isPathIndicateFile() const noexcept { return _request_flag(0x80); }
    bool isPathIndicateDirectory() const noexcept { return _request_flag(0x40); }
    bool isPathIndicateLink() const noexcept { return _request_flag(0x20); }
    bool isPathIndicatePath() const noexcept { return _request_flag(0x10); }
    bool isPathIndicateRelative() const noexcept { return _request_flag(0x08); }

    // File resume request.
    bool hasResumeRequest() const noexcept { return current_ != nullptr && current_->hasResumeRequest(); }
    void setResumeRequestFlags(uint8_t bits) { _entry()->setResumeRequestFlags(bits); }
    bool hasResumeRequestFlags(uint8_t bits) const noexcept {
        return current_ != nullptr && current_->hasResumeRequestFlags(bits);
    }
    void clearResumeRequestFlags(uint8_t bits) { _entry()->clearResumeRequestFlags(bits); }
    void clearResumeRequest() noexcept {
        if (current_ != nullptr) {
            current_->clearResumeRequest();
        }
    }

    // Directory requests of the current entry.
    size_t getNumberOfDirectoryRequests() const noexcept {
        return current_ ? current_->getNumberOfDirectoryRequests() : 0;
    }
    void fixDirectoryRequest() {
        if (current_ != nullptr) {
            current_->fixDirectoryRequest();
        }
    }
    void resetDirectoryRequestIterator() noexcept {
        if (current_ != nullptr) {
            current_->resetDirectoryRequestIterator();
        }
    }
    bool hasNextDirectoryRequest() const noexcept { return current_ != nullptr && current_->hasNextDirectoryRequest(); }
    void nextDirectoryRequest();
    bool hasDirectoryRequestFlags(uint8_t bits) const noexcept {
        return current_ != nullptr && current_->hasDirectoryRequestFlags(bits);
    }
    void setDirectoryRequestFlags(uint8_t bits) { _entry()->setDirectoryRequestFlags(bits); }
    void clearDirectoryRequestFlags(uint8_t bits) { _entry()->clearDirectoryRequestFlags(bits); }
    void setDirectoryRequestFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes);
    uint8_t getDirectoryRequestFileAttributesType() const noexcept {
        return current_ ? current_->getDirectoryRequestFileAttributesType() : 0;
    }
    uint16_t getDirectoryRequestFileAttributesLength() const noexcept {
        return current_ ? current_->getDirectoryRequestFileAttributesLength() : 0;
    }
    const uint8_t* getDirectoryRequestFileAttributesPtr() const noexcept {
        return current_ ? current_->getDirectoryRequestFileAttributesPtr() : nullptr;
    }
    void setDirectoryRequestPath(uint16_t length, const uint8_t* bytes);
    uint16_t getDirectoryRequestPathLength() const noexcept {
        return current_ ? current_->getDirectoryRequestPathLength() : 0;
    }
    const uint8_t* getDirectoryRequestPathPtr() const noexcept {
        return current_ ? current_->getDirectoryRequestPathPtr() : nullptr;
    }

    // Path operation bodies.
    KIVP_FMREQ_PATH_BODY_ACCESSORS(RemoveFileRequest)
    KIVP_FMREQ_FLAGS_EXTENSION_ACCESSORS(RemoveFileRequest)
    void setRemoveFileRequestPath(char separator, uint16_t length, const uint8_t* bytes, bool first, bool second,
                                  bool third, bool fourth);
    KIVP_FMREQ_PATH_BODY_ACCESSORS(MakeDirectoryRequest)
    void setMakeDirectoryRequestPath(char separator, uint16_t length, const uint8_t* bytes);
    KIVP_FMREQ_PATH_BODY_ACCESSORS(RenameFileRequest)
    KIVP_FMREQ_FLAGS_EXTENSION_ACCESSORS(RenameFileRequest)
    void setRenameFileRequestPath(char separator, uint16_t length, const uint8_t* bytes) {
        _entry()->setRenameFileRequestPath(separator, length, bytes);
    }
    KIVP_FMREQ_PATH_BODY_ACCESSORS(LinkFileRequest)
    KIVP_FMREQ_FLAGS_EXTENSION_ACCESSORS(LinkFileRequest)
    void setLinkFileRequestPath(char separator, uint16_t length, const uint8_t* bytes) {
        _entry()->setLinkFileRequestPath(separator, length, bytes);
    }
    KIVP_FMREQ_PATH_BODY_ACCESSORS(ChangeFileAttributesRequest)
    void setChangeFileAttributesRequestPath(char separator, uint16_t length, const uint8_t* bytes) {
        _entry()->setChangeFileAttributesRequestPath(separator, length, bytes);
    }

    // File stat.
    bool hasFileStat() const noexcept { return current_ != nullptr && current_->hasFileStat(); }
    bool hasFileStatFlags(uint8_t bits) const noexcept {
        return current_ != nullptr && current_->hasFileStatFlags(bits);
    }
    void setFileStatFlags(uint8_t bits) { _entry()->setFileStatFlags(bits); }
    void clearFileStatFlags(uint8_t bits) { _entry()->clearFileStatFlags(bits); }
    void setFileStatSpecifier(char separator, uint16_t length, const uint8_t* bytes) {
        _entry()->setFileStatSpecifier(separator, length, bytes);
    }
    char getFileStatSpecifierSeparator() const noexcept {
        return current_ ? current_->getFileStatSpecifierSeparator() : 0;
    }
    uint16_t getFileStatSpecifierLength() const noexcept {
        return current_ ? current_->getFileStatSpecifierLength() : 0;
    }
    const uint8_t* getFileStatSpecifierPtr() const noexcept {
        return current_ ? current_->getFileStatSpecifierPtr() : nullptr;
    }
    void setFileStatDestination(char separator, uint16_t length, const uint8_t* bytes) {
        _entry()->setFileStatDestination(separator, length, bytes);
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
    void setFileStatFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes) {
        _entry()->setFileStatFileAttributes(type, length, bytes);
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
    void setFileStatDeleteResultReason(uint16_t reason) { _entry()->setDeleteResultReason(reason); }
    uint16_t getFileStatDeleteResultReason() const noexcept { return current_ ? current_->getDeleteResultReason() : 0; }
    void clearFileStat() noexcept {
        if (current_ != nullptr) {
            current_->clearFileStat();
        }
    }

    // Extra options of the current entry.
    void resetExtraOptionsIterator() noexcept {
        if (current_ != nullptr) {
            current_->resetExtraOptionsIterator();
        }
    }
    bool hasNextExtraOptions() const noexcept { return current_ != nullptr && current_->hasNextExtraOptions(); }
    void nextExtraOptions();
    void fixExtraOptions() {
        if (current_ != nullptr) {
            current_->fixExtraOptions();
        }
    }
    bool hasTransferFileRequestExtraOptions() const noexcept {
        return current_ != nullptr && current_->hasTransferFileRequestExtraOptions();
    }
    bool hasTransferFileRequestExtraOptionsFlags(uint16_t mask) const;
    void setTransferFileRequestExtraOptionsFlags(uint16_t mask);
    void clearTransferFileRequestExtraOptionsFlags(uint16_t mask);

    // Abort of the file.
    bool hasFileAbort() const noexcept { return current_ != nullptr && current_->hasAbort(); }
    void setFileAbortReason(uint16_t reason) { _entry()->setAbortReason(reason); }
    uint16_t getFileAbortReason() const noexcept { return current_ ? current_->getAbortReason() : 0; }
    void clearFileAbort() noexcept {
        if (current_ != nullptr) {
            current_->clearAbort();
        }
    }

private:
    explicit KivpMultipleFileRequestMessage(KivpMessageHeader* header);

    // The current entry, created when there is none.
    Bundle* _entry();
    void _reserve();
    bool _request_flag(uint8_t bit) const noexcept { return current_ != nullptr && current_->hasFlags(bit); }
    _struct::body::KivpStructTransferFileRequestExtraOptions* _transfer_options();

    // Declared first, so it outlives every entry made in it.
    _struct::body::KivpStructArena arena_;
    uint8_t firstBodyId_ = 0;
    std::vector<_struct::body::KivpStructArenaPtr<Bundle>> entries_;
    // An entry being built that is not listed yet, and the entry the accessors work on.
    _struct::body::KivpStructArenaPtr<Bundle> newEntry_;
    Bundle* current_ = nullptr;
    size_t cursor_ = 0;
    uint32_t transferred_ = 0;
    uint32_t lengthCache_ = 0;
    // A sum of 0 is a sum too: bundles of directories and links would count it at every offer.
    uint64_t lengthInFileCache_ = 0;
    bool lengthInFileKnown_ = true;
};

#undef KIVP_FMREQ_PATH_BODY_ACCESSORS
#undef KIVP_FMREQ_FLAGS_EXTENSION_ACCESSORS

}  // namespace _kiv::proto::msg
