// Stands in for the serving half's entry point until that half lands: records each load and
// builds an idle initiator, so the loader's role choice can be tested. Linked into the driver
// tests only.

#include <atomic>

#include "driver/rename/kivd_rename_initiator.h"
#include "driver/rename/session/kivd_rename_session_manager.h"

namespace kivd_rename_test {
std::atomic<int> initiatorLoads {0};
}  // namespace kivd_rename_test

namespace {

class RecordingInitiator : public _kiv::driver::rename::KivdRenameInitiator {
public:
    void start() override {}
    bool abort(unsigned short, bool) override { return false; }
    void unload() override {}
    bool isPerforming() const override { return false; }
    unsigned short getErrorCode() const override { return 0; }
    void completeRequest(bool) override {}
    void completeFileRequest(uint32_t) override {}
    void failRequest(bool) override {}
    void failFileRequest(uint32_t) override {}
    void completeReset(unsigned short) override {}
    void failReset(unsigned short) override {}
    void notifySignal(bool, unsigned short) override {}
    void notifyRequest(bool) override {}
    void notifyRequestModuleFinished(uint8_t) override {}
    void notifyRequestSource(const std::string&) override {}
    void notifyRequestSourceFinished() override {}
    void notifyFileResponse(uint32_t, bool, bool, uint16_t) override {}
    void notifyHeaderBlockSize(uint32_t) override {}
    void notifyTransportIntoUnavailable() override {}
};

}  // namespace

_kiv::driver::rename::KivdRenameInitiator* _kiv::driver::rename::KivdRenameInitiator::load(
    session::KivdRenameSessionManager* sessionManager, const ::_kiv::node::KivnProperties&,
    ::_kiv::driver::KivdStringConverter*) {
    kivd_rename_test::initiatorLoads++;
    delete sessionManager;
    return new RecordingInitiator();
}
