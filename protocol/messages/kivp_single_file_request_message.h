#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/struct/body/kivp_struct_directory_request_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_request_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_request_extra_options_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_resume_request_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_stat_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_operation_control_extension_bodies.h"
#include "protocol/messages/struct/body/kivp_struct_path_request_extension_bodies.h"
#include "protocol/messages/struct/body/kivp_struct_source_indicator_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_transfer_file_request_extra_options.h"
#include "protocol/messages/struct/header/kivp_struct_message_header.h"

namespace _kiv::proto::msg {

// Type, flags and path accessors of one path operation body: setters and the clear of a
// type or flags create the body, getters answer 0 without it.
#define KIVP_FREQ_PATH_BODY_ACCESSORS(Name, member)                                                          \
    bool is##Name##Type(uint8_t type) const noexcept { return member && member->isType(type); }             \
    void set##Name##Type(uint8_t type) { _slot(member)->setType(type); }                                    \
    void clear##Name##Type() { _slot(member)->clearType(); }                                                \
    bool has##Name##Flags(uint8_t bits) const noexcept { return member && member->hasFlags(bits); }         \
    void set##Name##Flags(uint8_t bits) { _slot(member)->setFlags(bits); }                                  \
    void clear##Name##Flags(uint8_t bits) { _slot(member)->clearFlags(bits); }                              \
    char get##Name##PathSeparator() const noexcept { return member ? member->getPathSeparator() : 0; }      \
    uint16_t get##Name##PathLength() const noexcept { return member ? member->getPathLength() : 0; }        \
    const uint8_t* get##Name##PathPtr() const noexcept { return member ? member->getPathPtr() : nullptr; }

#define KIVP_FREQ_FLAGS_EXTENSION_ACCESSORS(Name, member)                                                     \
    bool has##Name##FlagsExtension(uint8_t bits) const noexcept {                                            \
        return member && member->hasFlagsExtension(bits);                                                    \
    }                                                                                                        \
    void set##Name##FlagsExtension(uint8_t bits) { _slot(member)->setFlagsExtension(bits); }                 \
    void clear##Name##FlagsExtension(uint8_t bits) { _slot(member)->clearFlagsExtension(bits); }

// Single file request, command type 0x41: the request about one file. Payload: first-body
// id, flags, two zero bytes, the file sequence, then up to one body of each single kind and
// any number of directory requests and extra options bodies, chained in a fixed order.
// A receiver takes the bodies in any order.
class KivpSingleFileRequestMessage : public KivpFileRequestMessage {
    using SourceIndicator = _struct::body::KivpStructSourceIndicatorExtensionBody;
    using Mode = _struct::body::KivpStructModeExtensionBody;
    using FileRequest = _struct::body::KivpStructFileRequestExtensionBody;
    using RemoveRequest = _struct::body::KivpStructRemoveFileRequestExtensionBody;
    using MakeDirectoryRequest = _struct::body::KivpStructMakeDirectoryRequestExtensionBody;
    using RenameRequest = _struct::body::KivpStructRenameFileRequestExtensionBody;
    using LinkRequest = _struct::body::KivpStructLinkFileRequestExtensionBody;
    using ChangeAttributesRequest = _struct::body::KivpStructChangeFileAttributesRequestExtensionBody;
    using ResumeRequest = _struct::body::KivpStructFileResumeRequestExtensionBody;
    using FileStat = _struct::body::KivpStructFileStatExtensionBody;
    using DirectoryRequest = _struct::body::KivpStructDirectoryRequestExtensionBody;
    using ExtraOptions = _struct::body::KivpStructFileRequestExtraOptionsExtensionBody;

public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpSingleFileRequestMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_FREQ_;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 8;

    // Around a received header, which the message then owns; file sequence 0 until read.
    static KivpSingleFileRequestMessage* createInstance(KivpMessageHeader* header);
    // A request to be built and sent about the given file.
    static KivpSingleFileRequestMessage* createInstance(KivpMessageHeader* header, uint32_t fileSequence);

    ~KivpSingleFileRequestMessage() override;

