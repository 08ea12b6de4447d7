/*
 * Hands the session's notices to two places: requested paths go to the invoker, which works
 * through them on its own thread, and the final request goes to the manager, which keeps the state
 * of the operation. A caller loads an instance, sets the event listener, starts it and unloads it
 * at the end. Notices about block sizes and finished or failed texts are accepted and dropped.
 */
#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_initiator.h"
#include "operations/listraw/initiator/kivdi_listraw_invoker.h"
#include "operations/listraw/initiator/kivdi_listraw_manager.h"
#include "operations/listraw/session/kivd_listraw_session_adapters.h"
#include "operations/listraw/session/kivd_listraw_session_manager.h"
#include "operations/text/kivd_text_forms.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::listraw {

// The serving half of the raw listing: admits or refuses each requested path and answers with
// the refusal texts and the exit code. The adapter calls its notices on the session's threads.
class KivdListRawInitiator
    : public ::_kiv::driver::text::KivdTextDriver<::_kiv::driver::KivdInitiator, initiator::KivdiListRawManager,
                                                  session::KivdListRawSessionManager,
                                                  session::KivdListRawInitiatorSessionAdapter, false> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::KivdListRawInitiator";

    ~KivdListRawInitiator() override;

    // Takes the session manager (also when it fails).
    static KivdListRawInitiator* load(session::KivdListRawSessionManager* sessionManager,
                                      const ::_kiv::node::KivnProperties& nodeProperties,
                                      ::_kiv::driver::KivdStringConverter* converter);

    void start() override { invoker_.start(); }
    void unload() override;
    void setEventListener(initiator::KivdiListRawEventListener* listener) { manager_.setEventListener(listener); }
    void queryStatistis(KivdListRawInitiatorStatistics& statistics) const { _queryStatistics(statistics); }

    // A request that is not final changes nothing here. A FIN is passed on just while the manager
    // is loaded; outside that state it is dropped without an error.
    void notifyRequest(bool fin) {
        if (manager_.isLoaded() && fin) {
            manager_.notifyFinReceived();
        }
    }
    void notifyRequestModuleFinished(uint8_t module);
    // Throws KivdException once notifyRequestPathFinished has closed the paths, and the late path
    // is not admitted.
    void notifyRequestPath(const std::string& path) { invoker_.notifyPath(path); }
    void notifyRequestPathFinished() { invoker_.notifyPathFinished(); }
    void notifyHeaderBlockSize(uint32_t) {}
    void notifyContentBlockSize(uint32_t) {}
    void completeText(uint32_t, uint16_t, bool) {}
    void failText(uint32_t, uint16_t, bool) {}

    initiator::KivdiListRawCommandInvoker& getInvoker() { return invoker_; }

private:
    KivdListRawInitiator(session::KivdListRawSessionManager* sessionManager,
                         ::_kiv::driver::KivdStringConverter* converter)
        : KivdTextDriver(sessionManager, converter) {}
    void _setup(const ::_kiv::node::KivnProperties& nodeProperties);

    // Destroyed before the base class and the manager it holds, so the invoker's thread has to be
    // over by then.
    initiator::KivdiListRawCommandInvoker invoker_;
};

}  // namespace _kiv::driver::listraw
