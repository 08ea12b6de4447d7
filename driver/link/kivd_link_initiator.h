#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/kivd_initiator.h"
#include "driver/kivd_operation_statistics.h"
#include "driver/link/initiator/kivdi_link_manager.h"
#include "driver/link/initiator/kivdi_link_modules.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::link {

namespace session {
class KivdLinkInitiatorSessionAdapter;
class KivdLinkSessionManager;
}  // namespace session

// The serving half's counts.
class KivdLinkInitiatorStatistics
    : public ::_kiv::driver::KivdOperationStatistics<::_kiv::driver::KivdInitiatorStatistics, true> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkInitiatorStatistics";
};

// The serving half of the link operation: finds the targets, asks the client to confirm each
// link, makes the accepted links and reports each one. The session adapter calls its entry
// points on the session's threads.
class KivdLinkInitiator : public ::_kiv::driver::KivdInitiator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkInitiator";

    ~KivdLinkInitiator() override;

    // Takes the session manager (also when it fails).
    static KivdLinkInitiator* load(session::KivdLinkSessionManager* sessionManager,
                                   const ::_kiv::node::KivnProperties& nodeProperties,
                                   ::_kiv::driver::KivdStringConverter* converter);

    void start() override;
    bool abort(unsigned short reason, bool immediately) override;
    void unload() override;
    bool isPerforming() const override;
    unsigned short getErrorCode() const override { return manager_.getReason(); }

    void completeRequest(bool final);
    void completeFileRequest(uint32_t) {}
    void failRequest(bool) {}
    void failFileRequest(uint32_t) {}
    void completeReset(unsigned short reason);
    void failReset(unsigned short reason);
    void notifySignal(bool reset, unsigned short reason);
    void notifyRequest(bool final);
    void notifyRequestModuleFinished(uint8_t module);
    void notifyRequestSource(const std::string& text) { finder_.notifySource(text); }
    void notifyRequestSourceFinished() { finder_.notifySourceFinished(); }
    // LuzoRuntimeException when acknowledged and error are both set or neither.
    void notifyFileResponse(uint32_t sequence, bool acknowledged, bool error, uint16_t reason);
    void notifyHeaderBlockSize(uint32_t size) { requester_.notifyBlockSize(size); }
    void notifyTransportIntoUnavailable();
    void queryStatistis(KivdLinkInitiatorStatistics& statistics) const;
    void setEventListener(initiator::KivdiLinkEventListener* listener) { manager_.setEventListener(listener); }

    initiator::KivdiLinkManager& getManager() { return manager_; }
    initiator::KivdiLinkFileFinder& getFinder() { return finder_; }
    initiator::KivdiLinkFileRequester& getRequester() { return requester_; }
    initiator::KivdiLinkLinkCreator& getCreator() { return creator_; }

private:
    KivdLinkInitiator(session::KivdLinkSessionManager* sessionManager, ::_kiv::driver::KivdStringConverter* converter);
    void _setup(const ::_kiv::node::KivnProperties& nodeProperties);
    session::KivdLinkInitiatorSessionAdapter* _checkAdapter() const;

    initiator::KivdiLinkManager manager_;
    initiator::KivdiLinkFileFinder finder_;
    initiator::KivdiLinkFileRequester requester_;
    initiator::KivdiLinkLinkCreator creator_;
    std::unique_ptr<session::KivdLinkInitiatorSessionAdapter> adapter_;
    std::unique_ptr<session::KivdLinkSessionManager> sessionManager_;
};

}  // namespace _kiv::driver::link
