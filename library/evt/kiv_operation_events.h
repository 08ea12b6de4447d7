#pragma once

#include <cstdint>
#include <string>

#include "library/evt/kiv_event.h"

// The events of the single-operation programs: each operation's begin, end and failure, and for
// link, rename, remove and make-directory the per-file steps.

namespace kiv::evt::link {

class KivLinkEvent : public ::kiv::evt::KivEvent {
public:
    KivLinkEvent() = default;
    ~KivLinkEvent() override = default;

    uint16_t getReason() const { return reason_; }

protected:
    uint16_t reason_ = 0;
};

class KivLinkFileEvent : public ::kiv::evt::KivEvent {
public:
    KivLinkFileEvent() = default;
    ~KivLinkFileEvent() override = default;

    uint32_t getTargetIndex() const { return targetIndex_; }
    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    bool isCreated() const { return created_; }
    uint16_t getReason() const { return reason_; }

protected:
    uint32_t targetIndex_ = 0;
    uint32_t sequence_ = 0;
    std::string path_;
    bool created_ = false;
    uint16_t reason_ = 0;
};

class KivLinkEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivLinkEventListener() override = default;
    virtual void linkBegun(const KivLinkEvent& event) = 0;
    virtual void linkCompleted(const KivLinkEvent& event) = 0;
    virtual void linkFailed(const KivLinkEvent& event) = 0;
    virtual void fileWaiting(const KivLinkFileEvent& event) = 0;
    virtual void fileConfirming(const KivLinkFileEvent& event) = 0;
    virtual void fileAccepted(const KivLinkFileEvent& event) = 0;
    virtual void fileNotifying(const KivLinkFileEvent& event) = 0;
    virtual void fileCompleted(const KivLinkFileEvent& event) = 0;
    virtual void fileRejected(const KivLinkFileEvent& event) = 0;
    virtual void fileFailed(const KivLinkFileEvent& event) = 0;
};

}  // namespace kiv::evt::link

namespace kiv::evt::rename {

class KivRenameEvent : public ::kiv::evt::KivEvent {
public:
    KivRenameEvent() = default;
    ~KivRenameEvent() override = default;

    uint16_t getReason() const { return reason_; }

protected:
    uint16_t reason_ = 0;
};

class KivRenameFileEvent : public ::kiv::evt::KivEvent {
public:
    KivRenameFileEvent() = default;
    ~KivRenameFileEvent() override = default;

    uint32_t getSourceIndex() const { return sourceIndex_; }
    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    bool isRenamed() const { return renamed_; }
    uint16_t getReason() const { return reason_; }

protected:
    uint32_t sourceIndex_ = 0;
    uint32_t sequence_ = 0;
    std::string path_;
    bool renamed_ = false;
    uint16_t reason_ = 0;
};

class KivRenameEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivRenameEventListener() override = default;
    virtual void renameBegun(const KivRenameEvent& event) = 0;
    virtual void renameCompleted(const KivRenameEvent& event) = 0;
    virtual void renameFailed(const KivRenameEvent& event) = 0;
    virtual void fileWaiting(const KivRenameFileEvent& event) = 0;
    virtual void fileConfirming(const KivRenameFileEvent& event) = 0;
    virtual void fileAccepted(const KivRenameFileEvent& event) = 0;
    virtual void fileNotifying(const KivRenameFileEvent& event) = 0;
    virtual void fileCompleted(const KivRenameFileEvent& event) = 0;
    virtual void fileRejected(const KivRenameFileEvent& event) = 0;
    virtual void fileFailed(const KivRenameFileEvent& event) = 0;
};

}  // namespace kiv::evt::rename

namespace kiv::evt::remove {

class KivRemoveEvent : public ::kiv::evt::KivEvent {
public:
    KivRemoveEvent() = default;
    ~KivRemoveEvent() override = default;

