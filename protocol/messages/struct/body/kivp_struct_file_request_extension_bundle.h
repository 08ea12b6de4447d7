/*
 * Holds one file entry of a request as a set of optional bodies and offers flat accessors to them,
 * so callers need not handle the bodies themselves. A filled slot means that the body exists: the
 * setters create it through _obtain, the getters fall back to 0, false or null without creating
 * it, and the clear methods for whole bodies empty the slot through _drop. Directory requests and
 * extra options may repeat and are kept in lists with a current entry. Once the contents are set,
 * _fix2send links the bodies and s_send writes them; a change in between calls for a new
 * _fix2send.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_abort_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_arena.h"
#include "protocol/messages/struct/body/kivp_struct_directory_request_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_entry_bundle.h"
#include "protocol/messages/struct/body/kivp_struct_entry_list.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_indicator_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_request_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_request_extra_options_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_resume_request_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_stat_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_optional_body.h"
#include "protocol/messages/struct/body/kivp_struct_path_request_extension_bodies.h"
#include "protocol/messages/struct/body/kivp_struct_source_indicator_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// The accessors every path operation body of an entry offers: Name is the accessor stem,
// member the owned body.
#define KIVP_BUNDLE_PATH_BODY_ACCESSORS(Name, member)                                                          \
    bool has##Name() const noexcept { return member != nullptr; }                                              \
    bool is##Name##Type(uint8_t type) const noexcept { return member != nullptr && member->isType(type); }     \
    void set##Name##Type(uint8_t type) { _obtain(member)->setType(type); }                                     \
    void clear##Name##Type() { _obtain(member)->clearType(); }                                                 \
    bool has##Name##Flags(uint8_t bits) const noexcept { return member != nullptr && member->hasFlags(bits); } \
    void set##Name##Flags(uint8_t bits) { _obtain(member)->setFlags(bits); }                                   \
    void clear##Name##Flags(uint8_t bits) { _obtain(member)->clearFlags(bits); }                               \
    char get##Name##PathSeparator() const noexcept { return member ? member->getPathSeparator() : 0; }         \
    uint16_t get##Name##PathLength() const noexcept { return member ? member->getPathLength() : 0; }           \
    const uint8_t* get##Name##PathPtr() const noexcept { return member ? member->getPathPtr() : nullptr; }     \
    void clear##Name() noexcept { _drop(member); }

// Extends the set above for bodies with a second group of flags; remove, rename and link have it,
// make directory and change attributes do not. As above, clearing flags goes through _obtain and
// so creates a missing body.
#define KIVP_BUNDLE_PATH_BODY_FLAGS_EXTENSION(Name, member)                                    \
    bool has##Name##FlagsExtension(uint8_t bits) const noexcept {                              \
        return member != nullptr && member->hasFlagsExtension(bits);                           \
    }                                                                                          \
    void set##Name##FlagsExtension(uint8_t bits) { _obtain(member)->setFlagsExtension(bits); } \
    void clear##Name##FlagsExtension(uint8_t bits) { _obtain(member)->clearFlagsExtension(bits); }

// One file entry of a multiple file request: a file indicator, an optional source
// indicator, one operation body and the optional bodies that go with it. On the wire it is
// only a run of bodies, chained in a fixed order; the bundle owns them all. Given an arena (its
// message's), it makes its single bodies and their byte copies there.
class KivpStructFileRequestExtensionBundle : public KivpStructEntryBundle {
public:
    // Handed on together with the line number wherever an exception or an allocation needs its
    // place of origin.
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileRequestExtensionBundle";

    // The arena is only pointed to, so it must outlive the bundle, whose single bodies lie in it.
    // Null is a valid value and the default.
    explicit KivpStructFileRequestExtensionBundle(KivpStructArena* arena = nullptr) noexcept
        : KivpStructEntryBundle(CLAZZ), arena_(arena) {}
    ~KivpStructFileRequestExtensionBundle() override;
    // Not copyable, because the slots own their bodies and last_ points at one of them; a copied
    // pointer would refer to a body of the other bundle.
    KivpStructFileRequestExtensionBundle(const KivpStructFileRequestExtensionBundle&) = delete;
    KivpStructFileRequestExtensionBundle& operator=(const KivpStructFileRequestExtensionBundle&) = delete;

    // May be called on an incomplete entry: it adds up what is there and does not demand an
    // operation body.
    uint64_t _length();
    // Chains and fixes the bodies; the entry's length, as _length() gives it.
    uint64_t _fix2send();
    // Has nothing to check, since s_recv itself throws when the operation body is missing.
    void _validate4recv() noexcept {}
    // Needs a preceding _fix2send, which sets the links and lengths of the bodies; throws when
    // there is no operation body.
    void s_send(filter::KivpMessageIOFilter* filter);
    // Gives the number of bytes read and leaves the id of what follows the entry in next_.
    size_t s_recv(filter::KivpMessageIOFilter* filter);

    // File indicator.
    void setSequence(uint32_t sequence) noexcept { fileIndicator_.setSequence(sequence); }
    // Needs no test for presence: the indicator is a plain member and part of every entry.
    uint32_t getSequence() const noexcept { return fileIndicator_.getSequence(); }

    // Source indicator.
    bool hasSourceIndex() const noexcept { return source_ != nullptr; }
    // Creates the source indicator on first use, which also makes the entry longer.
    void setSourceIndex(uint32_t index) { _obtain(source_)->setIndex(index); }
    // 0 is returned for a missing indicator as well as for index 0; hasSourceIndex tells them
    // apart.
    uint32_t getSourceIndex() const noexcept { return source_ ? source_->getIndex() : 0; }
    void clearSourceIndex() noexcept { _drop(source_); }

    // File request.
    bool hasFileRequestBody() const noexcept { return fileRequest_ != nullptr; }
    // False without a file request, so a caller may ask this of an entry that holds another
    // operation.
    bool isType(uint8_t type) const noexcept { return fileRequest_ != nullptr && fileRequest_->isType(type); }
    // Creates the file request when there is none. In an entry that already has, say, a remove
    // body, the file request then takes precedence and is the one that is sent. This goes for the
    // other setters of this group too.
    void setType(uint8_t type) { _obtain(fileRequest_)->setType(type); }
    // Also creates a missing file request, as do clearFlags, clearFileLength and
    // clearLastModified; none of them is a harmless no-op on an entry with another operation.
    void clearType() { _obtain(fileRequest_)->clearType(); }
    bool hasFlags(uint8_t bits) const noexcept { return fileRequest_ != nullptr && fileRequest_->hasFlags(bits); }
    void setFlags(uint8_t bits) { _obtain(fileRequest_)->setFlags(bits); }
    void clearFlags(uint8_t bits) { _obtain(fileRequest_)->clearFlags(bits); }
    // The length is one less than the number of bytes, 31 for a 32-byte digest. Algorithms 0 and 1
    // or a null pointer store no bytes and drop a digest set before.
    void setDigest(uint8_t algorithm, uint8_t lengthMinusOne, const uint8_t* bytes) {
        _obtain(fileRequest_)->setDigest(algorithm, lengthMinusOne, bytes);
    }
    uint8_t getDigestAlgorithm() const noexcept { return fileRequest_ ? fileRequest_->getDigestAlgorithm() : 0; }
    uint8_t getDigestLength() const noexcept { return fileRequest_ ? fileRequest_->getDigestLength() : 0; }
    // Null when there is no file request and when the file request carries no digest, so this is a
    // reliable test for presence.
    const uint8_t* getDigestPtr() const noexcept { return fileRequest_ ? fileRequest_->getDigestPtr() : nullptr; }
    // Gives 0 only when the file request is missing. A file request without a digest gives 1,
    // because its raw length 0 is read as length minus one.
    uint16_t getDigestLengthInBytes() const noexcept {
        return fileRequest_ ? fileRequest_->getDigestLengthInBytes() : 0;
    }
    uint16_t getDigestLengthInBits() const noexcept { return fileRequest_ ? fileRequest_->getDigestLengthInBits() : 0; }
    // The body throws for a null buffer with a length over zero. _obtain has run by then, so after
    // a refused first call the entry does have a file request, only without the attributes.
    void setFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes) {
        _obtain(fileRequest_)->setFileAttributes(type, length, bytes);
    }
    uint8_t getFileAttributesType() const noexcept { return fileRequest_ ? fileRequest_->getFileAttributesType() : 0; }
    uint16_t getFileAttributesLength() const noexcept {
        return fileRequest_ ? fileRequest_->getFileAttributesLength() : 0;
    }
    // Points at the copy held by the file request and is valid no longer than that body; clearing
    // or renewing it ends the use of the pointer.
    const uint8_t* getFileAttributesPtr() const noexcept {
        return fileRequest_ ? fileRequest_->getFileAttributesPtr() : nullptr;
    }
    void setFileAttributesRead(const ::luzo::io::LuzoFileAttributes::Fields& fields) {
        _obtain(fileRequest_)->setFileAttributesRead(fields);
    }
    void setFileAttributesRead(const ::luzo::io::LuzoFileAttributes& record) {
        _obtain(fileRequest_)->setFileAttributesRead(record);
    }
    // Null without a file request, so callers have to test the result before they use a field.
    const ::luzo::io::LuzoFileAttributes::Fields* getFileAttributesRead() const noexcept {
        return fileRequest_ ? fileRequest_->getFileAttributesRead() : nullptr;
    }
    // Bytes are copied, so the caller's buffer may change afterwards. The four switches only raise
    // flags: a call with isDirectory followed by one with isPath leaves both set.
    void setPath(char separator, uint16_t length, const uint8_t* bytes, bool isFile, bool isDirectory, bool isPath,
                 bool isRelative) {
        _obtain(fileRequest_)->setPath(separator, length, bytes, isFile, isDirectory, isPath, isRelative);
    }
    char getPathSeparator() const noexcept { return fileRequest_ ? fileRequest_->getPathSeparator() : 0; }
    uint16_t getPathLength() const noexcept { return fileRequest_ ? fileRequest_->getPathLength() : 0; }
    const uint8_t* getPathPtr() const noexcept { return fileRequest_ ? fileRequest_->getPathPtr() : nullptr; }
    // Length 0 with a null pointer is allowed and still marks the entry as a link, one without a
    // target name.
    void setLinkTargetName(uint16_t length, const uint8_t* bytes) {
        _obtain(fileRequest_)->setLinkTargetName(length, bytes);
    }
    uint16_t getLinkTargetNameLength() const noexcept {
        return fileRequest_ ? fileRequest_->getLinkTargetNameLength() : 0;
    }
    // Null for a link without a target too; whether the entry is a link is told by hasFlags with
    // the link flag.
    const uint8_t* getLinkTargetNamePtr() const noexcept {
        return fileRequest_ ? fileRequest_->getLinkTargetNamePtr() : nullptr;
    }
    // Needed to tell a file of length 0 from an entry that says nothing about the length, as
    // getFileLength gives 0 for both.
    bool hasFileLength() const noexcept { return fileRequest_ != nullptr && fileRequest_->hasFileLength(); }
    void setFileLength(uint64_t length) { _obtain(fileRequest_)->setFileLength(length); }
    uint64_t getFileLength() const noexcept { return fileRequest_ ? fileRequest_->getFileLength() : 0; }
    void clearFileLength() { _obtain(fileRequest_)->clearFileLength(); }
    bool hasLastModified() const noexcept { return fileRequest_ != nullptr && fileRequest_->hasLastModified(); }
    // The value is signed and keeps its sign on the wire; -2, for instance, is sent as FF FF FF FF
    // FF FF FF FE.
    void setLastModified(int64_t seconds) { _obtain(fileRequest_)->setLastModified(seconds); }
    int64_t getLastModified() const noexcept { return fileRequest_ ? fileRequest_->getLastModified() : 0; }
    void clearLastModified() { _obtain(fileRequest_)->clearLastModified(); }

    // File resume request.
    bool hasResumeRequest() const noexcept { return resume_ != nullptr; }
    // Creates the resume request, which may go out only beside a file request; with another
    // operation _fix2send throws.
    void setResumeRequestFlags(uint8_t bits) { _obtain(resume_)->setFlags(bits); }
    bool hasResumeRequestFlags(uint8_t bits) const noexcept { return resume_ != nullptr && resume_->hasFlags(bits); }
    // Unlike the other flag clearing methods, this one leaves a missing body missing. Creating it
    // would add a resume request to the wire, and a bare one would make _fix2send fail for an
    // entry without a file request.
    void clearResumeRequestFlags(uint8_t bits) noexcept {
        if (resume_ != nullptr) {
            resume_->clearFlags(bits);
        }
    }
    void clearResumeRequest() noexcept { _drop(resume_); }

    // Directory requests: the list, and the current one the accessors work on.
    size_t getNumberOfDirectoryRequests() const noexcept { return directories_.size(); }
    void fixDirectoryRequest() { directories_.fix(CLAZZ, __LINE__); }
    void resetDirectoryRequestIterator() noexcept { directories_.resetIterator(); }
    bool hasNextDirectoryRequest() const noexcept { return directories_.hasNext(); }
    void nextDirectoryRequest() { directories_.next(CLAZZ, __LINE__); }
    // Works on the current entry of the list and gives false when there is none, as on an empty
    // list.
    bool hasDirectoryRequestFlags(uint8_t bits) const noexcept {
        return directories_.current() != nullptr && directories_.current()->hasFlags(bits);
    }
    // Setters ask the list for a current entry through ensureCurrent, while getters only look at
    // current() and cope with null.
    void setDirectoryRequestFlags(uint8_t bits) { _current_directory()->setFlags(bits); }
    void clearDirectoryRequestFlags(uint8_t bits) { _current_directory()->clearFlags(bits); }
    void setDirectoryRequestFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes) {
        _current_directory()->setFileAttributes(type, length, bytes);
    }
    uint8_t getDirectoryRequestFileAttributesType() const noexcept {
        return directories_.current() ? directories_.current()->getFileAttributesType() : 0;
    }
    uint16_t getDirectoryRequestFileAttributesLength() const noexcept {
        return directories_.current() ? directories_.current()->getFileAttributesLength() : 0;
    }
    const uint8_t* getDirectoryRequestFileAttributesPtr() const noexcept {
        return directories_.current() ? directories_.current()->getFileAttributesPtr() : nullptr;
    }
    // Takes no separator and no kind switches, unlike the path of a file request.
    void setDirectoryRequestPath(uint16_t length, const uint8_t* bytes) {
        _current_directory()->setPath(length, bytes);
    }
    uint16_t getDirectoryRequestPathLength() const noexcept {
        return directories_.current() ? directories_.current()->getPathLength() : 0;
    }
    const uint8_t* getDirectoryRequestPathPtr() const noexcept {
        return directories_.current() ? directories_.current()->getPathPtr() : nullptr;
    }

    // Path operation bodies.
    KIVP_BUNDLE_PATH_BODY_ACCESSORS(RemoveFileRequest, remove_)
    KIVP_BUNDLE_PATH_BODY_FLAGS_EXTENSION(RemoveFileRequest, remove_)
    void setRemoveFileRequestPath(char separator, uint16_t length, const uint8_t* bytes, bool first, bool second,
                                  bool third, bool fourth) {
        // The four switches go on in the order given; what they mean is settled by the remove
        // body's own setPath.
        _obtain(remove_)->setPath(separator, length, bytes, first, second, third, fourth);
    }
    KIVP_BUNDLE_PATH_BODY_ACCESSORS(MakeDirectoryRequest, makeDirectory_)
    void setMakeDirectoryRequestPath(char separator, uint16_t length, const uint8_t* bytes) {
        // Goes through _obtain like the other path setters, so giving the path is enough to make
        // this body exist.
        _obtain(makeDirectory_)->setPath(separator, length, bytes);
    }
    KIVP_BUNDLE_PATH_BODY_ACCESSORS(RenameFileRequest, rename_)
    KIVP_BUNDLE_PATH_BODY_FLAGS_EXTENSION(RenameFileRequest, rename_)
    void setRenameFileRequestPath(char separator, uint16_t length, const uint8_t* bytes) {
        _obtain(rename_)->setPath(separator, length, bytes);
    }
    KIVP_BUNDLE_PATH_BODY_ACCESSORS(LinkFileRequest, link_)
    KIVP_BUNDLE_PATH_BODY_FLAGS_EXTENSION(LinkFileRequest, link_)
    void setLinkFileRequestPath(char separator, uint16_t length, const uint8_t* bytes) {
        _obtain(link_)->setPath(separator, length, bytes);
    }
    KIVP_BUNDLE_PATH_BODY_ACCESSORS(ChangeFileAttributesRequest, changeAttributes_)
    void setChangeFileAttributesRequestPath(char separator, uint16_t length, const uint8_t* bytes) {
        _obtain(changeAttributes_)->setPath(separator, length, bytes);
    }

    // File stat.
    bool hasFileStat() const noexcept { return fileStat_ != nullptr; }
    bool hasFileStatFlags(uint8_t bits) const noexcept { return fileStat_ != nullptr && fileStat_->hasFlags(bits); }
    void setFileStatFlags(uint8_t bits) { _obtain(fileStat_)->setFlags(bits); }
    // Creates the file stat when it is missing, so even clearing flags puts this body on the wire;
    // test hasFileStat first to avoid that.
    void clearFileStatFlags(uint8_t bits) { _obtain(fileStat_)->clearFlags(bits); }
    // Specifier and destination are two separate names in one body, each with its own separator
    // and length.
    void setFileStatSpecifier(char separator, uint16_t length, const uint8_t* bytes) {
        _obtain(fileStat_)->setSpecifier(separator, length, bytes);
    }
    char getFileStatSpecifierSeparator() const noexcept { return fileStat_ ? fileStat_->getSpecifierSeparator() : 0; }
    uint16_t getFileStatSpecifierLength() const noexcept { return fileStat_ ? fileStat_->getSpecifierLength() : 0; }
    const uint8_t* getFileStatSpecifierPtr() const noexcept {
        return fileStat_ ? fileStat_->getSpecifierPtr() : nullptr;
    }
    void setFileStatDestination(char separator, uint16_t length, const uint8_t* bytes) {
        _obtain(fileStat_)->setDestination(separator, length, bytes);
    }
    char getFileStatDestinationSeparator() const noexcept {
        return fileStat_ ? fileStat_->getDestinationSeparator() : 0;
    }
    uint16_t getFileStatDestinationLength() const noexcept { return fileStat_ ? fileStat_->getDestinationLength() : 0; }
    const uint8_t* getFileStatDestinationPtr() const noexcept {
        return fileStat_ ? fileStat_->getDestinationPtr() : nullptr;
    }
    // Kept in the file stat, apart from the attributes that setFileAttributes puts into the file
    // request; one entry can carry both.
    void setFileStatFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes) {
        _obtain(fileStat_)->setFileAttributes(type, length, bytes);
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
    // A further typed byte record beside the attributes, with its own type and length, so setting
    // one leaves the other's accessors to their own values.
    void setFileStatFileAnalysisInformation(uint8_t type, uint16_t length, const uint8_t* bytes) {
        _obtain(fileStat_)->setFileAnalysisInformation(type, length, bytes);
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
    // Stored in the file stat and not in a body of its own; setting a reason therefore creates
    // that body, and clearFileStat removes the reason with it.
    void setDeleteResultReason(uint16_t reason) { _obtain(fileStat_)->setDeleteResultReason(reason); }
    uint16_t getDeleteResultReason() const noexcept { return fileStat_ ? fileStat_->getDeleteResultReason() : 0; }
    // Takes names, attributes, analysis information and delete reason away in one step.
    void clearFileStat() noexcept { _drop(fileStat_); }

    // Extra options: the list, and the current one the accessors work on.
    size_t getNumberOfExtraOptions() const noexcept { return extraOptions_.size(); }
    void fixExtraOptions() { extraOptions_.fix(CLAZZ, __LINE__); }
    void resetExtraOptionsIterator() noexcept { extraOptions_.resetIterator(); }
    bool hasNextExtraOptions() const noexcept { return extraOptions_.hasNext(); }
    void nextExtraOptions() { extraOptions_.next(CLAZZ, __LINE__); }
    // Accepts only type 1, and only once for an extra options body; a second call on the same one
    // throws even with the same value. It also makes the option set that
    // getTransferFileRequestExtraOptions returns.
    void setOperationType(uint8_t type) { _current_extra_options()->setOperationType(type); }
    uint8_t getOperationType() const noexcept {
        return extraOptions_.current() ? extraOptions_.current()->getOperationType() : 0;
    }
    // Tests the current entry first, so it may be asked of an empty list too.
    bool hasTransferFileRequestExtraOptions() const noexcept {
        return extraOptions_.current() != nullptr && extraOptions_.current()->hasTransferFileRequestExtraOptions();
    }
    // Throws where the other getters fall back to 0 or null, so ask
    // hasTransferFileRequestExtraOptions first.
    KivpStructTransferFileRequestExtraOptions* getTransferFileRequestExtraOptions() const;

    // Abort.
    bool hasAbort() const noexcept { return abort_ != nullptr; }
    // The abort body goes last in the entry and does not replace the operation body, which
    // _fix2send still demands.
    void setAbortReason(uint16_t reason) { _obtain(abort_)->setReason(reason); }
    uint16_t getAbortReason() const noexcept { return abort_ ? abort_->getReason() : 0; }
    void clearAbort() noexcept { _drop(abort_); }

private:
    // The one place where single bodies come into being. A second call returns the same body, so a
    // row of setters fills one body; the pointer stays owned by the slot.
    template <class Body>
    Body* _obtain(KivpStructArenaPtr<Body>& slot) {
        if (slot == nullptr) {
            slot = _kivp_arena_new<Body>(arena_, CLAZZ, __LINE__);
            // The file request copies its names and attributes; they go to the arena too.
            if constexpr (std::is_same_v<Body, KivpStructFileRequestExtensionBody>) {
                // Done right after creation, before a setter can copy bytes. The constexpr test
                // keeps this call out of the versions for the other body types, which need not
                // offer _use_arena.
                slot->_use_arena(arena_);
            }
        }
        return slot.get();
    }
    // A fresh body in place of any earlier one, for a received body.
    template <class Body>
    Body* _renew(KivpStructArenaPtr<Body>& slot) {
        // Without the reset _obtain would return the old body, and its values could mix with those
        // just read.
        slot.reset();
        return _obtain(slot);
    }
    // For the body types with a clear method. The body before the dropped one still names its id,
    // so _fix2send has to run again before the entry is sent.
    template <class Body>
    void _drop(KivpStructArenaPtr<Body>& slot) noexcept {
        // The chain of the last fix no longer holds once one of its bodies is gone.
        if (slot != nullptr && last_ == slot.get()) {
            // The body is about to be destroyed, and last_ would otherwise be left pointing at it.
            last_ = nullptr;
        }
        slot.reset();
    }

    // For setters only: a getter must not go through here, since it should leave the list
    // unchanged.
    KivpStructDirectoryRequestExtensionBody* _current_directory() {
        return directories_.ensureCurrent(CLAZZ, __LINE__);
    }
    KivpStructFileRequestExtraOptionsExtensionBody* _current_extra_options() {
        return extraOptions_.ensureCurrent(CLAZZ, __LINE__);
    }
    // The operation body that is chained, written and counted, with its id; null when none.
    KivpStructExtensionBody* _operation_body(uint8_t* id) const noexcept;

    // Not owned; null when the bundle was made without an arena, and passed on as it is.
    KivpStructArena* arena_;
    // Held by value because it opens each entry and is the fixed start of the chain in _fix2send.
    KivpStructFileIndicatorExtensionBody fileIndicator_;
    // From here on a null slot means that the body is not part of the entry.
    KivpStructArenaPtr<KivpStructSourceIndicatorExtensionBody> source_;
    KivpStructArenaPtr<KivpStructFileRequestExtensionBody> fileRequest_;
    // This and the next four slots, together with fileRequest_, compete for the one operation of
    // the entry. Nothing stops a caller from filling several; _operation_body then decides.
    KivpStructArenaPtr<KivpStructRemoveFileRequestExtensionBody> remove_;
    KivpStructArenaPtr<KivpStructMakeDirectoryRequestExtensionBody> makeDirectory_;
    KivpStructArenaPtr<KivpStructRenameFileRequestExtensionBody> rename_;
    KivpStructArenaPtr<KivpStructLinkFileRequestExtensionBody> link_;
    KivpStructArenaPtr<KivpStructChangeFileAttributesRequestExtensionBody> changeAttributes_;
    // resume_ and fileStat_ follow the operation body on the wire in this order, and only when
    // that is a file request.
    KivpStructArenaPtr<KivpStructFileResumeRequestExtensionBody> resume_;
    KivpStructArenaPtr<KivpStructFileStatExtensionBody> fileStat_;
    // Each list is walked from its first entry even before a reset.
    KivpStructEntryList<KivpStructDirectoryRequestExtensionBody> directories_{
        KivpStructEntryList<KivpStructDirectoryRequestExtensionBody>::Walk::FROM_START};
    // Declared before the extra options but sent after them: the wire order is laid down in
    // _fix2send, s_send and s_recv, not by the order of the members.
    KivpStructArenaPtr<KivpStructAbortExtensionBody> abort_;
    KivpStructEntryList<KivpStructFileRequestExtraOptionsExtensionBody> extraOptions_{
        KivpStructEntryList<KivpStructFileRequestExtraOptionsExtensionBody>::Walk::FROM_START};
};

#undef KIVP_BUNDLE_PATH_BODY_ACCESSORS
#undef KIVP_BUNDLE_PATH_BODY_FLAGS_EXTENSION

}  // namespace _kiv::proto::msg::_struct::body
