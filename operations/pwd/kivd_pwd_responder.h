#pragma once

#include <cstdint>

#include "driver/kivd_responder.h"
#include "operations/pwd/responder/kivdr_pwd_manager.h"
#include "operations/pwd/responder/kivdr_pwd_receiver.h"
#include "operations/pwd/session/kivd_pwd_session_adapters.h"
#include "operations/pwd/session/kivd_pwd_session_manager.h"
#include "operations/text/kivd_text_forms.h"

namespace _kiv::driver::pwd {

// The client half of the working-directory operation: prints the server's text.
class KivdPrintWorkingDirectoryResponder
    : public ::_kiv::driver::text::KivdTextDriver<::_kiv::driver::KivdResponder,
                                                  responder::KivdrPrintWorkingDirectoryManager,
                                                  session::KivdPrintWorkingDirectorySessionManager,
                                                  session::KivdPrintWorkingDirectoryResponderSessionAdapter, true> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::KivdPrintWorkingDirectoryResponder";

    ~KivdPrintWorkingDirectoryResponder() override;

    // Takes the session manager (also when it fails).
    static KivdPrintWorkingDirectoryResponder* load(session::KivdPrintWorkingDirectorySessionManager* sessionManager,
                                                    const ::_kiv::node::KivnProperties& nodeProperties,
                                                    ::_kiv::driver::KivdStringConverter* converter);

    void start() override { receiver_.start(); }
    void unload() override;
    void queryStatistics(KivdPrintWorkingDirectoryResponderStatistics& statistics) const {
        _queryStatistics(statistics);
    }
    void setEventListener(responder::KivdrPrintWorkingDirectoryEventListener* listener) {
        manager_.setEventListener(listener);
    }
    void setOutputListener(responder::KivdrPrintWorkingDirectoryOutputListener* listener) {
        manager_.setOutputListener(listener);
    }

    // The adapter's notices on the receiver thread; the text stays the adapter's.
    void notifyText(const KivdPrintWorkingDirectoryText* text);
    void notifyRequest(bool fin);
    void notifyRequestModuleFinished(uint8_t module);

private:
    KivdPrintWorkingDirectoryResponder(session::KivdPrintWorkingDirectorySessionManager* sessionManager,
                                       ::_kiv::driver::KivdStringConverter* converter)
        : KivdTextDriver(sessionManager, converter) {}
    void _setup(const ::_kiv::node::KivnProperties& nodeProperties);

    responder::KivdrPrintWorkingDirectoryReceiver receiver_;
};

}  // namespace _kiv::driver::pwd