    uint32_t getNumberOfFileRequests() const override { return 1; }
    uint64_t _lengthInFile() override { return 0; }
    uint32_t getFileSequence() const noexcept { return fileSequence_; }
    bool hasFlags(uint8_t mask) const noexcept { return (messageFlags_ & mask) == mask; }
    void setFlags(uint8_t mask) noexcept { messageFlags_ |= mask; }
    void clearFlags(uint8_t mask) noexcept { messageFlags_ &= static_cast<uint8_t>(~mask); }

    // Source indicator.
    bool hasSourceIndex() const noexcept { return source_ != nullptr; }
    void setSourceIndex(uint32_t index) { _slot(source_)->setIndex(index); }
    uint32_t getSourceIndex() const noexcept { return source_ ? source_->getIndex() : 0; }
    void clearSourceIndex() noexcept { source_.reset(); }

    // File request.
    bool hasFileRequest() const noexcept { return fileRequest_ != nullptr; }
    void clearFileRequest() noexcept { fileRequest_.reset(); }
    bool isFileRequestType(uint8_t type) const noexcept { return fileRequest_ && fileRequest_->isType(type); }
    void setFileRequestType(uint8_t type) { _slot(fileRequest_)->setType(type); }
    void clearFileRequestType() noexcept {
        if (fileRequest_) {
            fileRequest_->clearType();
        }
    }
    void setDigest(uint8_t algorithm, uint8_t length, const void* digest);
    uint8_t getDigestAlgorithm() const noexcept { return fileRequest_ ? fileRequest_->getDigestAlgorithm() : 0; }
    uint8_t getDigestLength() const noexcept { return fileRequest_ ? fileRequest_->getDigestLength() : 0; }
    const uint8_t* getDigestPtr() const noexcept { return fileRequest_ ? fileRequest_->getDigestPtr() : nullptr; }
    uint16_t getDigestLengthInBytes() const noexcept {
        return fileRequest_ ? fileRequest_->getDigestLengthInBytes() : 0;
    }
    uint16_t getDigestLengthInBits() const noexcept { return fileRequest_ ? fileRequest_->getDigestLengthInBits() : 0; }
    void setFileAttributes(uint8_t type, uint16_t length, const void* record);
    uint8_t getFileAttributesType() const noexcept { return fileRequest_ ? fileRequest_->getFileAttributesType() : 0; }
    uint16_t getFileAttributesLength() const noexcept {
        return fileRequest_ ? fileRequest_->getFileAttributesLength() : 0;
    }
    const uint8_t* getFileAttributesPtr() const noexcept {
        return fileRequest_ ? fileRequest_->getFileAttributesPtr() : nullptr;
    }
    void setPath(char separator, uint16_t length, const void* path, bool isFile, bool isDirectory, bool isPath,
                 bool isRelative);
    char getPathSeparator() const noexcept { return fileRequest_ ? fileRequest_->getPathSeparator() : 0; }
    uint16_t getPathLength() const noexcept { return fileRequest_ ? fileRequest_->getPathLength() : 0; }
    const uint8_t* getPathPtr() const noexcept { return fileRequest_ ? fileRequest_->getPathPtr() : nullptr; }
    bool isPathIndicateFile() const noexcept { return _file_request_flag(FileRequest::FLAGS_FILE_); }
    bool isPathIndicateDirectory() const noexcept { return _file_request_flag(FileRequest::FLAGS_DIRECTORY_); }
    bool isPathIndicateLink() const noexcept { return _file_request_flag(FileRequest::FLAGS_LINK_); }
    bool isPathIndicatePath() const noexcept { return _file_request_flag(FileRequest::FLAGS_PATH_); }
    bool isPathIndicateRelative() const noexcept { return _file_request_flag(FileRequest::FLAGS_RELATIVE_); }
    void setLinkTargetName(uint16_t length, const void* name);
    uint16_t getLinkTargetNameLength() const noexcept {
        return fileRequest_ ? fileRequest_->getLinkTargetNameLength() : 0;
    }
    const uint8_t* getLinkTargetNamePtr() const noexcept {
        return fileRequest_ ? fileRequest_->getLinkTargetNamePtr() : nullptr;
    }
    bool hasFileLength() const noexcept { return fileRequest_ && fileRequest_->hasFileLength(); }
    void setFileLength(uint64_t length) { _slot(fileRequest_)->setFileLength(length); }
    uint64_t getFileLength() const noexcept { return fileRequest_ ? fileRequest_->getFileLength() : 0; }
    void clearFileLength() noexcept {
        if (fileRequest_) {
            fileRequest_->clearFileLength();
        }
    }
    bool hasLastModified() const noexcept { return fileRequest_ && fileRequest_->hasLastModified(); }
    void setLastModified(int64_t seconds) { _slot(fileRequest_)->setLastModified(seconds); }
    int64_t getLastModified() const noexcept { return fileRequest_ ? fileRequest_->getLastModified() : 0; }
    void clearLastModified() noexcept {
        if (fileRequest_) {
            fileRequest_->clearLastModified();
        }
    }

