#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/kivd_responder.h"
#include "operations/chattr/responder/kivdr_chattr_manager.h"
#include "operations/chattr/responder/kivdr_chattr_modules.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::chattr {

namespace session {
class KivdChangeAttributeResponderSessionAdapter;
class KivdChangeAttributeSessionManager;
}  // namespace session

// The client half of the change-attribute operation: sends the remaining targets, answers each
// per-file notification of the serving side and records its result. The session adapter calls
// its notices on the session's receiver thread and its completions on the sender thread.
class KivdChangeAttributeResponder : public ::_kiv::driver::KivdResponder {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::KivdChangeAttributeResponder";
    // How often and how long a notice waits for the manager to be loaded.
    static constexpr int LOAD_WAIT_CHECKS_ = 30;
    static constexpr long long LOAD_WAIT_MICROSECONDS_ = 100000;

    ~KivdChangeAttributeResponder() override;

    // Takes the session manager (also when it fails).
    static KivdChangeAttributeResponder* load(session::KivdChangeAttributeSessionManager* sessionManager,
                                              const ::_kiv::node::KivnProperties& nodeProperties,
                                              ::_kiv::driver::KivdStringConverter* converter);

    void start() override;
    bool abort(unsigned short reason, bool immediately) override;
    void unload() override;
    bool isPerforming() const override;
    unsigned short getErrorCode() const override { return manager_.getReason(); }

    void queryStatistics(KivdChangeAttributeResponderStatistics& statistics) const { _queryStatistics(statistics); }
    void setEventListener(responder::KivdrChangeAttributeEventListener* listener) {
        manager_.setEventListener(listener);
    }
    void setOutputListener(responder::KivdrChangeAttributeOutputListener* listener) {
        manager_.setOutputListener(listener);
    }

    // The adapter's notices.
    void completeRequest(bool final);
    void completeFileResponse(uint32_t) {}
    void completeReset(unsigned short reason);
    void failRequest(bool) {}
    void failFileResponse(uint32_t) {}
    void failReset(unsigned short reason);
    void notifySignal(bool reset, unsigned short reason);
    void notifyRequest(bool final);
    void notifyRequestModuleFinished(uint8_t module);
    // KivdException (reason 0) for a request that is not of the change-attribute type.
    void notifyFileRequest(uint32_t sequence, uint32_t sourceIndex, bool changeAttributesType, bool modified,
                           char separator, uint16_t pathLength, const char* path, uint16_t abortReason);
    void notifyTransportIntoUnavailable();

    responder::KivdrChangeAttributeManager& getManager() { return manager_; }
    responder::KivdrChangeAttributeResponder& getResponderModule() { return responder_; }
    bool hasTargetSupplier() const { return supplier_ != nullptr; }

private:
    KivdChangeAttributeResponder(session::KivdChangeAttributeSessionManager* sessionManager,
                                 ::_kiv::driver::KivdStringConverter* converter);
    void _setup(const ::_kiv::node::KivnProperties& nodeProperties);
    void _waitForLoaded() const;
    session::KivdChangeAttributeResponderSessionAdapter* _checkAdapter() const;

    responder::KivdrChangeAttributeManager manager_;
    responder::KivdrChangeAttributeResponder responder_;
    std::unique_ptr<responder::KivdrChangeAttributeTargetSupplier> supplier_;
    std::unique_ptr<session::KivdChangeAttributeSessionManager> sessionManager_;
    std::unique_ptr<session::KivdChangeAttributeResponderSessionAdapter> adapter_;
};

}  // namespace _kiv::driver::chattr
