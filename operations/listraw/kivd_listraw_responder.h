#pragma once

#include <cstdint>
#include <memory>

#include "driver/kivd_responder.h"
#include "operations/listraw/responder/kivdr_listraw_manager.h"
#include "operations/listraw/responder/kivdr_listraw_modules.h"
#include "operations/listraw/session/kivd_listraw_session_adapters.h"
#include "operations/listraw/session/kivd_listraw_session_manager.h"
#include "operations/text/kivd_text_forms.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::listraw {

// The client half of the raw listing: sends the remaining paths and prints the server's texts
// and exit code. The adapter calls its notices on the session's receiver thread.
class KivdListRawResponder
    : public ::_kiv::driver::text::KivdTextDriver<::_kiv::driver::KivdResponder, responder::KivdrListRawManager,
                                                  session::KivdListRawSessionManager,
                                                  session::KivdListRawResponderSessionAdapter, true> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::KivdListRawResponder";

    ~KivdListRawResponder() override;

    // Takes the session manager (also when it fails).
    static KivdListRawResponder* load(session::KivdListRawSessionManager* sessionManager,
                                      const ::_kiv::node::KivnProperties& nodeProperties,
                                      ::_kiv::driver::KivdStringConverter* converter);

    void start() override;
    void unload() override;

    void queryStatistics(KivdListRawResponderStatistics& statistics) const { _queryStatistics(statistics); }
    void setEventListener(responder::KivdrListRawEventListener* listener) { manager_.setEventListener(listener); }
    void setOutputListener(responder::KivdrListRawOutputListener* listener) { manager_.setOutputListener(listener); }

    // The adapter's notices on the receiver thread; the text stays the adapter's.
    void notifyText(const KivdListRawText* text);
    // A final request (fin) or the request carrying the exit code.
    void notifyRequest(bool fin, uint16_t exitCode);
    void notifyRequestModuleFinished(uint8_t module);

    bool hasPathSupplier() const { return pathSupplier_ != nullptr; }

private:
    KivdListRawResponder(session::KivdListRawSessionManager* sessionManager,
                         ::_kiv::driver::KivdStringConverter* converter)
        : KivdTextDriver(sessionManager, converter) {}
    void _setup(const ::_kiv::node::KivnProperties& nodeProperties);
    void _stopModules();

    responder::KivdrListRawCommandReceiver receiver_;
    std::unique_ptr<responder::KivdrListRawPathSupplier> pathSupplier_;
};

}  // namespace _kiv::driver::listraw
