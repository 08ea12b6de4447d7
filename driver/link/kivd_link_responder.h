#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/kivd_responder.h"
#include "driver/link/kivd_link_event.h"
#include "driver/link/responder/kivdr_link_manager.h"
#include "driver/link/responder/kivdr_link_workers.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::link {

namespace session {
class KivdLinkResponderSessionAdapter;
class KivdLinkSessionManager;
}  // namespace session

// The client half of the link operation: supplies the targets, answers the serving side's
// confirm and notify requests and records each entry. The session adapter calls its notices on
// the session's receiver thread.
class KivdLinkResponder : public ::_kiv::driver::KivdResponder {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkResponder";

    ~KivdLinkResponder() override;

    // Takes the session manager (also when it fails: the half built so far is deleted with it).
    static KivdLinkResponder* load(session::KivdLinkSessionManager* sessionManager,
                                   const ::_kiv::node::KivnProperties& nodeProperties,
                                   ::_kiv::driver::KivdStringConverter* converter);

    void start() override;
    bool abort(unsigned short reason, bool immediately) override;
    void unload() override;
    bool isPerforming() const override;
    unsigned short getErrorCode() const override { return manager_.getReason(); }

    void queryStatistics(KivdLinkResponderStatistics& statistics) const;
    void setEventListener(responder::KivdrLinkEventListener* listener) { manager_.setEventListener(listener); }
    void setOutputListener(responder::KivdrLinkOutputListener* listener) { manager_.setOutputListener(listener); }
    void setConfirmationEventHandler(interaction::KivdrLinkConfirmationEventHandler* handler) {
        manager_.setConfirmationEventHandler(handler);
    }

    // The adapter's notices.
    void completeRequest(bool final);
    void completeFileResponse(uint32_t) {}
    void failRequest(bool) {}
    void failFileResponse(uint32_t) {}
    void completeReset(unsigned short reason);
    void failReset(unsigned short reason);
    void notifySignal(bool reset, unsigned short reason);
    void notifyRequest(bool final);
    void notifyRequestModuleFinished(uint8_t module);
    // KivdException (reason 0) for a request that is neither confirm nor notify.
    void notifyFileRequest(uint32_t sequence, uint32_t sourceIndex, bool confirm, bool notify, bool flag01,
                           bool extensionFlag01, bool flag02, char separator, size_t pathLength, const char* path,
                           bool flag20, bool flag10, bool flag20Again, uint16_t abortReason);
    void notifyHeaderBlockSize(uint32_t size);
    void notifyTransportIntoUnavailable();

    responder::KivdrLinkManager& getManager() { return manager_; }
    bool hasSourceSupplier() const { return sourceSupplier_ != nullptr; }

private:
    KivdLinkResponder(session::KivdLinkSessionManager* sessionManager, ::_kiv::driver::KivdStringConverter* converter);
    void _setup(const ::_kiv::node::KivnProperties& nodeProperties);
    session::KivdLinkResponderSessionAdapter* _checkAdapter() const;

    responder::KivdrLinkManager manager_;
    responder::KivdrLinkFileResponder fileResponder_;
    responder::KivdrLinkFileMonitor fileMonitor_;
    std::unique_ptr<responder::KivdrLinkSourceSupplier> sourceSupplier_;
    std::unique_ptr<session::KivdLinkSessionManager> sessionManager_;
    std::unique_ptr<session::KivdLinkResponderSessionAdapter> adapter_;
};

}  // namespace _kiv::driver::link
