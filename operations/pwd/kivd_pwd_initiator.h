#pragma once

#include <cstdint>

#include "driver/kivd_initiator.h"
#include "operations/pwd/initiator/kivdi_pwd_manager.h"
#include "operations/pwd/initiator/kivdi_pwd_resolver.h"
#include "operations/pwd/session/kivd_pwd_session_adapters.h"
#include "operations/pwd/session/kivd_pwd_session_manager.h"
#include "operations/text/kivd_text_forms.h"

namespace _kiv::driver::pwd {

// The serving half of the working-directory operation: sends the session's working directory.
class KivdPrintWorkingDirectoryInitiator
    : public ::_kiv::driver::text::KivdTextDriver<::_kiv::driver::KivdInitiator,
                                                  initiator::KivdiPrintWorkingDirectoryManager,
                                                  session::KivdPrintWorkingDirectorySessionManager,
                                                  session::KivdPrintWorkingDirectoryInitiatorSessionAdapter, false> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator";

    ~KivdPrintWorkingDirectoryInitiator() override;

    // Takes the session manager (also when it fails).
    static KivdPrintWorkingDirectoryInitiator* load(session::KivdPrintWorkingDirectorySessionManager* sessionManager,
                                                    const ::_kiv::node::KivnProperties& nodeProperties,
                                                    ::_kiv::driver::KivdStringConverter* converter);

    void start() override { resolver_.start(); }
    void unload() override;
    void setEventListener(initiator::KivdiPrintWorkingDirectoryEventListener* listener) {
        manager_.setEventListener(listener);
    }
    void queryStatistis(KivdPrintWorkingDirectoryInitiatorStatistics& statistics) const {
        _queryStatistics(statistics);
    }

    void notifyRequest(bool fin) {
        if (manager_.isLoaded() && fin) {
            manager_.notifyFinReceived();
        }
    }
    void notifyRequestModuleFinished(uint8_t module);
    void notifyHeaderBlockSize(uint32_t) {}
    void notifyContentBlockSize(uint32_t) {}
    void completeText(uint32_t, uint16_t) {}
    void failText(uint32_t, uint16_t) {}

private:
    KivdPrintWorkingDirectoryInitiator(session::KivdPrintWorkingDirectorySessionManager* sessionManager,
                                       ::_kiv::driver::KivdStringConverter* converter)
        : KivdTextDriver(sessionManager, converter) {}
    void _setup(const ::_kiv::node::KivnProperties& nodeProperties);

    initiator::KivdiPrintWorkingDirectoryResolver resolver_;
};

}  // namespace _kiv::driver::pwd
