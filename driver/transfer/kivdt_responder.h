#pragma once

#include <cstdint>
#include <vector>

#include "driver/kivd_responder.h"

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

namespace responder {
class KivdtrDirectory;
class KivdtrEventListener;
class KivdrTransferOutputListener;
}  // namespace responder

namespace interaction {
class KivdtOverwriteConfirmationEventHandler;
class KivdTransferFileFilterEventHandler;
}  // namespace interaction

class KivdtResponderStatistics;

// The receiving-side driver object. Declared here with the entry points through which the
// session's threads reach the receiving half (its adapter calls them); the object itself is built
// with the receiving side.
class KivdtResponder_ : public ::_kiv::driver::KivdResponder {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtResponder_";

    // Creates, loads and sets up the receiving half over the session driver; the result owns the
    // session driver and its adapter. A failure deletes the half made so far but neither the
    // session driver nor the adapter, which stay with the caller.
    static KivdtResponder_* load(session::KivdtSessionDriver* sessionDriver, ::_kiv::node::KivnProperties& properties,
                    ::_kiv::driver::KivdStringConverter* converter);

    // Set by the point before start; none is owned (null allowed).
    void setEventListener(responder::KivdtrEventListener* listener);
    void setOutputListener(responder::KivdrTransferOutputListener* listener);
    void setOverwriteConfirmationEventHandler(interaction::KivdtOverwriteConfirmationEventHandler* handler);
    void setFileFilterEventHandler(interaction::KivdTransferFileFilterEventHandler* handler);

    bool isUsingDataChunkIntegrity() const;
    bool isUsingFileIntegrity() const;
    void queryStatistics(KivdtResponderStatistics& statistics);
    void onPrePrivilegeSeparationReverting();

    // Receiver thread: what the sending half sent.
    // The driver may fill directories during the call; the caller frees them afterwards.
    void notifyFileRequest(uint32_t sequence, uint32_t sourceIndex, bool preConfirm, bool confirm, bool abort,
                           char separator, uint16_t pathLength, const uint8_t* path, uint16_t linkTargetLength,
                           const uint8_t* linkTarget, bool indicatesFile, bool indicatesDirectory,
                           bool indicatesLink, bool device, bool special, bool indicatesPath, bool indicatesRelative,
                           uint8_t digestAlgorithm, uint16_t digestLength, const uint8_t* digest, uint64_t fileLength,
                           uint8_t attributesType, uint16_t attributesLength, const uint8_t* attributes,
                           bool hasLastModified, int64_t lastModified, bool resumeRequest,
                           std::vector<responder::KivdtrDirectory*>& directories, bool directoryEnter,
                           bool directoryExit, bool includesSourceDirectoryName, uint16_t abortReason);
    void notifyDirectoryRequest(bool ifMade, bool always, uint8_t attributesType, uint16_t attributesLength,
                                const uint8_t* attributes, uint16_t pathLength, const uint8_t* path,
                                bool includesSourceDirectoryName);
    // The receive buffer, and the data and digest buffers when they were taken over, become the
    // driver's.
    void notifyDataChunk(uint32_t sequence, void* receiveBuffer, uint64_t offset, uint32_t length, int32_t mallocType,
                         bool mallocCache, uint32_t alignedLength, void* data, uint32_t sourceInfoSize,
                         uint8_t digestAlgorithm, uint16_t digestLength, void* digest, bool fin, uint64_t finFileSize,
                         uint8_t finDigestAlgorithm, uint16_t finDigestLength, const uint8_t* finDigest,
                         bool fileOperation, bool sparseHole);
    void notifyFileSyncResponse(uint32_t sequence, uint16_t reason);
    void notifyRequest(bool fin);
    void notifyRequestModuleFinished(uint8_t module);
    void notifySignal(bool reset, uint16_t reason);
    void notifyHeaderBlockSize(uint32_t size);
    // Sets the abort reason 0xBFFC once the manager is loaded.
    void notifyTransportIntoUnavailable();

    // Sender thread: the outcome of what the adapter handed out.
    void completeRequest(bool fin);
    void completeFileResponse(uint32_t sequence);
    void completeFileSyncRequest(uint32_t sequence);
    void completeReset(uint16_t reason);
    void failRequest(bool fin);
    void failFileResponse(uint32_t sequence);
    void failFileSyncRequest(uint32_t sequence);
    void failReset(uint16_t reason);
};

}  // namespace _kiv::driver::transfer
