#pragma once

// Test stand-ins on the framework's bases for the driver tests: an operation handler whose
// negotiation hooks do nothing, a session driver that builds its table as a real driver's does
// over the test adapter, and a manager.

#include <memory>
#include <string>
#include <vector>

#include "driver/_session/kivd_session_driver.h"
#include "driver/_session/kivd_session_operation_handler.h"
#include "driver/kivd_manager.h"
#include "protocol/messages/kivp_exception.h"
#include "runtime/kiv_file.h"
#include "testing/kivd_test_driver.h"

namespace kivd_test {

using ::_kiv::driver::_session::KivdSessionDriver;
using ::_kiv::driver::_session::KivdSessionOperationHandler;

class TestOperationHandler : public KivdSessionOperationHandler {
public:
    using KivdSessionOperationHandler::KivdSessionOperationHandler;

    bool isInitiator() const override { return !isResponder(); }
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) override {}
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) override {}
    void onNextMessage(::_kiv::proto::msg::KivpMessage*, int) override {}
    bool isNextMessageRequired(int) override { return false; }
    void onComplete(::_kiv::proto::msg::KivpMessage*, int) override {}
    void onCompleted(::_kiv::proto::msg::KivpMessage*, int) override {}
    void onFail(::_kiv::proto::msg::KivpMessage*, int) override {}
    void onFailed(::_kiv::proto::msg::KivpMessage*, int) override {}
    void onNotify(::_kiv::proto::msg::KivpMessage*, int) override {}
    void onNotified(::_kiv::proto::msg::KivpMessage*, int) override {}

    using KivdSessionOperationHandler::_getOptionsAsInt;
    using KivdSessionOperationHandler::_hasOptions;
    using KivdSessionOperationHandler::_setOptions;
    using KivdSessionOperationHandler::_setOptionsAsInt;
};

// A driver's session driver as the later drivers build theirs: the test adapter and its table.
class TestSessionDriver : public KivdSessionDriver {
public:
    using KivdSessionDriver::KivdSessionDriver;

    bool availableForInteraction = true;
    bool usingSessionSecurity = false;
    bool usingPrivilegeSeparation = false;
    bool server = false;

    _KFMP_SESS_DRIVER* createSessionDriverHandle() {
        _checkSessOperationHandler();
        adapter_ = std::make_unique<kiv_testing::KivdTestAdapter>(_isClosingSignalOnAbort());
        _setSessionDriverHandle(kiv_testing::createTestDriverTable(adapter_.get()));
        return getSessionDriverHandle();
    }
    kiv_testing::KivdTestAdapter* adapter() const { return adapter_.get(); }

    bool isUserDirecotryFallbackAvailable() const override { return false; }
    bool isUsingSessionSecurity() const override { return usingSessionSecurity; }
    bool isServer() const override { return server; }
    bool isAvailableForInteraction() const override { return availableForInteraction; }
    bool isUsingPrivilegeSeparation() const override { return usingPrivilegeSeparation; }
    void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& foreign) override {
        protocol = "TCP";
        local = "127.0.0.1:1";
        foreign = "127.0.0.1:2";
    }
    void queryLoginUsernameDescription(std::string& name) override { name = "kiv"; }

private:
    std::unique_ptr<kiv_testing::KivdTestAdapter> adapter_;
};

struct Asked {
    std::string path;
    int access;
    bool referent;
};

// A manager whose reset request is queued, refused or raising, and which records what it asks.
class TestManager : public ::_kiv::driver::KivdManager {
public:
    enum class Reset { QUEUED, REFUSED, RAISING };

    Reset reset = Reset::QUEUED;
    std::vector<unsigned short> failures;
    int completedAborts = 0;
    int setAborts = 0;
    std::vector<Asked> asked;

    void notifyBegin() override {}
    void notifyCompleted() override {}
    void notifyFailure(unsigned short reason) override { failures.push_back(reason); }
    void onModuleFinished(unsigned char, unsigned char, ::_kiv::driver::KivdModuleState&) override {}
    uint64_t getInitialHeaderBlockSize() const override { return 0; }
    uint64_t getMaximumHeaderBlockSize() const override { return 0; }
    bool isAvailableForInteraction() const override { return false; }
    bool isUsingSessionSecurity() const override { return false; }
    bool isUsingPrivilegeSeparation() const override { return false; }

    using ::_kiv::driver::KivdManager::_acquireToNotifyFinishing;
    using ::_kiv::driver::KivdManager::_bind;
    using ::_kiv::driver::KivdManager::_getState;
    using ::_kiv::driver::KivdManager::_setReason;
    using ::_kiv::driver::KivdManager::_setup;

protected:
    bool _abortRequestReset(unsigned short reason) override {
        if (reset == Reset::RAISING) {
            throw ::_kiv::proto::KivpException("test", __LINE__, "reset failed", reason);
        }
        return reset == Reset::QUEUED;
    }
    void _onAbortCompleted() override { completedAborts++; }
    void _onAbortSet() override { setAborts++; }
    bool _acquire(::_kiv::_rt::KivFile& file, DOC_ACC access, bool referent, DOC_RJT_REASON& reason) override {
        asked.push_back({file.getPath(), access, referent});
        return ::_kiv::driver::KivdManager::_acquire(file, access, referent, reason);
    }

};

}  // namespace kivd_test
