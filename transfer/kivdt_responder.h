#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/kivd_responder.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/luzo_look_ahead.h"
#include "foundation/rt/reasons.h"
#include "transfer/responder/kivdtr_data_chunk_receiver.h"
#include "transfer/responder/kivdtr_data_chunk_writer.h"
#include "transfer/responder/kivdtr_file.h"
#include "transfer/responder/kivdtr_file_responder.h"
#include "transfer/responder/kivdtr_manager.h"

namespace luzo::_rt {
class LuzoException;
}  // namespace luzo::_rt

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
class KivpSessionResponder_;
}  // namespace session

namespace responder {
class KivdtrDirectory;
class KivdtrEventListener;
class KivdrTransferOutputListener;
class KivdtrFile;
class KivdtrFileDigestCalculator;
class KivdtrFileFinder;
class KivdtrFileSyncDeleter;
class KivdtrFileSyncRequester;
class KivdtrSourceSupplier;
}  // namespace responder

namespace interaction {
class KivdtOverwriteConfirmationEventHandler;
class KivdTransferFileFilterEventHandler;
}  // namespace interaction

class KivdtLocalCopy;
class KivdtResponderStatistics;

// The receiving half of a transfer: it owns the receiving manager and every receiving module,
// creates the optional ones the settings ask for, wires them to the manager, the adapter and
// each other, starts and stops their threads, and turns what the session's threads report into
// calls on the manager and the modules. The receiving adapter calls the entry points below on
// the session's threads; those that carry the peer's requests wait up to 3 seconds for the load
// to end first.
//
// The entry points are virtual so that the parts that call them can be tested against a
// recording stand-in.
class KivdtResponder_ : public ::_kiv::driver::KivdResponder {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtResponder_";
    // The name its allocation and check failures carry.
    static constexpr const char* FAILURE_CLAZZ_ = "_kiv::driver::KivdResponder";

    static constexpr uint16_t REASON_FILE_NOT_FOUND_ = ::_kiv::reason::FILE_NOT_FOUND;
    static constexpr uint16_t REASON_FILE_ACCESS_DENIED_ = ::_kiv::reason::FILE_ACCESS_DENIED;
    static constexpr uint16_t REASON_FILE_ENTRY_NOT_FOUND_ = ::_kiv::reason::FILE_ENTRY_NOT_FOUND;
    static constexpr uint16_t REASON_FILE_REQUEST_QUEUE_FULL_ = ::_kiv::reason::FILE_REQQ_FULL;
    static constexpr uint16_t REASON_SKIPPED_BY_APPLICATION_ = ::_kiv::reason::SKIPPED;
    static constexpr uint16_t REASON_OPERATION_NOT_PERMITTED_ = ::_kiv::reason::OPERATION_NOT_PERMITTED;
    static constexpr uint16_t REASON_TRANSPORT_UNAVAILABLE_ = ::_kiv::reason::NET_UNAVAIL;
    static constexpr uint16_t REASON_INTERNAL_ERROR_ = ::_kiv::reason::INTERNAL_ERROR;

    // Creates, loads and sets up the receiving half over the session driver; the result owns the
    // session driver and its adapter. A failure deletes the half made so far but neither the
    // session driver nor the adapter, which stay with the caller. A null session driver raises
    // LuzoNullPointerException.
    static KivdtResponder_* load(session::KivdtSessionDriver* sessionDriver, ::_kiv::node::KivnProperties& properties,
                    ::_kiv::driver::KivdStringConverter* converter);
    ~KivdtResponder_() override;

    // Threads in the writer, source supplier, deleter, sync requester, finder, digest calculator,
    // file responder order; the receiver has none.
    void start() override;
    // immediately: the adapter signals the reset at once. A zero reason raises
    // LuzoIllegalArgumentException; only the first reason counts.
    bool abort(unsigned short reason, bool immediately) override;
    // Stops and joins the threads, the file responder first and the writer last.
    void unload() override;
    // Until the adapter has sent its last request and expects no further notification.
    bool isPerforming() const override;
    // Rung whenever what isPerforming answers may have changed; null takes it off.
    void setPerformingBell(::_kiv::transport::KivtWakeup* bell);
    unsigned short getErrorCode() const override;

