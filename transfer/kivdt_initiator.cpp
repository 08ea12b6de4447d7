/*
 * Assembles and drives the initiating half of a transfer. Files flow from the finder through the
 * requester to the chunk generator and on to the supplier, while a shared manager keeps settings,
 * counters and the abort state. A digest calculator and a sync responder join in when the settings
 * call for them. The expected order is load, start, unload, then destruction. Callbacks from the
 * sender and receiver threads are passed to the manager or the module concerned, and most of them
 * are dropped unless the manager reports the half as loaded.
 */
#include "transfer/kivdt_initiator.h"

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "transfer/initiator/kivdti_data_chunk_generator.h"
#include "transfer/initiator/kivdti_data_chunk_supplier.h"
#include "transfer/initiator/kivdti_file_digest_calculator.h"
#include "transfer/initiator/kivdti_file_finder.h"
#include "transfer/initiator/kivdti_file_requester.h"
#include "transfer/initiator/kivdti_file_sync_responder.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/initiator/kivdti_sync_file.h"
#include "transfer/kivdt_initiator_statistics.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivp_session_initiator.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::driver::transfer::initiator;

namespace {

// Module numbers that notifyRequestModuleFinished recognises; it logs other numbers and does
// nothing more with them.
constexpr uint8_t MODULE_PEER_SYNC_FILE_DELETER = 6;
constexpr uint8_t MODULE_PEER_SYNC_FILE_REQUESTER = 7;

}  // namespace

// Declared in the order the parts are built; the destructor deletes the optional modules first,
// the ones held here in reverse order after the session driver.
struct KivdtInitiator_::Modules {
    // Declared first and so destroyed last: setup hands its address to the other modules, which
    // must not outlive it.
    KivdtiManager manager;
    KivdtiFileFinder finder;
    KivdtiFileRequester requester;
    // This and the responder stay null unless setup finds them needed, so each use has to test the
    // pointer first.
    std::unique_ptr<KivdtiFileDigestCalculator> digestCalculator;
    std::unique_ptr<KivdtiFileSyncResponder> syncResponder;
    KivdtiDataChunkGenerator generator;
    KivdtiDataChunkSupplier supplier;
};

