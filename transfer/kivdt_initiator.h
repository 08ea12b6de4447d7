#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/kivd_initiator.h"
#include "foundation/rt/reasons.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {
class KivdStringConverter;
}  // namespace _kiv::driver

namespace _kiv::transport {
class KivtWakeup;
}  // namespace _kiv::transport

namespace _kiv::driver::transfer {

namespace session {
class KivdtSessionDriver;
class KivpSessionInitiator_;
}  // namespace session

namespace initiator {
class KivdtiEventListener;
class KivdiTransferOutputListener;
}  // namespace initiator

namespace interaction {
class KivdtOverwriteConfirmationEventHandler;
class KivdTransferFileFilterEventHandler;
}  // namespace interaction

class KivdtInitiatorStatistics;
class KivdtLocalCopy;

// The sending-side driver object: owns the sending manager and its module threads, creates the
// optional digest calculator and sync responder the settings ask for, wires every module to the
// manager and the sending adapter, and takes the calls the session's threads deliver. The modules
// sit in one block of their own so that the node layer and the adapters include this declaration
// without the sending side's headers.
class KivdtInitiator_ : public ::_kiv::driver::KivdInitiator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtInitiator_";
    static constexpr uint16_t REASON_CONNECTION_UNAVAILABLE_ = ::_kiv::reason::NET_UNAVAIL;

    // Keeps the session driver and its adapter, which the object deletes with itself.
    // LuzoNullPointerException without a session driver.
    explicit KivdtInitiator_(session::KivdtSessionDriver* sessionDriver);
    ~KivdtInitiator_() override;

    void start() override;
    bool abort(unsigned short reason, bool immediately) override;
    void unload() override;
    // LuzoIllegalStateException without an adapter.
    bool isPerforming() const override;
    // Rung whenever what isPerforming answers may have changed; null takes it off.
    void setPerformingBell(::_kiv::transport::KivtWakeup* bell);
    unsigned short getErrorCode() const override;

    // Creates, loads and sets up the sending half over the session driver; the result owns the
    // session driver and its adapter. A failure deletes the half made so far but neither the
    // session driver nor the adapter, which stay with the caller.
    static KivdtInitiator_* load(session::KivdtSessionDriver* sessionDriver, ::_kiv::node::KivnProperties& properties,
                    ::_kiv::driver::KivdStringConverter* converter);

    // Set by the end point before start; none is owned. A null overwrite handler puts the
    // terminal prompt back, a null file-filter handler switches that question off.
    void setEventListener(initiator::KivdtiEventListener* listener);
    void setOutputListener(initiator::KivdiTransferOutputListener* listener);
    void setOverwriteConfirmationEventHandler(interaction::KivdtOverwriteConfirmationEventHandler* handler);
    void setFileFilterEventHandler(interaction::KivdTransferFileFilterEventHandler* handler);
    // A local copy's shared state, set on both halves before start.
    void setLocalCopy(std::shared_ptr<KivdtLocalCopy> localCopy);

    // Sources given while the half runs (only when set up for it; else LuzoIllegalStateException).
    bool isSourceAppendable() const;
    void addSource(const std::string& path);
    void finishAddingSource();

    bool isUsingDataChunkIntegrity() const;
    bool isUsingFileIntegrity() const;
    // A trial run: nothing is read or written.
    bool isNoApplicationIO() const;
    void queryStatistis(KivdtInitiatorStatistics& statistics);

    // Sender thread: the outcome of what the adapter handed out.
    void completeRequest(bool fin);
    void failRequest(bool fin);
    void completeFileRequest(uint32_t sequence);
    void failFileRequest(uint32_t sequence);
    void completeFileSyncResponse(uint32_t sequence);
    void failFileSyncResponse(uint32_t sequence);
    void completeDataChunk(uint32_t sequence, uint64_t offset, uint32_t length);
    void failDataChunk(uint32_t sequence, uint64_t offset);
    void completeReset(uint16_t reason);
    void failReset(uint16_t reason);

    // Receiver thread: what the receiving half sent.
    void notifyRequestSource(const std::string& path);
    void notifyRequestSourceFinished();
    void notifyRequestModuleFinished(uint8_t module);
    void notifyRequest(bool fin);
    // Exactly one of ack and err is true (else LuzoRuntimeException).
    void notifyFileResponse(uint32_t sequence, bool ack, bool err, bool writeFinished, uint16_t errorReason,
                            uint64_t resumePosition, uint64_t acknowledgementSequence, uint8_t attributesType,
                            uint16_t attributesLength, const uint8_t* attributes, uint16_t deleteResultReason,
                            uint8_t analysisType, uint16_t analysisLength, const uint8_t* analysis);
    void notifyFileSyncRequest(uint32_t sequence, char separator, uint16_t length, const uint8_t* path,
                               uint16_t abortReason, bool notify);
    void notifySignal(bool reset, uint16_t reason);
    void notifyHeaderBlockSize(uint32_t size);
    void notifyContentBlockSize(uint32_t size);
    void notifyTransportIntoUnavailable();

    // Whether the settings made the optional modules.
    bool hasFileDigestCalculator() const;
    bool hasFileSyncResponder() const;

private:
    struct Modules;

    void setup(session::KivdtSessionDriver* sessionDriver, ::_kiv::node::KivnProperties& properties);
    bool _isLoaded() const;
    // A failed load leaves the session driver and its adapter with the caller.
    void _disown();

    // The three below are owned; deleted in the destructor's own order.
    Modules* modules_ = nullptr;
    session::KivdtSessionDriver* sessionDriver_ = nullptr;
    session::KivpSessionInitiator_* adapter_ = nullptr;
};

}  // namespace _kiv::driver::transfer