    uint16_t getReason() const { return reason_; }

protected:
    uint16_t reason_ = 0;
};

class KivRemoveFileEvent : public ::kiv::evt::KivEvent {
public:
    KivRemoveFileEvent() = default;
    ~KivRemoveFileEvent() override = default;

    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    bool isDeleted() const { return deleted_; }
    bool isParentDeleted() const { return parentDeleted_; }
    uint16_t getReason() const { return reason_; }

protected:
    uint32_t sequence_ = 0;
    std::string path_;
    bool deleted_ = false;
    bool parentDeleted_ = false;
    uint16_t reason_ = 0;
};

// The operation's three steps, then the seven steps of each removed entry.
class KivRemoveEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivRemoveEventListener() override = default;
    virtual void removeBegun(const KivRemoveEvent& event) = 0;
    virtual void removeCompleted(const KivRemoveEvent& event) = 0;
    virtual void removeFailed(const KivRemoveEvent& event) = 0;
    virtual void fileWaiting(const KivRemoveFileEvent& event) = 0;
    virtual void fileConfirming(const KivRemoveFileEvent& event) = 0;
    virtual void fileAccepted(const KivRemoveFileEvent& event) = 0;
    virtual void fileNotifying(const KivRemoveFileEvent& event) = 0;
    virtual void fileCompleted(const KivRemoveFileEvent& event) = 0;
    virtual void fileRejected(const KivRemoveFileEvent& event) = 0;
    virtual void fileFailed(const KivRemoveFileEvent& event) = 0;
};

}  // namespace kiv::evt::remove

namespace kiv::evt::mkd {

class KivMakeDirectoryEvent : public ::kiv::evt::KivEvent {
public:
    KivMakeDirectoryEvent() = default;
    ~KivMakeDirectoryEvent() override = default;

    uint16_t getReason() const { return reason_; }

protected:
    uint16_t reason_ = 0;
};

// A root of its own, not a KivEvent.
class KivMakeDirectoryDirectoryEvent {
public:
    KivMakeDirectoryDirectoryEvent() = default;
    virtual ~KivMakeDirectoryDirectoryEvent() = default;

    uint32_t getDirectoryIndex() const { return directoryIndex_; }
    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    bool isCreated() const { return created_; }
    bool isParentCreated() const { return parentCreated_; }
    uint16_t getReason() const { return reason_; }

protected:
    uint32_t directoryIndex_ = 0;
    uint32_t sequence_ = 0;
    std::string path_;
    bool created_ = false;
    bool parentCreated_ = false;
    uint16_t reason_ = 0;
};

// The operation's three steps, then the six steps of each directory.
class KivMakeDirectoryEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivMakeDirectoryEventListener() override = default;
    virtual void makeDirectoryBegun(const KivMakeDirectoryEvent& event) = 0;
    virtual void makeDirectoryCompleted(const KivMakeDirectoryEvent& event) = 0;
    virtual void makeDirectoryFailed(const KivMakeDirectoryEvent& event) = 0;
    virtual void directoryWaiting(const KivMakeDirectoryDirectoryEvent& event) = 0;
    virtual void directoryConfirming(const KivMakeDirectoryDirectoryEvent& event) = 0;
    virtual void directoryAccepted(const KivMakeDirectoryDirectoryEvent& event) = 0;
    virtual void directoryCompleted(const KivMakeDirectoryDirectoryEvent& event) = 0;
    virtual void directoryRejected(const KivMakeDirectoryDirectoryEvent& event) = 0;
    virtual void directoryFailed(const KivMakeDirectoryDirectoryEvent& event) = 0;
};

}  // namespace kiv::evt::mkd

namespace kiv::evt::list {

class KivListEvent : public ::kiv::evt::KivEvent {
public:
    KivListEvent() = default;
    ~KivListEvent() override = default;

    uint16_t getReason() { return reason_; }

protected:
    uint16_t reason_ = 0;
};

class KivListEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivListEventListener() override = default;
    virtual void listBegun(const KivListEvent& event) = 0;
    virtual void listCompleted(const KivListEvent& event) = 0;
    virtual void listFailed(const KivListEvent& event) = 0;
};

}  // namespace kiv::evt::list

namespace kiv::evt::listraw {

class KivListRawEvent : public ::kiv::evt::KivEvent {
public:
    KivListRawEvent() = default;
    ~KivListRawEvent() override = default;