// Takes over the driver and the adapter obtained from it, both of which the destructor deletes. A
// null driver is refused before anything is allocated.
KivdtInitiator_::KivdtInitiator_(session::KivdtSessionDriver* sessionDriver) {
    if (sessionDriver == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    modules_ = new Modules();
    sessionDriver_ = sessionDriver;
    adapter_ = sessionDriver->getInitiator();
}

// The adapter is deleted separately and before the driver it came from. Nothing here stops a
// running module; unload does that, and has to come first because the modules were given the raw
// adapter pointer.
KivdtInitiator_::~KivdtInitiator_() {
    if (modules_ != nullptr) {
        modules_->digestCalculator.reset();
        modules_->syncResponder.reset();
    }
    delete adapter_;
    adapter_ = nullptr;
    delete sessionDriver_;
    sessionDriver_ = nullptr;
    delete modules_;
    modules_ = nullptr;
}

// Gives up the driver and adapter without deleting them. The destructor then deletes null
// pointers, which does nothing.
void KivdtInitiator_::_disown() {
    adapter_ = nullptr;
    sessionDriver_ = nullptr;
}

// Ownership of the driver passes to the new half on success. On failure the caller still owns it,
// along with its adapter, and may not assume that a half exists. Running out of memory during
// construction is turned into the library's own exception; a null driver raises its own,
// unchanged.
KivdtInitiator_* KivdtInitiator_::load(session::KivdtSessionDriver* sessionDriver,
                                       ::_kiv::node::KivnProperties& properties,
                                       ::_kiv::driver::KivdStringConverter* converter) {
    std::unique_ptr<KivdtInitiator_> half;
    try {
        half.reset(new KivdtInitiator_(sessionDriver));
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(::_kiv::driver::KivdInitiator::CLAZZ, __LINE__, e);
    }
    try {
        // The converter must be set before setup, which passes it on to the manager. The loaded
        // mark comes last, so callbacks that check it stay without effect while the modules are
        // still being wired.
        half->_setStringConverter(converter);
        half->modules_->manager.notifyLoading();
        half->setup(sessionDriver, properties);
        half->modules_->manager.notifyLoaded();
    } catch (...) {
        // The adapter may already know this half: it must not deliver to it any more.
        if (half->adapter_ != nullptr) {
            half->adapter_->setSessionDriver(nullptr);
        }
        // Must precede the rethrow: unwinding destroys the half, whose destructor would otherwise
        // delete a driver the caller still owns.
        half->_disown();
        throw;
    }
    return half.release();
}

// Works in three phases: configure the manager, connect the modules, then run each module's own
// setup. The manager comes first because its settings decide which optional modules are built.
void KivdtInitiator_::setup(session::KivdtSessionDriver* sessionDriver, ::_kiv::node::KivnProperties& properties) {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    Modules& m = *modules_;
    KivdtiManager& manager = m.manager;
    manager.bind(adapter_);
    manager.setup(sessionDriver, properties, _getStringConverter());

    // Each mode looks at its own settings alone. In extended sync, for example, strict copy
    // comparison has no influence, while either checksum use or an implied compatible resume is
    // enough to build the calculator.
    const bool digestsNeeded =
        manager.isSyncEx() ? (manager.isSyncExUseChecksum() || manager.isSyncExRsyncCompatibleResumeImplied())
                           : (manager.isDiffStrictForCopy() || manager.getIntegrityCheckOnResume());
    // Decides whether a responder is built to answer the peer's questions about destination
    // entries. Without one, notifyFileSyncRequest raises an exception.
    const bool deletionsAnswered =
        manager.isSyncEx() ? manager.isSyncExDeleteExtraneousFromDestination() : manager.isSyncForCopy();
    // A skipped supplier is still connected and its state registered. What it misses is its setup,
    // start, stop and join, so start and unload must test the same setting.
    const bool skipSupplier = manager.isSkipSupplier();

    manager.setDataChunkGeneratorState(m.generator.getState());
    m.generator.setSessionInitiator(adapter_);
    m.generator.setManager(&manager);
    // Each stage gets the queue it reads together with the state of the stage that fills it:
    // accepted files here, data chunks for the supplier below.
    m.generator.setFileQueueOnAccepted(m.requester.getFileQueueOnAccepted(), m.requester.getState());

    manager.setDataChunkSupplierState(m.supplier.getState());
    m.supplier.setSessionInitiator(adapter_);
    m.supplier.setManager(&manager);
    m.supplier.setDataChunkQueueOnPrevisouStage(m.generator.getDataChunkQueue(), m.generator.getState());

    manager.setFileFinderState(&m.finder.getState());
    m.finder.setManager(&manager);
    // The requester owns the waiting queue; the finder receives a pointer to it and puts files in.
    m.finder.setFileQueueOnWaiting(m.requester.getFileQueueOnWaiting());

    manager.setFileRequesterState(m.requester.getState());
    m.requester.setSessionInitiator(adapter_);
    m.requester.setManager(&manager);
    m.requester.setFinderState(&m.finder.getState());

    // Each hand-off wakes the module that waits on it instead of leaving it to its idle pause.
    m.requester.getFileQueueOnWaiting()->handOff().setProducer(&m.finder.getWakeup());
    m.requester.getFileQueueOnAccepted()->handOff().setConsumer(&m.generator.getWakeup());
    m.generator.getDataChunkQueue()->handOff().setConsumer(&m.supplier.getWakeup());
    // The chunk queue has both ends registered, the supplier as consumer and the generator as
    // producer. The waiting queue above registers its producer here, and the accepted queue its
    // consumer.
    m.generator.getDataChunkQueue()->handOff().setProducer(&m.generator.getWakeup());

    if (digestsNeeded) {
        m.digestCalculator = std::make_unique<KivdtiFileDigestCalculator>();
        manager.setFileDigestCalculatorState(&m.digestCalculator->getState());
        m.digestCalculator->setManager(&manager);
        m.digestCalculator->setFileRequester(&m.requester);
    }
    if (deletionsAnswered) {
        m.syncResponder = std::make_unique<KivdtiFileSyncResponder>();
        manager.setFileSyncResponderState(&m.syncResponder->getState());
        m.syncResponder->setSessionInitiator(adapter_);
        m.syncResponder->setManager(&manager);
    }

    // Runs after all the wiring, so that each module's setup finds its manager, queues and
    // neighbouring states in place.
    m.finder.setup();
    m.requester.setup();
    if (m.digestCalculator) {
        m.digestCalculator->setup();
    }
    if (m.syncResponder) {
        m.syncResponder->setup();
    }
    m.generator.setup();
    if (!skipSupplier) {
        m.supplier.setup();
    }
    // Comes last, because from here on the adapter can deliver callbacks to this half, and these
    // reach into the modules. If load fails later, it undoes this registration.
    adapter_->setSessionDriver(this);
}

// The gate used by most callbacks below. It asks the manager, so it turns true at the end of load,
// not at the end of setup.
bool KivdtInitiator_::_isLoaded() const { return modules_->manager.isLoaded(); }

bool KivdtInitiator_::hasFileDigestCalculator() const { return modules_->digestCalculator != nullptr; }
bool KivdtInitiator_::hasFileSyncResponder() const { return modules_->syncResponder != nullptr; }

// ---- what the end point drives

void KivdtInitiator_::setEventListener(KivdtiEventListener* listener) { modules_->manager.setEventListener(listener); }

void KivdtInitiator_::setOutputListener(KivdiTransferOutputListener* listener) {
    modules_->manager.setOutputListener(listener);
}

void KivdtInitiator_::setOverwriteConfirmationEventHandler(
    interaction::KivdtOverwriteConfirmationEventHandler* handler) {
    modules_->manager.setOverwriteConfirmationEventHandler(handler);
}

void KivdtInitiator_::setLocalCopy(std::shared_ptr<KivdtLocalCopy> localCopy) {
    modules_->manager.setLocalCopy(std::move(localCopy));
}

void KivdtInitiator_::setFileFilterEventHandler(interaction::KivdTransferFileFilterEventHandler* handler) {
    modules_->manager.setFileFilterEventHandler(handler);
}

bool KivdtInitiator_::isSourceAppendable() const { return modules_->manager.getProperties().isSourceAppendable(); }

void KivdtInitiator_::addSource(const std::string& path) { modules_->finder.addSource(path); }

void KivdtInitiator_::finishAddingSource() { modules_->finder.finishAddingSource(); }

bool KivdtInitiator_::isUsingDataChunkIntegrity() const { return modules_->generator.isUsingDataChunkIntegrity(); }

bool KivdtInitiator_::isUsingFileIntegrity() const { return modules_->generator.isUsingFileIntegrity(); }

bool KivdtInitiator_::isNoApplicationIO() const { return modules_->manager.isNoApplicationIO(); }

// Totals come from the manager and details from each module. For an optional module that was not
// built, its section of the statistics is not filled in here.
void KivdtInitiator_::queryStatistis(KivdtInitiatorStatistics& statistics) {
    Modules& m = *modules_;
    _queryStatistics(statistics);
    statistics.setNumberOfFilesCompleted(m.manager.getNumberOfFilesCompleted());
    statistics.setNumberOfDirectoriesCompleted(m.manager.getNumberOfDirectoriesCompleted());
    statistics.setNumberOfRegularFilesCompleted(m.manager.getNumberOfRegularFilesCompleted());
    statistics.setNumberOfFilesRejected(m.manager.getNumberOfFilesRejected());
    statistics.setNumberOfFilesInError(m.manager.getNumberOfFilesError());
    statistics.setPayloadBytes(m.manager.getNumberOfPayloadBytes());
    m.finder.query(statistics.getFileFinderStatistics());
    m.requester.query(statistics.getFileRequesterStatistics());
    if (m.digestCalculator) {
        m.digestCalculator->query(statistics.getFileDigestCalculatorStatistics());
    }
    if (m.syncResponder) {
        m.syncResponder->query(statistics.getFileSyncResponderStatistics());
    }
    m.generator.query(statistics.getDataChunkGeneratorStatistics());
    m.supplier.query(statistics.getDataChunkSupplierStatistics());
}

// Starts the chain from its end to its beginning, so that each stage is running before the one
// that feeds it. The finder, where files enter, starts last.
void KivdtInitiator_::start() {
    Modules& m = *modules_;
    if (!m.manager.isSkipSupplier()) {
        m.supplier.start();
    }
    m.generator.start();
    if (m.syncResponder) {
        m.syncResponder->start();
    }
    if (m.digestCalculator) {
        m.digestCalculator->start();
    }
    m.requester.start();
    m.finder.start();
}

// Stops the chain from its beginning, the reverse of start, and joins each module before stopping
// the next. Once the finder is joined, for example, it can add no more files while the requester
// shuts down. The call blocks until the joins return, and the unloaded mark is set after the last
// one.
void KivdtInitiator_::unload() {
    Modules& m = *modules_;
    m.manager.notifyUnloading();
    m.finder.stop();
    m.finder.join();
    m.requester.stop();
    m.requester.join();
    if (m.digestCalculator) {
        m.digestCalculator->stop();
        m.digestCalculator->join();
    }
    if (m.syncResponder) {
        m.syncResponder->stop();
        m.syncResponder->join();
    }
    m.generator.stop();
    m.generator.join();
    if (!m.manager.isSkipSupplier()) {
        m.supplier.stop();
        m.supplier.join();
    }
    m.manager.notifyUnloaded();
}

// The immediate mark is put on the adapter first, so that it is already in place when the manager
// begins the abort. The result is the manager's.
bool KivdtInitiator_::abort(unsigned short reason, bool immediately) {
    if (immediately && adapter_ != nullptr) {
        adapter_->setSignalImmediately();
    }
    return modules_->manager.abort(reason);
}

// True while either direction is unfinished. If requests are over but notifications may still
// arrive, the first test falls through and the second returns true; when both are over the result
// is false. Without an adapter there is no answer, so it raises.
bool KivdtInitiator_::isPerforming() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (!adapter_->isNotAnyMoreRequestesPerformed()) {
        return true;
    }
    return !adapter_->isNotAnyMoreNotificationArizes();
}