    // Set by the point before start; none is owned (null allowed).
    virtual void setEventListener(responder::KivdtrEventListener* listener);
    virtual void setOutputListener(responder::KivdrTransferOutputListener* listener);
    virtual void setOverwriteConfirmationEventHandler(interaction::KivdtOverwriteConfirmationEventHandler* handler);
    virtual void setFileFilterEventHandler(interaction::KivdTransferFileFilterEventHandler* handler);
    // A local copy's shared state, set on both halves before start.
    virtual void setLocalCopy(std::shared_ptr<KivdtLocalCopy> localCopy);

    virtual bool isUsingDataChunkIntegrity() const;
    virtual bool isUsingFileIntegrity() const;
    virtual void queryStatistics(KivdtResponderStatistics& statistics);
    virtual void onPrePrivilegeSeparationReverting();

    // Receiver thread: what the sending half sent.
    // The driver may fill directories during the call; the caller frees them afterwards. A
    // specifier the destination tree refuses is answered 0xA003 and touches nothing.
    virtual void notifyFileRequest(uint32_t sequence, uint32_t sourceIndex, bool preConfirm, bool confirm, bool abort,
                           char separator, uint16_t pathLength, const uint8_t* path, uint16_t linkTargetLength,
                           const uint8_t* linkTarget, bool indicatesFile, bool indicatesDirectory,
                           bool indicatesLink, bool device, bool special, bool indicatesPath, bool indicatesRelative,
                           uint8_t digestAlgorithm, uint16_t digestLength, const uint8_t* digest, uint64_t fileLength,
                           uint8_t attributesType, uint16_t attributesLength, const uint8_t* attributes,
                           bool hasLastModified, int64_t lastModified, bool resumeRequest,
                           std::vector<responder::KivdtrDirectory*>& directories, bool directoryEnter,
                           bool directoryExit, bool includesSourceDirectoryName, uint16_t abortReason,
                           const ::luzo::io::LuzoFileAttributes::Fields* attributesRead = nullptr);
    // The pre-confirm requests of one message, handed over before they are notified one by one: their
    // destinations are looked at on a helper thread while the requests before them are judged.
    struct AheadRequest {
        std::string path;
        bool includesSourceDirectoryName = false;
        bool indicatesFile = false;
        bool indicatesPath = false;
    };
    // Whether lookAhead pays now: not before loading, and only now and then while the looks made
    // ahead find mostly new entries (a look that finds nothing is not taken).
    bool wantsLookAhead();
    void lookAhead(std::vector<AheadRequest> requests);
    // The message is done: the helper looks at none of its requests any more.
    void endLookAhead();
    // The host path of the message's index-th pre-confirm request, as handed to lookAhead; null
    // when the requests were not kept.
    const std::string* aheadRequestPath(size_t index) const {
        return index < aheadRequests_.size() ? &aheadRequests_[index].path : nullptr;
    }
    static constexpr size_t LOOK_AHEAD_REQUESTS_ = 4;
    // A message's requests a notified one may lie beyond the last one taken (refused ones between).
    static constexpr size_t LOOK_AHEAD_WINDOW_ = 8;
    // A refused specifier drops the request.
    virtual void notifyDirectoryRequest(bool ifMade, bool always, uint8_t attributesType, uint16_t attributesLength,
                                const uint8_t* attributes, uint16_t pathLength, const uint8_t* path,
                                bool includesSourceDirectoryName);
    // The receive buffer, and the data and digest buffers when they were taken over, become the
    // driver's. A receive buffer of a known capacity is a message receive block, handed back to
    // the message buffers when its chunk is done.
    virtual void notifyDataChunk(uint32_t sequence, void* receiveBuffer, uint64_t offset, uint32_t length, int32_t mallocType,
                         bool mallocCache, uint32_t alignedLength, void* data, uint32_t sourceInfoSize,
                         uint8_t digestAlgorithm, uint16_t digestLength, void* digest, bool fin, uint64_t finFileSize,
                         uint8_t finDigestAlgorithm, uint16_t finDigestLength, const uint8_t* finDigest,
                         bool fileOperation, bool sparseHole, size_t receiveCapacity = 0);
    // Without a sync deleter LuzoIllegalStateException; an unknown entry KivdException.
    virtual void notifyFileSyncResponse(uint32_t sequence, uint16_t reason);
    virtual void notifyRequest(bool fin);
    virtual void notifyRequestModuleFinished(uint8_t module);
    virtual void notifySignal(bool reset, uint16_t reason);
    virtual void notifyHeaderBlockSize(uint32_t size);
    // Sets the abort reason 0xBFFC once the manager is loaded.
    virtual void notifyTransportIntoUnavailable();

