#pragma once

// Test stand-ins on the session bases for the driver tests: an operation handler whose
// negotiation hooks do nothing, and a session driver that builds its table as a real driver's
// does, over the test adapter.

#include <memory>
#include <string>

#include "driver/_session/kivd_session_driver.h"
#include "driver/_session/kivd_session_operation_handler.h"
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

}  // namespace kivd_test
