#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_initiator.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {
class KivdStringConverter;
}  // namespace _kiv::driver

namespace _kiv::driver::transfer {

namespace session {
class KivdtSessionDriver;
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

// The sending-side driver object. Declared here with the entry points through which the session's
// threads reach the sending half (its adapter calls them); the object itself is built with the
// sending side.
class KivdtInitiator_ : public ::_kiv::driver::KivdInitiator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtInitiator_";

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

    // Sources given while the half runs (only when set up for it; else LuzoIllegalStateException).
    bool isSourceAppendable() const;
    void addSource(const std::string& path);
    void finishAddingSource();

    bool isUsingDataChunkIntegrity() const;
    bool isUsingFileIntegrity() const;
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
};

}  // namespace _kiv::driver::transfer