// Clearing the bell with null is accepted even without an adapter. Setting a real one then raises,
// since nothing would be there to ring it and its owner could wait in vain.
void KivdtInitiator_::setPerformingBell(::_kiv::transport::KivtWakeup* bell) {
    if (adapter_ != nullptr) {
        adapter_->setStateBell(bell);
    } else if (bell != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

unsigned short KivdtInitiator_::getErrorCode() const { return modules_->manager.getReason(); }

// ---- sender thread

void KivdtInitiator_::completeRequest(bool fin) {
    // Only the final request matters here; the manager learns that this side's fin has gone out.
    if (_isLoaded() && fin) {
        modules_->manager.notifyFinSent();
    }
}

void KivdtInitiator_::failRequest(bool fin) {
    if (_isLoaded() && fin) {
        // A fin that could not be sent is reported to the adapter instead of the manager, as no
        // request can follow it.
        adapter_->noFurtherRequests();
    }
}

// These outcomes need no bookkeeping in this class. A failed chunk in particular adds no payload
// bytes, because the count is updated in completeDataChunk.
void KivdtInitiator_::completeFileRequest(uint32_t) {}
void KivdtInitiator_::failFileRequest(uint32_t) {}
void KivdtInitiator_::completeFileSyncResponse(uint32_t) {}
void KivdtInitiator_::failFileSyncResponse(uint32_t) {}
void KivdtInitiator_::failDataChunk(uint32_t, uint64_t) {}

// Payload is counted once a chunk has been sent, by its length; sequence and position are not
// used.
void KivdtInitiator_::completeDataChunk(uint32_t, uint64_t, uint32_t length) {
    if (_isLoaded()) {
        modules_->manager.updateNumberOfPayloadBytes(length);
    }
}

void KivdtInitiator_::completeReset(uint16_t reason) {
    if (_isLoaded()) {
        modules_->manager.completeAbort(reason);
    }
}

void KivdtInitiator_::failReset(uint16_t reason) {
    if (_isLoaded()) {
        modules_->manager.failAbort(reason);
    }
}

// ---- receiver thread

void KivdtInitiator_::notifySignal(bool reset, uint16_t reason) {
    // A signal without the reset flag is ignored together with its reason.
    if (_isLoaded() && reset) {
        modules_->manager.notifyFailure(reason);
    }
}

void KivdtInitiator_::notifyRequest(bool fin) {
    if (!_isLoaded() || !fin) {
        return;
    }
    // The responder hears of the peer's fin before the manager records it.
    if (modules_->syncResponder) {
        modules_->syncResponder->notifyFin();
    }
    modules_->manager.notifyFinReceived();
}

void KivdtInitiator_::notifyRequestModuleFinished(uint8_t module) {
    if (!_isLoaded()) {
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_req_module_finished initiator mod_num=%u", static_cast<unsigned>(module));
    KivdtiFileSyncResponder* responder = modules_->syncResponder.get();
    // Without a responder there is nobody to tell, so the message ends with the log entry.
    if (responder == nullptr) {
        return;
    }
    if (module == MODULE_PEER_SYNC_FILE_DELETER) {
        responder->notifySyncDeleterFin();
    } else if (module == MODULE_PEER_SYNC_FILE_REQUESTER) {
        // Has the same effect on the responder as the peer's fin in notifyRequest, but leaves the
        // manager's fin state alone.
        responder->notifyFin();
    }
}

// The peer's source names may arrive before the half is loaded.
void KivdtInitiator_::notifyRequestSource(const std::string& path) {
    // There is deliberately no loaded check: setup registers with the adapter before load sets the
    // loaded mark, and a name arriving in between would be lost.
    modules_->finder.notifySource(path);
    if (modules_->syncResponder) {
        modules_->syncResponder->notifySource(path);
    }
}

// Follows the same path as the names, again without a loaded check, so that the end of the list is
// not missed either.
void KivdtInitiator_::notifyRequestSourceFinished() {
    modules_->finder.notifySourceFinished();
    if (modules_->syncResponder) {
        modules_->syncResponder->notifySourceFinished();
    }
}

void KivdtInitiator_::notifyFileResponse(uint32_t sequence, bool ack, bool err, bool writeFinished,
                                         uint16_t errorReason, uint64_t resumePosition,
                                         uint64_t acknowledgementSequence, uint8_t attributesType,
                                         uint16_t attributesLength, const uint8_t* attributes,
                                         uint16_t deleteResultReason, uint8_t analysisType, uint16_t analysisLength,
                                         const uint8_t* analysis) {
    // Exactly one flag must be set. This is tested before the loaded check, so a contradictory
    // response raises even when the half is not loaded.
    if (ack == err) {
        throw lr::LuzoRuntimeException(CLAZZ, __LINE__,
                                       "The input flags are invalid. Both ack and err are true or Neither.");
    }
    if (!_isLoaded()) {
        return;
    }
    // Each outcome passes on its own fields and blanks the other's. An ack that came with a resume
    // position of 4096 reaches the requester with 0; an error keeps the 4096 but has its
    // write-finished flag forced to false and its acknowledgement sequence to 0.
    if (ack) {
        modules_->requester.notifyFileResponse(sequence, 0, 0, writeFinished, acknowledgementSequence, attributesType,
                                               attributesLength, attributes, deleteResultReason, analysisType,
                                               analysisLength, analysis);
    } else {
        modules_->requester.notifyFileResponse(sequence, errorReason, resumePosition, false, 0, attributesType,
                                               attributesLength, attributes, deleteResultReason, analysisType,
                                               analysisLength, analysis);
    }
}

void KivdtInitiator_::notifyFileSyncRequest(uint32_t sequence, char, uint16_t length, const uint8_t* path,
                                            uint16_t abortReason, bool notify) {
    if (!_isLoaded()) {
        return;
    }
    // The path comes as bytes with a length, so the string is built from both and needs no
    // terminator. A null path becomes an empty name.
    const std::string specifier = path == nullptr ? std::string()
                                                  : std::string(reinterpret_cast<const char*>(path), length);
    KivdtiSyncFile* file = modules_->manager.ensureSyncFile(specifier, sequence);
    // The manager returns null when it cannot take the entry. Raising here keeps a null file from
    // reaching the responder.
    if (file == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__,
                                            "No room for a destination entry the peer asks about (" + specifier + ").");
    }
    if (!modules_->syncResponder) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    modules_->syncResponder->notifyFileSync(file, abortReason, notify);
}

// Header and content block sizes go to different modules: the requester uses the first, the
// generator and, if built, the digest calculator the second. Neither waits for the loaded mark.
void KivdtInitiator_::notifyHeaderBlockSize(uint32_t size) { modules_->requester.notifyBlockSize(size); }

void KivdtInitiator_::notifyContentBlockSize(uint32_t size) {
    modules_->generator.notifyBlockSize(size);
    if (modules_->digestCalculator) {
        modules_->digestCalculator->notifyBlockSize(size);
    }
}

void KivdtInitiator_::notifyTransportIntoUnavailable() {
    // Once the transport is gone, the connection reason is recorded in the manager directly,
    // without going through abort and its immediate signal.
    if (_isLoaded()) {
        modules_->manager.setAbort(REASON_CONNECTION_UNAVAILABLE_);
    }
}

}  // namespace _kiv::driver::transfer