    // File resume request.
    bool hasResumeRequest() const noexcept { return resume_ != nullptr; }
    void setResumeRequestFlags(uint8_t bits) { _slot(resume_)->setFlags(bits); }
    bool hasResumeRequestFlags(uint8_t bits) const noexcept { return resume_ && resume_->hasFlags(bits); }
    void clearResumeRequestFlags(uint8_t bits) noexcept {
        if (resume_) {
            resume_->clearFlags(bits);
        }
    }
    void clearResumeRequest() noexcept { resume_.reset(); }

    // Remove file request: no test or clear of the whole body.
    KIVP_FREQ_PATH_BODY_ACCESSORS(RemoveFileRequest, remove_)
    KIVP_FREQ_FLAGS_EXTENSION_ACCESSORS(RemoveFileRequest, remove_)
    void setRemoveFileRequestPath(char separator, uint16_t length, const void* path, bool first, bool second,
                                  bool third, bool fourth) {
        _slot(remove_)->setPath(separator, length, static_cast<const uint8_t*>(path), first, second, third, fourth);
    }

    // Make directory request: no test or clear of the whole body.
    KIVP_FREQ_PATH_BODY_ACCESSORS(MakeDirectoryRequest, makeDirectory_)
    void setMakeDirectoryRequestPath(char separator, uint16_t length, const void* path) {
        _slot(makeDirectory_)->setPath(separator, length, static_cast<const uint8_t*>(path));
    }

    // Rename file request.
    bool hasRenameFileRequest() const noexcept { return rename_ != nullptr; }
    void clearRenameFileRequest() noexcept { rename_.reset(); }
    KIVP_FREQ_PATH_BODY_ACCESSORS(RenameFileRequest, rename_)
    KIVP_FREQ_FLAGS_EXTENSION_ACCESSORS(RenameFileRequest, rename_)
    void setRenameFileRequestPath(char separator, uint16_t length, const void* path) {
        _slot(rename_)->setPath(separator, length, static_cast<const uint8_t*>(path));
    }

    // Link file request.
    bool hasLinkFileRequest() const noexcept { return link_ != nullptr; }
    void clearLinkFileRequest() noexcept { link_.reset(); }
    KIVP_FREQ_PATH_BODY_ACCESSORS(LinkFileRequest, link_)
    KIVP_FREQ_FLAGS_EXTENSION_ACCESSORS(LinkFileRequest, link_)
    void setLinkFileRequestPath(char separator, uint16_t length, const void* path) {
        _slot(link_)->setPath(separator, length, static_cast<const uint8_t*>(path));
    }

    // Change file attributes request.
    bool hasChangeFileAttributesRequest() const noexcept { return changeAttributes_ != nullptr; }
    void clearChangeFileAttributesRequest() noexcept { changeAttributes_.reset(); }
    KIVP_FREQ_PATH_BODY_ACCESSORS(ChangeFileAttributesRequest, changeAttributes_)
    void setChangeFileAttributesRequestPath(char separator, uint16_t length, const void* path) {
        _slot(changeAttributes_)->setPath(separator, length, static_cast<const uint8_t*>(path));
    }

