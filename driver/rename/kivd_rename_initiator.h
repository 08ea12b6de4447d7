#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/kivd_initiator.h"
#include "driver/rename/kivd_rename_event.h"
#include "driver/rename/initiator/kivdi_rename_manager.h"
#include "driver/rename/initiator/kivdi_rename_modules.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::rename {

namespace session {
class KivdRenameInitiatorSessionAdapter;
class KivdRenameSessionManager;
}  // namespace session

// The serving half of the rename operation: finds the files of the sources, asks the client to
// confirm each rename, renames the accepted files and reports each one. The session adapter calls
// its entry points on the session's threads.
class KivdRenameInitiator : public ::_kiv::driver::KivdInitiator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameInitiator";

    ~KivdRenameInitiator() override;

    // Takes the session manager (also when it fails).
    static KivdRenameInitiator* load(session::KivdRenameSessionManager* sessionManager,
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
    void queryStatistis(KivdRenameInitiatorStatistics& statistics) const;
    void setEventListener(initiator::KivdiRenameEventListener* listener) { manager_.setEventListener(listener); }

    initiator::KivdiRenameManager& getManager() { return manager_; }
    initiator::KivdiRenameFileFinder& getFinder() { return finder_; }
    initiator::KivdiRenameFileRequester& getRequester() { return requester_; }
    initiator::KivdiRenameRenameInvoker& getInvoker() { return invoker_; }

private:
    KivdRenameInitiator(session::KivdRenameSessionManager* sessionManager, ::_kiv::driver::KivdStringConverter* converter);
    void _setup(const ::_kiv::node::KivnProperties& nodeProperties);
    session::KivdRenameInitiatorSessionAdapter* _checkAdapter() const;

    initiator::KivdiRenameManager manager_;
    initiator::KivdiRenameFileFinder finder_;
    initiator::KivdiRenameFileRequester requester_;
    initiator::KivdiRenameRenameInvoker invoker_;
    std::unique_ptr<session::KivdRenameInitiatorSessionAdapter> adapter_;
    std::unique_ptr<session::KivdRenameSessionManager> sessionManager_;
};

}  // namespace _kiv::driver::rename