    // Sender thread: the outcome of what the adapter handed out.
    virtual void completeRequest(bool fin);
    virtual void completeFileResponse(uint32_t sequence);
    virtual void completeFileSyncRequest(uint32_t sequence);
    virtual void completeReset(uint16_t reason);
    virtual void failRequest(bool fin);
    virtual void failFileResponse(uint32_t sequence);
    virtual void failFileSyncRequest(uint32_t sequence);
    virtual void failReset(uint16_t reason);

    // Which optional modules the set-up made.
    bool hasFileDigestCalculator() const { return digestCalculator_ != nullptr; }
    bool hasFileFinder() const { return finder_ != nullptr; }
    bool hasFileSyncRequester() const { return syncRequester_ != nullptr; }
    bool hasFileSyncDeleter() const { return syncDeleter_ != nullptr; }
    bool hasSourceSupplier() const { return sourceSupplier_ != nullptr; }

protected:
    // A half with no session: for stand-ins of the receiving half in the tests of its callers.
    KivdtResponder_();
    // Holds the session driver and its adapter without owning them until _load succeeds. A null
    // session driver raises LuzoNullPointerException.
    explicit KivdtResponder_(session::KivdtSessionDriver* sessionDriver);
    // Loading, set-up and the loaded mark; afterwards the half owns the session driver and the
    // adapter. Kept apart from construction so that a test can end a load while a request waits.
    void _load(::_kiv::node::KivnProperties& properties, ::_kiv::driver::KivdStringConverter* converter);