    // File stat.
    bool hasFileStat() const noexcept { return fileStat_ != nullptr; }
    void clearFileStat() noexcept { fileStat_.reset(); }
    bool hasFileStatFlags(uint8_t bits) const noexcept { return fileStat_ && fileStat_->hasFlags(bits); }
    void setFileStatFlags(uint8_t bits) { _slot(fileStat_)->setFlags(bits); }
    void clearFileStatFlags(uint8_t bits) { _slot(fileStat_)->clearFlags(bits); }
    void setFileStatSpecifier(char separator, uint16_t length, const void* bytes) {
        _slot(fileStat_)->setSpecifier(separator, length, static_cast<const uint8_t*>(bytes));
    }
    char getFileStatSpecifierSeparator() const noexcept { return fileStat_ ? fileStat_->getSpecifierSeparator() : 0; }
    uint16_t getFileStatSpecifierLength() const noexcept { return fileStat_ ? fileStat_->getSpecifierLength() : 0; }
    const uint8_t* getFileStatSpecifierPtr() const noexcept {
        return fileStat_ ? fileStat_->getSpecifierPtr() : nullptr;
    }
    void setFileStatDestination(char separator, uint16_t length, const void* bytes) {
        _slot(fileStat_)->setDestination(separator, length, static_cast<const uint8_t*>(bytes));
    }
    char getFileStatDestinationSeparator() const noexcept {
        return fileStat_ ? fileStat_->getDestinationSeparator() : 0;
    }
    uint16_t getFileStatDestinationLength() const noexcept {
        return fileStat_ ? fileStat_->getDestinationLength() : 0;
    }
    const uint8_t* getFileStatDestinationPtr() const noexcept {
        return fileStat_ ? fileStat_->getDestinationPtr() : nullptr;
    }
    void setFileStatFileAttributes(uint8_t type, uint16_t length, const void* bytes) {
        _slot(fileStat_)->setFileAttributes(type, length, static_cast<const uint8_t*>(bytes));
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
    void setFileStatFileAnalysisInformation(uint8_t type, uint16_t length, const void* bytes) {
        _slot(fileStat_)->setFileAnalysisInformation(type, length, static_cast<const uint8_t*>(bytes));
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
    void setFileStatDeleteResultReason(uint16_t reason) { _slot(fileStat_)->setDeleteResultReason(reason); }
    uint16_t getFileStatDeleteResultReason() const noexcept {
        return fileStat_ ? fileStat_->getDeleteResultReason() : 0;
    }

    // Directory requests: received ones, walked through a cursor; no accessor creates one.
    uint32_t getNumberOfDirectoryRequests() const noexcept { return static_cast<uint32_t>(directories_.size()); }
    void resetDirectoryRequestIterator() noexcept { directoryCursor_ = 0; }
    bool hasNextDirectoryRequest() const noexcept { return directoryCursor_ < directories_.size(); }
    void nextDirectoryRequest();
    // Leaves no current directory request; a listed one stays listed once.
    void fixDirectoryRequest();
    bool hasDirectoryRequestFlags(uint8_t bits) const noexcept {
        return currentDirectory_ && currentDirectory_->hasFlags(bits);
    }
    void setDirectoryRequestFlags(uint8_t bits) noexcept {
        if (currentDirectory_) {
            currentDirectory_->setFlags(bits);
        }
    }
    void clearDirectoryRequestFlags(uint8_t bits) noexcept {
        if (currentDirectory_) {
            currentDirectory_->clearFlags(bits);
        }
    }
    void setDirectoryRequestFileAttributes(uint8_t type, uint16_t length, const void* bytes);
    uint8_t getDirectoryRequestFileAttributesType() const noexcept {
        return currentDirectory_ ? currentDirectory_->getFileAttributesType() : 0;
    }
    uint16_t getDirectoryRequestFileAttributesLength() const noexcept {
        return currentDirectory_ ? currentDirectory_->getFileAttributesLength() : 0;
    }
    const uint8_t* getDirectoryRequestFileAttributesPtr() const noexcept {
        return currentDirectory_ ? currentDirectory_->getFileAttributesPtr() : nullptr;
    }
    void setDirectoryRequestPath(uint16_t length, const void* bytes);
    uint16_t getDirectoryRequestPathLength() const noexcept {
        return currentDirectory_ ? currentDirectory_->getPathLength() : 0;
    }
    const uint8_t* getDirectoryRequestPathPtr() const noexcept {
        return currentDirectory_ ? currentDirectory_->getPathPtr() : nullptr;
    }

    // File request extra options.
    _struct::body::KivpStructTransferFileRequestExtraOptions* setTransferFileRequestExtraOptionsFlags(uint16_t mask);
    _struct::body::KivpStructTransferFileRequestExtraOptions* clearTransferFileRequestExtraOptionsFlags(uint16_t mask);
    bool hasTransferFileRequestExtraOptions() const noexcept {
        return currentExtraOptions_ && currentExtraOptions_->hasTransferFileRequestExtraOptions();
    }
    bool hasTransferFileRequestExtraOptionsFlags(uint16_t mask) const;
    // Appends the extra options body being built.
    void fixExtraOptions();
    uint32_t getNumberOfExtraOptions() const noexcept { return static_cast<uint32_t>(extraOptions_.size()); }
    void resetExtraOptionsIterator() noexcept { extraOptionsCursor_ = 0; }
    bool hasNextExtraOptions() const noexcept { return extraOptionsCursor_ < extraOptions_.size(); }
    void nextExtraOptions();

    uint32_t _length() override;
    uint32_t _fix2send() override;
    void _prepare_ext_chain();
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    void s_recv(filter::KivpMessageIOFilter* filter) override;
    uint8_t _get_first_body_id() const noexcept { return firstBodyId_; }

private:
    KivpSingleFileRequestMessage(KivpMessageHeader* header, uint32_t fileSequence);

    // The body in its slot, made on first use.
    template <class Body>
    Body* _slot(std::unique_ptr<Body>& member) {
        if (!member) {
            member.reset(new (std::nothrow) Body());
            if (!member) {
                _allocation_failed(__LINE__);
            }
        }
        return member.get();
    }
    [[noreturn]] static void _allocation_failed(int32_t line);
    bool _file_request_flag(uint8_t bit) const noexcept { return fileRequest_ && fileRequest_->hasFlags(bit); }
    ExtraOptions* _current_extra_options();
    _struct::body::KivpStructTransferFileRequestExtraOptions* _transfer_options();
    // The single body of an id, null for an id without a slot or an absent body.
    _struct::body::KivpStructExtensionBody* _single_body(uint8_t id) const noexcept;

    uint8_t firstBodyId_ = 0;
    uint8_t messageFlags_ = 0;
    uint32_t fileSequence_ = 0;
    std::unique_ptr<SourceIndicator> source_;
    std::unique_ptr<Mode> mode_;
    std::unique_ptr<FileRequest> fileRequest_;
    std::unique_ptr<RemoveRequest> remove_;
    std::unique_ptr<MakeDirectoryRequest> makeDirectory_;
    std::unique_ptr<RenameRequest> rename_;
    std::unique_ptr<LinkRequest> link_;
    std::unique_ptr<ChangeAttributesRequest> changeAttributes_;
    std::unique_ptr<ResumeRequest> resume_;
    std::unique_ptr<FileStat> fileStat_;
    std::vector<std::unique_ptr<DirectoryRequest>> directories_;
    DirectoryRequest* currentDirectory_ = nullptr;
    size_t directoryCursor_ = 0;
    std::vector<std::unique_ptr<ExtraOptions>> extraOptions_;
    std::unique_ptr<ExtraOptions> newExtraOptions_;
    ExtraOptions* currentExtraOptions_ = nullptr;
    size_t extraOptionsCursor_ = 0;
    uint32_t netio_ = 0;
    uint32_t lengthCache_ = 0;
};

#undef KIVP_FREQ_PATH_BODY_ACCESSORS
#undef KIVP_FREQ_FLAGS_EXTENSION_ACCESSORS

}  // namespace _kiv::proto::msg
