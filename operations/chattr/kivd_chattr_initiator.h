#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/kivd_initiator.h"
#include "operations/chattr/initiator/kivdi_chattr_manager.h"
#include "operations/chattr/initiator/kivdi_chattr_modules.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::chattr {

namespace session {
class KivdChangeAttributeInitiatorSessionAdapter;
class KivdChangeAttributeSessionManager;
}  // namespace session

// The serving half of the change-attribute operation: finds the files of the targets, changes
// their attributes and notifies the client of each. The session adapter calls its notices on
// the session's receiver thread and its completions on the sender thread.
class KivdChangeAttributeInitiator : public ::_kiv::driver::KivdInitiator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::KivdChangeAttributeInitiator";

    ~KivdChangeAttributeInitiator() override;

    // Takes the session manager (also when it fails).
    static KivdChangeAttributeInitiator* load(session::KivdChangeAttributeSessionManager* sessionManager,
                                              const ::_kiv::node::KivnProperties& nodeProperties,
                                              ::_kiv::driver::KivdStringConverter* converter);

    void start() override;
    bool abort(unsigned short reason, bool immediately) override;
    void unload() override;
    bool isPerforming() const override;
    unsigned short getErrorCode() const override { return manager_.getReason(); }

    void queryStatistis(KivdChangeAttributeInitiatorStatistics& statistics) const { _queryStatistics(statistics); }
    void setEventListener(initiator::KivdiChangeAttributeEventListener* listener) {
        manager_.setEventListener(listener);
    }

    // The adapter's notices.
    void completeRequest(bool final);
    void completeFileRequest(uint32_t) {}
    void completeReset(unsigned short reason);
    void failRequest(bool) {}
    void failFileRequest(uint32_t) {}
    void failReset(unsigned short reason);
    void notifyRequest(bool final);
    void notifyRequestModuleFinished(uint8_t module);
    void notifyRequestTarget(const std::string& path) { finder_.notifyTarget(path); }
    void notifyRequestTargetFinished() { finder_.notifyTargetFinished(); }
    void notifySignal(bool reset, unsigned short reason);
    // LuzoRuntimeException unless exactly one of ack and err is set.
    void notifyFileResponse(uint32_t sequence, bool ack, bool err, uint16_t reason);
    void notifyHeaderBlockSize(uint32_t) {}
    void notifyContentBlockSize(uint32_t) {}
    void notifyTransportIntoUnavailable();

    initiator::KivdiChangeAttributeManager& getManager() { return manager_; }
    initiator::KivdiChangeAttributeFinder& getFinder() { return finder_; }
    initiator::KivdiChangeAttributeModifier& getModifier() { return modifier_; }
    initiator::KivdiChangeAttributeRequester& getRequester() { return requester_; }

private:
    KivdChangeAttributeInitiator(session::KivdChangeAttributeSessionManager* sessionManager,
                                 ::_kiv::driver::KivdStringConverter* converter);
    void _setup(const ::_kiv::node::KivnProperties& nodeProperties);
    session::KivdChangeAttributeInitiatorSessionAdapter* _checkAdapter() const;

    initiator::KivdiChangeAttributeManager manager_;
    initiator::KivdiChangeAttributeFinder finder_;
    initiator::KivdiChangeAttributeRequester requester_;
    initiator::KivdiChangeAttributeModifier modifier_;
    std::unique_ptr<session::KivdChangeAttributeSessionManager> sessionManager_;
    std::unique_ptr<session::KivdChangeAttributeInitiatorSessionAdapter> adapter_;
};

}  // namespace _kiv::driver::chattr
