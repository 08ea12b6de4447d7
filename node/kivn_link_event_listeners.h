#pragma once

#include <cstdint>

#include "driver/link/initiator/kivdi_link_types.h"
#include "driver/link/responder/kivdr_link_types.h"
#include "node/kivn_first_file_reason.h"

namespace _kiv::node {

// Stands in front of the caller's listener of the serving side's link module: every event goes
// to the module's logging listener (unless the caller's replaces it), then to the caller's; file
// results feed the first file reason.
class KivnLinkInitiatorEventListener : public ::_kiv::driver::link::initiator::KivdiLinkEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnLinkInitiatorEventListener";
    using Listener = ::_kiv::driver::link::initiator::KivdiLinkEventListener;
    using FileEvent = ::_kiv::driver::link::initiator::KivdiLinkFileEvent;
    using RunEvent = ::_kiv::driver::link::KivdLinkEvent;

    // LuzoStdException when it cannot be allocated.
    static KivnLinkInitiatorEventListener* createInstance(Listener* userListener, bool useUserOnly);
    KivnLinkInitiatorEventListener(Listener* userListener, bool useUserOnly);
    KivnLinkInitiatorEventListener(const KivnLinkInitiatorEventListener&) = delete;
    KivnLinkInitiatorEventListener& operator=(const KivnLinkInitiatorEventListener&) = delete;
    ~KivnLinkInitiatorEventListener() override;

    void onBegin(RunEvent& event) override;
    void onCompleted(RunEvent& event) override;
    void onFailed(RunEvent& event) override;
    void fileOnWaiting(FileEvent& event) override;
    void fileOnConfirming(FileEvent& event) override;
    void fileOnAccepted(FileEvent& event) override;
    void fileOnCreating(FileEvent& event) override;
    void fileOnCreated(FileEvent& event) override;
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

    ::_kiv::driver::link::initiator::KivdiLinkEventListenerImpl defaultListener_;
    Listener* defaultTarget_ = nullptr;
    Listener* userListener_ = nullptr;
    uint16_t reason_ = 0;
    KivnFirstFileReason reasonFile_;
};

// The client module's twin.
class KivnLinkResponderEventListener : public ::_kiv::driver::link::responder::KivdrLinkEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnLinkResponderEventListener";
    using Listener = ::_kiv::driver::link::responder::KivdrLinkEventListener;
    using FileEvent = ::_kiv::driver::link::responder::KivdrLinkFileEvent;
    using RunEvent = ::_kiv::driver::link::KivdLinkEvent;

    static KivnLinkResponderEventListener* createInstance(Listener* userListener, bool useUserOnly);
    KivnLinkResponderEventListener(Listener* userListener, bool useUserOnly);
    KivnLinkResponderEventListener(const KivnLinkResponderEventListener&) = delete;
    KivnLinkResponderEventListener& operator=(const KivnLinkResponderEventListener&) = delete;
    ~KivnLinkResponderEventListener() override;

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

    ::_kiv::driver::link::responder::KivdrLinkEventListenerImpl defaultListener_;
    Listener* defaultTarget_ = nullptr;
    Listener* userListener_ = nullptr;
    uint16_t reason_ = 0;
    KivnFirstFileReason reasonFile_;
};

}  // namespace _kiv::node