    uint16_t getReason() const { return reason_; }

protected:
    uint16_t reason_ = 0;
};

class KivListRawEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivListRawEventListener() override = default;
    virtual void listRawBegun(const KivListRawEvent& event) = 0;
    virtual void listRawCompleted(const KivListRawEvent& event) = 0;
    virtual void listRawFailed(const KivListRawEvent& event) = 0;
};

}  // namespace kiv::evt::listraw

namespace kiv::evt::findraw {

class KivFindRawEvent : public ::kiv::evt::KivEvent {
public:
    KivFindRawEvent() = default;
    ~KivFindRawEvent() override = default;

    uint16_t getReason() const { return reason_; }

protected:
    uint16_t reason_ = 0;
};

class KivFindRawEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivFindRawEventListener() override = default;
    virtual void findRawBegun(const KivFindRawEvent& event) = 0;
    virtual void findRawCompleted(const KivFindRawEvent& event) = 0;
    virtual void findRawFailed(const KivFindRawEvent& event) = 0;
};

}  // namespace kiv::evt::findraw

namespace kiv::evt::pwd {

class KivPrintWorkingDirectoryEvent : public ::kiv::evt::KivEvent {
public:
    KivPrintWorkingDirectoryEvent() = default;
    ~KivPrintWorkingDirectoryEvent() override = default;

    uint16_t getReason() const { return reason_; }

protected:
    uint16_t reason_ = 0;
};

class KivPrintWorkingDirectoryEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivPrintWorkingDirectoryEventListener() override = default;
    virtual void printWorkingDirectoryBegun(const KivPrintWorkingDirectoryEvent& event) = 0;
    virtual void printWorkingDirectoryCompleted(const KivPrintWorkingDirectoryEvent& event) = 0;
    virtual void printWorkingDirectoryFailed(const KivPrintWorkingDirectoryEvent& event) = 0;
};

}  // namespace kiv::evt::pwd

namespace kiv::evt::cwd {

class KivChangeWorkingDirectoryEvent : public ::kiv::evt::KivEvent {
public:
    KivChangeWorkingDirectoryEvent() = default;
    ~KivChangeWorkingDirectoryEvent() override = default;

    uint16_t getReason() const { return reason_; }

protected:
    uint16_t reason_ = 0;
};

class KivChangeWorkingDirectoryEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivChangeWorkingDirectoryEventListener() override = default;
    virtual void changeWorkingDirectoryBegun(const KivChangeWorkingDirectoryEvent& event) = 0;
    virtual void changeWorkingDirectoryCompleted(const KivChangeWorkingDirectoryEvent& event) = 0;
    virtual void changeWorkingDirectoryFailed(const KivChangeWorkingDirectoryEvent& event) = 0;
};

}  // namespace kiv::evt::cwd

namespace kiv::evt::chattr {

class KivChangeAttributeEvent : public ::kiv::evt::KivEvent {
public:
    KivChangeAttributeEvent() = default;
    ~KivChangeAttributeEvent() override = default;

    uint16_t getReason() const { return reason_; }

protected:
    uint16_t reason_ = 0;
};

class KivChangeAttributeEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivChangeAttributeEventListener() override = default;
    virtual void changeAttributeBegun(const KivChangeAttributeEvent& event) = 0;
    virtual void changeAttributeCompleted(const KivChangeAttributeEvent& event) = 0;
    virtual void changeAttributeFailed(const KivChangeAttributeEvent& event) = 0;
};

}  // namespace kiv::evt::chattr

namespace kiv::evt::rop {

class KivRemoteOperationEvent : public ::kiv::evt::KivEvent {
public:
    KivRemoteOperationEvent() = default;
    ~KivRemoteOperationEvent() override = default;

    uint16_t getReason() const { return reason_; }

protected:
    uint16_t reason_ = 0;
};

class KivRemoteOperationEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivRemoteOperationEventListener() override = default;
    virtual void remoteOperationBegun(const KivRemoteOperationEvent& event) = 0;
    virtual void remoteOperationCompleted(const KivRemoteOperationEvent& event) = 0;
    virtual void remoteOperationFailed(const KivRemoteOperationEvent& event) = 0;
};

}  // namespace kiv::evt::rop
