#pragma once

// The transfer session driver lands with the transfer session layer. Until then the driver tests
// use this class of the same name: the framework's test session driver over real session
// properties, with the transfer getters the sending side reads answered from public fields.
// Header-only; the one definition every test of the binary shares.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/_session/kivd_session_test_support.h"
#include "driver/transfer/kivdt_output.h"
#include "node/kivn_initiator_properties.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"

namespace kiv_testing {

// A primary channel without a connection: what the buffer limits are asked of.
class KivdtTestChannel : public ::_kiv::proto::KivpSessionChannel {
public:
    KivdtTestChannel() : KivpSessionChannel(nullptr, nullptr, 0, false, true, true) {}
    bool isPrimary() const override { return true; }
    bool isSecondary() const override { return false; }
    bool isLocalLoopback() const override { return true; }
    ::_kiv::transport::KivtLocalLoopback* getLocalLoopback() const override { return nullptr; }

protected:
    void _setup() override {}
};

// A session handler with that channel as its primary one.
class KivdtTestSessionHandler : public ::_kiv::proto::KivpSessionHandler {
public:
    KivdtTestSessionHandler()
        : KivpSessionHandler(false, new ::_kiv::proto::KivpSessionProperties, nullptr, nullptr, true, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {
        _setPrimaryChannel(new KivdtTestChannel);
    }
};

// What the session driver is built over, made before its base.
struct KivdtSessionDriverParts {
    KivdtSessionDriverParts()
        : handler(std::make_unique<kivd_test::TestOperationHandler>(false, 5, 3, false, &sessionProperties, nullptr,
                                                                   nullptr, ::_kiv::node::KivnInitiatorProperties(),
                                                                   nullptr, nullptr)) {
        handler->setSessionHandler(&session);
    }
    ::_kiv::proto::KivpSessionProperties sessionProperties;
    KivdtTestSessionHandler session;
    std::unique_ptr<kivd_test::TestOperationHandler> handler;
};

}  // namespace kiv_testing

namespace _kiv::driver::transfer::session {

class KivdtSessionDriver : public kiv_testing::KivdtSessionDriverParts, public kivd_test::TestSessionDriver {
public:
    KivdtSessionDriver() : kivd_test::TestSessionDriver(&sessionProperties, handler.get()) {
        sessionProperties.setWorkingDirectory("/work");
    }

    bool noSessionIO = false, skipSupplier = false, syncEx = false, rsync = false, noAppIO = false,
         noAppIOSpecial = false, compression = false, supplyFinished = false, appendable = false;
    uint64_t bufferSize = 0;
    int64_t sessionMaximum = -1;
    unsigned int measureTime = 0;
    uint8_t algorithm = 0;
    uint16_t level = 0;
    std::vector<std::string> sources;
    bool resuming = false;
    ::_kiv::driver::transfer::KivdTransferOutputParser* resumingParser = nullptr;

    bool isNoSessionIO() const { return noSessionIO; }
    bool isSkipSupplier() const { return skipSupplier; }
    uint64_t getBufferSize() const override { return bufferSize; }
    bool isSyncEx() const { return syncEx; }
    bool isSyncExRsyncCompatible() const { return rsync; }
    int64_t getSyncExMaximumFileSize() const { return sessionMaximum; }
    bool isNoApplicationIO() const override { return noAppIO; }
    bool isNoApplicationIOUsingSpecialDevices() const override { return noAppIOSpecial; }
    uint32_t getNoApplicationIOTimeToMeasureInSec() const override { return measureTime; }
    bool isContentCompression() const override { return compression; }
    uint8_t getCompressorAlgorithm() const override { return algorithm; }
    uint16_t getCompressorLevel() const override { return level; }
    uint16_t getNumberOfSources() const { return static_cast<uint16_t>(sources.size()); }
    std::string getSource(uint16_t index) const { return sources.at(index); }
    bool isSourceSupplyFinished() const { return supplyFinished; }
    bool isSourceAppendable() const { return appendable; }
    bool isResuming() const { return resuming; }
    ::_kiv::driver::transfer::KivdTransferOutputParser* getResumingOutputParser() const { return resumingParser; }
};

}  // namespace _kiv::driver::transfer::session
