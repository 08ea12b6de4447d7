#pragma once

#include <cstdint>

#include "driver/rename/initiator/kivdi_rename_events.h"
#include "driver/rename/responder/kivdr_rename_types.h"
#include "node/kivn_first_file_reason.h"

namespace _kiv::node {

// Stands in front of the caller's listener of the serving side's rename module: every event goes
// to the module's logging listener (unless the caller's replaces it), then to the caller's; file
// results feed the first file reason.
class KivnRenameInitiatorEventListener : public ::_kiv::driver::rename::initiator::KivdiRenameEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnRenameInitiatorEventListener";
    using Listener = ::_kiv::driver::rename::initiator::KivdiRenameEventListener;
    using FileEvent = ::_kiv::driver::rename::initiator::KivdiRenameFileEvent;
    using RunEvent = ::_kiv::driver::rename::KivdRenameEvent;

    // LuzoStdException when it cannot be allocated.
    static KivnRenameInitiatorEventListener* createInstance(Listener* userListener, bool useUserOnly);
    KivnRenameInitiatorEventListener(Listener* userListener, bool useUserOnly);
    KivnRenameInitiatorEventListener(const KivnRenameInitiatorEventListener&) = delete;
    KivnRenameInitiatorEventListener& operator=(const KivnRenameInitiatorEventListener&) = delete;
    ~KivnRenameInitiatorEventListener() override;

    void onBegin(RunEvent& event) override;
    void onCompleted(RunEvent& event) override;
    void onFailed(RunEvent& event) override;
    void fileOnWaiting(FileEvent& event) override;
    void fileOnConfirming(FileEvent& event) override;
    void fileOnAccepted(FileEvent& event) override;
    void fileOnRenaming(FileEvent& event) override;
    void fileOnRenamed(FileEvent& event) override;
    void fileOnNotifying(FileEvent& event) override;
    void fileOnCompleted(FileEvent& event) override;
    void fileOnRejected(FileEvent& event) override;
    void fileOnError(FileEvent& event) override;

    virtual uint16_t getReason() const { return reason_; }
    virtual uint16_t getReasonFile() const { return reasonFile_.get(); }

protected:
    uint16_t _updateReasonFile(uint16_t reason) { return reasonFile_.update(reason); }

private:
    void _destruct();

    ::_kiv::driver::rename::initiator::KivdiRenameEventListenerImpl defaultListener_;
    Listener* defaultTarget_ = nullptr;
    Listener* userListener_ = nullptr;
    uint16_t reason_ = 0;
    KivnFirstFileReason reasonFile_;
};

// The client module's twin.
class KivnRenameResponderEventListener : public ::_kiv::driver::rename::responder::KivdrRenameEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnRenameResponderEventListener";
    using Listener = ::_kiv::driver::rename::responder::KivdrRenameEventListener;
    using FileEvent = ::_kiv::driver::rename::responder::KivdrRenameFileEvent;
    using RunEvent = ::_kiv::driver::rename::KivdRenameEvent;

    static KivnRenameResponderEventListener* createInstance(Listener* userListener, bool useUserOnly);
    KivnRenameResponderEventListener(Listener* userListener, bool useUserOnly);
    KivnRenameResponderEventListener(const KivnRenameResponderEventListener&) = delete;
    KivnRenameResponderEventListener& operator=(const KivnRenameResponderEventListener&) = delete;
    ~KivnRenameResponderEventListener() override;

    void onBegin(RunEvent& event) override;
    void onCompleted(RunEvent& event) override;
    void onFailed(RunEvent& event) override;
    void fileOnWaiting(FileEvent& event) override;
    void fileOnConfirming(FileEvent& event) override;
    void fileOnAccepted(FileEvent& event) override;
    void fileOnNotifying(FileEvent& event) override;
    void fileOnCompleted(FileEvent& event) override;
    void fileOnRejected(FileEvent& event) override;
    void fileOnError(FileEvent& event) override;

    virtual uint16_t getReason() const { return reason_; }
    virtual uint16_t getReasonFile() const { return reasonFile_.get(); }

protected:
    uint16_t _updateReasonFile(uint16_t reason) { return reasonFile_.update(reason); }

private:
    void _destruct();

    ::_kiv::driver::rename::responder::KivdrRenameEventListenerImpl defaultListener_;
    Listener* defaultTarget_ = nullptr;
    Listener* userListener_ = nullptr;
    uint16_t reason_ = 0;
    KivnFirstFileReason reasonFile_;
};

}  // namespace _kiv::node
