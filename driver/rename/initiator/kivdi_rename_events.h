#pragma once

#include <cstdint>
#include <string>

#include "driver/rename/kivd_rename_event.h"

namespace _kiv::driver::rename::initiator {

class KivdiRenameEvent : public ::_kiv::driver::rename::KivdRenameEvent {};

class KivdiRenameFileEvent {
public:
    virtual ~KivdiRenameFileEvent() = default;
    void setValues(uint32_t sourceIndex, uint32_t sequence, const std::string& path, bool renamed, uint16_t reason) {
        sourceIndex_ = sourceIndex;
        sequence_ = sequence;
        path_ = path;
        renamed_ = renamed;
        reason_ = reason;
    }
    uint32_t getSourceIndex() const { return sourceIndex_; }
    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    bool isRenamed() const { return renamed_; }
    uint16_t getReason() const { return reason_; }

private:
    uint32_t sourceIndex_ = 0;
    uint32_t sequence_ = 0;
    std::string path_;
    bool renamed_ = false;
    uint16_t reason_ = 0;
};

// What the serving half tells about the operation and each of its files.
class KivdiRenameEventListener : public ::_kiv::driver::rename::KivdRenameEventListener {
public:
    ~KivdiRenameEventListener() override = default;
    virtual void fileOnWaiting(KivdiRenameFileEvent& event) = 0;
    virtual void fileOnConfirming(KivdiRenameFileEvent& event) = 0;
    virtual void fileOnAccepted(KivdiRenameFileEvent& event) = 0;
    virtual void fileOnRenaming(KivdiRenameFileEvent& event) = 0;
    virtual void fileOnRenamed(KivdiRenameFileEvent& event) = 0;
    virtual void fileOnNotifying(KivdiRenameFileEvent& event) = 0;
    virtual void fileOnCompleted(KivdiRenameFileEvent& event) = 0;
    virtual void fileOnRejected(KivdiRenameFileEvent& event) = 0;
    virtual void fileOnError(KivdiRenameFileEvent& event) = 0;
};

// The default: DEBUG lines only.
class KivdiRenameEventListenerImpl : public KivdiRenameEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameEventListenerImpl";

    void onBegin(KivdRenameEvent& event) override;
    void onCompleted(KivdRenameEvent& event) override;
    void onFailed(KivdRenameEvent& event) override;
    void fileOnWaiting(KivdiRenameFileEvent& event) override;
    void fileOnConfirming(KivdiRenameFileEvent& event) override;
    void fileOnAccepted(KivdiRenameFileEvent& event) override;
    void fileOnRenaming(KivdiRenameFileEvent& event) override;
    void fileOnRenamed(KivdiRenameFileEvent& event) override;
    void fileOnNotifying(KivdiRenameFileEvent& event) override;
    void fileOnCompleted(KivdiRenameFileEvent& event) override;
    void fileOnRejected(KivdiRenameFileEvent& event) override;
    void fileOnError(KivdiRenameFileEvent& event) override;
};

}  // namespace _kiv::driver::rename::initiator