    responder::KivdtrManager& _getManager() { return manager_; }

private:
    void _setup(::_kiv::node::KivnProperties& properties);
    void _stopAll() noexcept;
    session::KivpSessionResponder_* _checkSessResponder(int32_t line) const;
    responder::KivdtrFileDigestCalculator* _checkFileDigestCalculator(int32_t line) const;
    responder::KivdtrFileFinder* _checkFileFinder(int32_t line) const;
    responder::KivdtrFileSyncRequester* _checkFileSyncRequester(int32_t line) const;
    responder::KivdtrFileSyncDeleter* _checkFileSyncDeleter(int32_t line) const;
    responder::KivdtrSourceSupplier* _checkSourceSupplier(int32_t line) const;
    void _waitForLoaded() const;
    // The peer's specifier with "./", the trailing separator and (unless keepRoot) a leading "/"
    // taken off, and its first component cut when the request asks for it and the run allows it.
    std::string _normalizeSpecifier(std::string_view specifier, bool cutFirstDirectory, bool keepRoot) const;
    // Whether the destination tree takes the specifier and the path composed with it; key gets
    // the path's key in the tree when there is one.
    bool _isAcceptable(const std::string& specifier, const std::string& path, std::optional<size_t>& key) const;
    std::string _composePath(const std::string& specifier, bool indicatesFile, bool indicatesPath) const;
    // What a request's received path names: its normalised specifier, the composed destination
    // path, and whether the tree takes them.
    struct RequestedDestination {
        std::string specifier;
        std::string path;
        bool acceptable = false;
        // The path's key in the destination tree, known once the tree took it.
        std::optional<size_t> key;
    };
    RequestedDestination _destinationOf(std::string_view received, bool includesSourceDirectoryName,
                                        bool indicatesFile, bool indicatesPath) const;
    void _preConfirm(uint32_t sequence, uint32_t sourceIndex, const std::string& specifier, const std::string& path,
                     const std::string& linkTarget, ::luzo::io::LuzoFileAttributes&& attributes,
                     bool indicatesDirectory, bool indicatesLink, bool device, bool special, uint64_t fileLength,
                     bool hasLastModified, int64_t lastModified, bool resumeRequest, bool directoryEnter,
                     bool directoryExit, uint16_t abortReason, const responder::KivdtrDestinationLook* lookedAhead,
                     const std::optional<size_t>& key);
    // On the helper: the destination of request i, composed and looked at as the request's own
    // turn would.
    bool _lookAheadAt(const responder::KivdtrDestinationTree& tree, size_t i);
    struct AheadLook;
    // The helper's work for the request of this received path, claimed: null when it made none.
    AheadLook* _claimAhead(std::string_view received);
    void _confirm(uint32_t sequence, const std::vector<responder::KivdtrDirectory*>& directories,
                  uint8_t digestAlgorithm, uint16_t digestLength, const uint8_t* digest, uint8_t attributesType,
                  uint16_t attributesLength, const uint8_t* attributes, bool hasLastModified, int64_t lastModified,
                  bool resumeRequest);
    void _abortFile(uint32_t sequence, uint16_t code);
    void _abortOnBinding(uint16_t reason, const ::luzo::_rt::LuzoException& e, int32_t line);
    void _setCounterFileStat(responder::KivdtrFile* file, uint64_t size,
                             const ::luzo::io::LuzoFileAttributes& attributes) const;
    // Answers a pre-confirm or confirm request at once (waiting while the answers queue is full).
    void _answer(uint32_t sequence, bool preConfirm, uint16_t reason);

    // Destroyed last to first: the optional modules, the adapter, the session driver, then the
    // writer, the receiver, the file responder and the manager.
    responder::KivdtrManager manager_;
    responder::KivdtrFileResponder fileResponder_;
    responder::KivdtrDataChunkReceiver receiver_;
    responder::KivdtrDataChunkWriter writer_;
    std::unique_ptr<session::KivdtSessionDriver> sessionDriver_;
    std::unique_ptr<session::KivpSessionResponder_> adapter_;
    std::unique_ptr<responder::KivdtrFileDigestCalculator> digestCalculator_;
    std::unique_ptr<responder::KivdtrFileFinder> finder_;
    std::unique_ptr<responder::KivdtrFileSyncRequester> syncRequester_;
    std::unique_ptr<responder::KivdtrFileSyncDeleter> syncDeleter_;
    std::unique_ptr<responder::KivdtrSourceSupplier> sourceSupplier_;
    // Set once _load succeeded: from then on the session driver and the adapter are this half's.
    bool owning_ = false;
    // The receiver thread's look-ahead over a message's requests; the helper writes only the
    // paths and looks of items it has begun.
    std::vector<AheadRequest> aheadRequests_;
    // A look made ahead and the destination it was made for, composed as the request's own turn
    // would compose it (an accepted one only).
    struct AheadLook {
        std::string specifier;
        std::string path;
        responder::KivdtrDestinationLook look;
    };
    std::vector<AheadLook> aheadLooks_;
    uint64_t aheadRun_ = 0;
    size_t aheadNext_ = 0;
    uint32_t aheadTaken_ = 0;
    uint32_t aheadFound_ = 0;
    uint32_t aheadPassed_ = 0;
    // Last, so it stops before what its looks use.
    ::luzo::_rt::LuzoLookAhead lookAhead_;
};

}  // namespace _kiv::driver::transfer
