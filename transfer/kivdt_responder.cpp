/*
 * Assembles and runs the receiving half of a transfer. load wires the worker modules to the
 * manager and the session adapter, start launches their threads, and unload ends them again. In
 * between, the notify methods bring in the peer's messages: a file request has its name
 * normalized, composed into a path and checked before it becomes an entry for the file responder,
 * and data chunks go through the receiver's queue to the writer. The manager holds the state the
 * modules share, including the abort reason, and optional modules exist only when its settings
 * call for them.
 */
#include "transfer/kivdt_responder.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "driver/kivd_worker.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_data_chunk.h"
#include "protocol/messages/struct/body/kivp_struct_message_digest_extension_body.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_system.h"
#include "runtime/kiv_text.h"
#include "runtime/log/kiv_log.h"
#include "transfer/kivdt_responder_statistics.h"
#include "transfer/responder/kivdtr_destination.h"
#include "transfer/responder/kivdtr_destination_tree.h"
#include "transfer/responder/kivdtr_directory.h"
#include "transfer/responder/kivdtr_file.h"
#include "transfer/responder/kivdtr_file_digest_calculator.h"
#include "transfer/responder/kivdtr_file_finder.h"
#include "transfer/responder/kivdtr_file_sync_deleter.h"
#include "transfer/responder/kivdtr_file_sync_requester.h"
#include "transfer/responder/kivdtr_properties.h"
#include "transfer/responder/kivdtr_source_supplier.h"
#include "transfer/responder/kivdtr_sync_file.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivp_session_responder.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::proto::msg::_struct::body::KivpStructMessageDigestExtensionBody;
using ::luzo::io::LuzoFileAttributes;
using responder::KivdtrDataChunk;
using responder::KivdtrDestination;
using responder::KivdtrDestinationTree;
using responder::KivdtrDestinationLook;
using responder::KivdtrDirectory;
using responder::KivdtrFile;
using responder::KivdtrFileDigestCalculator;
using responder::KivdtrFileFinder;
using responder::KivdtrFileSyncDeleter;
using responder::KivdtrFileSyncRequester;
using responder::KivdtrSourceSupplier;
using responder::KivdtrSyncFile;
using session::KivdtSessionDriver;
using session::KivpSessionResponder_;

namespace {

// A peer's text for the log: a NUL would cut the line short.
std::string printable(const std::string& text) {
    std::string shown;
    for (char c : text) {
        shown += c == '\0' ? '?' : c;
    }
    return shown;
}

// Meant for new (std::nothrow): a null result becomes a LuzoStdException carrying the line of the
// allocation, so running out of memory takes the same path as the library's other failures.
template <class T>
T* allocated(T* made, int32_t line) {
    if (made == nullptr) {
        throw lr::LuzoStdException(KivdtResponder_::FAILURE_CLAZZ_, line);
    }
    return made;
}

// Above log level 2 the text of getMessages goes out as info; at lower levels only what() is
// offered, at debug level.
void logFailure(int32_t line, const lr::LuzoException& e) {
    if (KIVLogGetLevel() > 2) {
        _LUZOLogInfo(KivdtResponder_::CLAZZ, 0, line, "%s", e.getMessages().c_str());
    } else {
        _LUZOLogDebug(KivdtResponder_::CLAZZ, 0, line, "%s", e.what());
    }
}

}  // namespace

// Leaves the adapter and the session driver null. Methods that go through _checkSessResponder then
// throw LuzoIllegalStateException.
KivdtResponder_::KivdtResponder_() = default;

KivdtResponder_::KivdtResponder_(KivdtSessionDriver* sessionDriver) {
    if (sessionDriver == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // The adapter is fetched before either pointer is stored. If getResponder threw after the
    // reset, unwinding the members would delete a session driver that still belongs to the caller.
    // Both smart pointers hold their objects only provisionally until _load sets owning_.
    KivpSessionResponder_* adapter = sessionDriver->getResponder();
    sessionDriver_.reset(sessionDriver);
    adapter_.reset(adapter);
}

KivdtResponder_::~KivdtResponder_() {
    // The threads end before anything they use goes.
    lookAhead_.finish(aheadRun_);
    // This runs whether or not unload was called, so a half that is dropped early or that failed
    // to load also has its threads ended first.
    _stopAll();
    // The adapter may outlive this half when the caller keeps it, so its pointer back to this
    // object is cleared.
    if (adapter_) {
        adapter_->setSessionDriver(nullptr);
    }
    if (!owning_) {
        // Never loaded: the session driver and the adapter stay with the caller.
        (void)adapter_.release();
        (void)sessionDriver_.release();
    }
    // The modules hold raw pointers to the adapter and the session driver, so those two go last.
    // The order is spelled out here so that it does not depend on how the members are declared in
    // the class.
    sourceSupplier_.reset();
    syncDeleter_.reset();
    syncRequester_.reset();
    finder_.reset();
    digestCalculator_.reset();
    adapter_.reset();
    sessionDriver_.reset();
}

// Ownership passes in two steps. If _load throws, half is destroyed with owning_ still false and
// the caller keeps the session driver; on success the returned object owns it and the caller owns
// the returned object.
KivdtResponder_* KivdtResponder_::load(KivdtSessionDriver* sessionDriver, ::_kiv::node::KivnProperties& properties,
                                       ::_kiv::driver::KivdStringConverter* converter) {
    if (sessionDriver == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::unique_ptr<KivdtResponder_> half(allocated(new (std::nothrow) KivdtResponder_(sessionDriver), __LINE__));
    half->_load(properties, converter);
    return half.release();
}

void KivdtResponder_::_load(::_kiv::node::KivnProperties& properties, ::_kiv::driver::KivdStringConverter* converter) {
    try {
        _setStringConverter(converter);
        manager_.notifyLoading();
        _setup(properties);
        manager_.notifyLoaded();
    } catch (...) {
        // The session driver and the adapter stay with the caller.
        if (adapter_) {
            // _setup may already have pointed the adapter at this half, which load is about to
            // destroy.
            adapter_->setSessionDriver(nullptr);
        }
        throw;
    }
    // Set only when nothing can fail any more: from here on the destructor deletes the session
    // driver and the adapter instead of releasing them.
    owning_ = true;
}

// Three phases in a fixed order: the manager is set up first because the choice of modules below
// reads its settings, then the modules are created and connected, and only then is setup called on
// each. The manager and the modules exchange addresses of each other's states and queues, so a
// module must not be replaced after this.
void KivdtResponder_::_setup(::_kiv::node::KivnProperties& properties) {
    KivpSessionResponder_* adapter = _checkSessResponder(__LINE__);
    manager_.bind(adapter);
    manager_.setup(sessionDriver_.get(), properties, _getStringConverter());

    manager_.setDataChunkReceiverState(&receiver_.getState());
    receiver_.setSessionResponder(adapter);
    receiver_.setManager(&manager_);

    manager_.setDataChunkWriterState(&writer_.getState());
    writer_.setSessionResponder(adapter);
    writer_.setManager(&manager_);
    writer_.setDataChunkQueueOnPreviousStage(&receiver_.getDataChunkQueue(), &receiver_.getState());
    // The chunks that arrive wake the writer instead of leaving it to its idle pause.
    receiver_.getDataChunkQueue().handOff().setConsumer(&writer_.getWakeup());

    manager_.setFileResponderState(&fileResponder_.getState());
    fileResponder_.setSessionResponder(adapter);
    fileResponder_.setManager(&manager_);

    // Each mode looks at its own pair of settings and ignores the other's. With isSyncEx true and
    // only isDiffStrictForCopy set, for instance, no calculator is built.
    const bool digests = manager_.isSyncEx()
                             ? manager_.isSyncExUseChecksum() || manager_.isSyncExRsyncCompatibleResumeImplied()
                             : manager_.isDiffStrictForCopy() || manager_.getIntegrityCheckOnResume();
    // Chosen by mode in the same way as digests: the extended sync has its own deletion setting,
    // and isSyncForCopy counts only without it.
    const bool deletion =
        manager_.isSyncEx() ? manager_.isSyncExDeleteExtraneousFromDestination() : manager_.isSyncForCopy();

    if (digests) {
        digestCalculator_.reset(allocated(new (std::nothrow) KivdtrFileDigestCalculator(), __LINE__));
        manager_.setFileDigestCalculatorState(&digestCalculator_->getState());
        digestCalculator_->setManager(&manager_, &manager_.getProperties());
        digestCalculator_->setFileResponder(&fileResponder_);
    }
    // Deletion is a chain of three: the finder fills the requester's waiting queue, the requester
    // works with the deleter, and each later stage can see the state of the one before. The three
    // are created together or not at all, which is why later code tests finder_ alone.
    if (deletion) {
        finder_.reset(allocated(new (std::nothrow) KivdtrFileFinder(), __LINE__));
        syncRequester_.reset(allocated(new (std::nothrow) KivdtrFileSyncRequester(), __LINE__));
        syncDeleter_.reset(allocated(new (std::nothrow) KivdtrFileSyncDeleter(), __LINE__));
        manager_.setFileFinderState(&finder_->getState());
        finder_->setManager(&manager_);
        finder_->setFileQueueOnWaiting(&syncRequester_->getFilesQueueOnWaiting());
        manager_.setFileSyncRequesterState(&syncRequester_->getState());
        syncRequester_->setSessionResponder(adapter);
        syncRequester_->setManager(&manager_);
        syncRequester_->setFinderState(&finder_->getState());
        manager_.setFileSyncDeleterState(&syncDeleter_->getState());
        syncDeleter_->setSessionResponder(adapter);
        syncDeleter_->setManager(&manager_);
        syncDeleter_->setRequesterState(&syncRequester_->getState());
        syncRequester_->setSyncDeleter(syncDeleter_.get());
    }
    // Needed only while the session can still name further sources. It comes after the deletion
    // block because an existing finder has to be given the supplier's state.
    if (!sessionDriver_->isSourceSupplyFinished()) {
        sourceSupplier_.reset(allocated(new (std::nothrow) KivdtrSourceSupplier(), __LINE__));
        manager_.setSourceSupplierState(&sourceSupplier_->getState());
        sourceSupplier_->setManager(&manager_);
        sourceSupplier_->setSessionResponder(adapter);
        sourceSupplier_->setSessionDriver(sessionDriver_.get());
        if (finder_) {
            finder_->setStateOnSourceSupplier(&sourceSupplier_->getState());
        }
    }

    // Setup begins only now, when the connections between modules are complete, so a module does
    // not meet a missing neighbour while it prepares itself.
    fileResponder_.setup();
    if (digestCalculator_) {
        digestCalculator_->setup(manager_.pausesTransferModulesAtSetup());
    }
    if (finder_) {
        finder_->setup();
        syncRequester_->setup();
        syncDeleter_->setup();
    }
    if (sourceSupplier_) {
        sourceSupplier_->setup();
    }
    receiver_.setup();
    writer_.setup();

    // Last on purpose: the adapter can pass messages to this half from here on, and by now the
    // modules they lead to are in place.
    adapter->setSessionDriver(this);
}

// Runs from the end of the pipeline to its front, so that a consumer is already running when its
// producer starts: writer first, deleter before requester before finder, file responder last. The
// receiver is not started here; chunks enter it through notifyDataChunk.
void KivdtResponder_::start() {
    writer_.start();
    if (sourceSupplier_) {
        sourceSupplier_->start();
    }
    if (syncDeleter_) {
        syncDeleter_->start();
    }
    if (syncRequester_) {
        syncRequester_->start();
    }
    if (finder_) {
        finder_->start();
    }
    if (digestCalculator_) {
        digestCalculator_->start();
    }
    fileResponder_.start();
}

bool KivdtResponder_::abort(unsigned short reason, bool immediately) {
    // The flag has to reach the adapter before the manager aborts, or the signal could already be
    // under way without it. The result tells whether this call's abort took effect; an immediate
    // request sets the flag in either case.
    if (immediately && adapter_) {
        adapter_->setSignalImmediately();
    }
    return manager_.abort(reason);
}

// Two passes: every module is told to stop before the first join, so they wind down together and
// no join waits for a thread that depends on one not yet told. Being noexcept, it ends the process
// if a stop or join throws.
void KivdtResponder_::_stopAll() noexcept {
    fileResponder_.stop();
    if (digestCalculator_) {
        digestCalculator_->stop();
    }
    if (finder_) {
        finder_->stop();
    }
    if (syncRequester_) {
        syncRequester_->stop();
    }
    if (syncDeleter_) {
        syncDeleter_->stop();
    }
    if (sourceSupplier_) {
        sourceSupplier_->stop();
    }
    writer_.stop();
    fileResponder_.join();
    if (digestCalculator_) {
        digestCalculator_->join();
    }
    if (finder_) {
        finder_->join();
    }
    if (syncRequester_) {
        syncRequester_->join();
    }
    if (syncDeleter_) {
        syncDeleter_->join();
    }
    if (sourceSupplier_) {
        sourceSupplier_->join();
    }
    writer_.join();
}

// The orderly counterpart of _stopAll: modules end one at a time in the exact reverse of start,
// each joined before the next is stopped. A later stage therefore still runs while the one feeding
// it finishes, and the writer goes last.
void KivdtResponder_::unload() {
    manager_.notifyUnloading();
    fileResponder_.stop();
    fileResponder_.join();
    if (digestCalculator_) {
        digestCalculator_->stop();
        digestCalculator_->join();
    }
    if (finder_) {
        finder_->stop();
        finder_->join();
    }
    if (syncRequester_) {
        syncRequester_->stop();
        syncRequester_->join();
    }
    if (syncDeleter_) {
        syncDeleter_->stop();
        syncDeleter_->join();
    }
    if (sourceSupplier_) {
        sourceSupplier_->stop();
        sourceSupplier_->join();
    }
    writer_.stop();
    writer_.join();
    manager_.notifyUnloaded();
}

bool KivdtResponder_::isPerforming() const {
    KivpSessionResponder_* adapter = _checkSessResponder(__LINE__);
    // Idle needs both answers: with no more requests but a notification still to come, the half
    // counts as performing.
    return !(adapter->isNotAnyMoreRequestesPerformed() && adapter->isNotAnyMoreNotificationArizes());
}

// Taking the bell away with null is accepted even without an adapter, since there is nothing to
// undo; setting one then is an illegal state.
void KivdtResponder_::setPerformingBell(::_kiv::transport::KivtWakeup* bell) {
    if (adapter_) {
        adapter_->setStateBell(bell);
    } else if (bell != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

unsigned short KivdtResponder_::getErrorCode() const { return manager_.getReason(); }

void KivdtResponder_::setEventListener(responder::KivdtrEventListener* listener) { manager_.setEventListener(listener); }

void KivdtResponder_::setOutputListener(responder::KivdrTransferOutputListener* listener) {
    manager_.setOutputListener(listener);
}

void KivdtResponder_::setOverwriteConfirmationEventHandler(interaction::KivdtOverwriteConfirmationEventHandler* handler) {
    manager_.setOverwriteConfirmationEventHandler(handler);
}

void KivdtResponder_::setLocalCopy(std::shared_ptr<KivdtLocalCopy> localCopy) {
    manager_.setLocalCopy(std::move(localCopy));
}

void KivdtResponder_::setFileFilterEventHandler(interaction::KivdTransferFileFilterEventHandler* handler) {
    manager_.setFileFilterEventHandler(handler);
}

bool KivdtResponder_::isUsingDataChunkIntegrity() const { return writer_.isUsingDataChunkIntegrity(); }

bool KivdtResponder_::isUsingFileIntegrity() const { return writer_.isUsingFileIntegrity(); }

void KivdtResponder_::onPrePrivilegeSeparationReverting() { manager_.onPrePrivilegeSeparationReverting(); }

// The parts of optional modules are left untouched when the module does not exist, so the caller
// has to start from a cleared object. The counters are fetched one call at a time and may disagree
// slightly while the threads run.
void KivdtResponder_::queryStatistics(KivdtResponderStatistics& statistics) {
    _queryStatistics(statistics);
    statistics.setNumberOfFilesEndReceived(manager_.getNumberOfFilesFinReceived());
    statistics.setNumberOfFilesWritten(manager_.getNumberOfFilesWriteFinished());
    statistics.setNumberOfFilesCompleted(manager_.getNumberOfFilesCompleted());
    statistics.setNumberOfDirectoriesCompleted(manager_.getNumberOfDirectoriesCompleted());
    statistics.setNumberOfRegularFilesCompleted(manager_.getNumberOfRegularFilesCompleted());
    statistics.setNumberOfFilesRejected(manager_.getNumberOfFilesRejected());
    statistics.setNumberOfFilesInError(manager_.getNumberOfFilesError());
    statistics.setPayloadBytes(manager_.getNumberOfPayloadBytes());
    fileResponder_.query(statistics.getFileResponderStatistics());
    if (finder_) {
        finder_->query(statistics.getFileFinderStatistics());
    }
    if (digestCalculator_) {
        digestCalculator_->query(statistics.getFileDigestCalculatorStatistics());
    }
    if (syncDeleter_) {
        syncDeleter_->query(statistics.getFileSyncDeleterStatistics());
    }
    if (syncRequester_) {
        syncRequester_->query(statistics.getFileSyncRequesterStatistics());
    }
    receiver_.query(statistics.getDataChunkReceiverStatistics());
    writer_.query(statistics.getDataChunkWriterStatistics());
}

// The caller passes its own line, so the exception points to the call that needed the object and
// not to this check. The other _check methods work alike.
KivpSessionResponder_* KivdtResponder_::_checkSessResponder(int32_t line) const {
    if (!adapter_) {
        throw lr::LuzoIllegalStateException(FAILURE_CLAZZ_, line);
    }
    return adapter_.get();
}

// Null here means that the settings read in _setup did not ask for digests, not that loading
// failed.
KivdtrFileDigestCalculator* KivdtResponder_::_checkFileDigestCalculator(int32_t line) const {
    if (!digestCalculator_) {
        throw lr::LuzoIllegalStateException(FAILURE_CLAZZ_, line);
    }
    return digestCalculator_.get();
}

KivdtrFileFinder* KivdtResponder_::_checkFileFinder(int32_t line) const {
    if (!finder_) {
        throw lr::LuzoIllegalStateException(FAILURE_CLAZZ_, line);
    }
    return finder_.get();
}

KivdtrFileSyncRequester* KivdtResponder_::_checkFileSyncRequester(int32_t line) const {
    if (!syncRequester_) {
        throw lr::LuzoIllegalStateException(FAILURE_CLAZZ_, line);
    }
    return syncRequester_.get();
}

KivdtrFileSyncDeleter* KivdtResponder_::_checkFileSyncDeleter(int32_t line) const {
    if (!syncDeleter_) {
        throw lr::LuzoIllegalStateException(FAILURE_CLAZZ_, line);
    }
    return syncDeleter_.get();
}

KivdtrSourceSupplier* KivdtResponder_::_checkSourceSupplier(int32_t line) const {
    if (!sourceSupplier_) {
        throw lr::LuzoIllegalStateException(FAILURE_CLAZZ_, line);
    }
    return sourceSupplier_.get();
}

// _setup hands this half to the adapter before _load reports it as loaded, so a message can arrive
// in between. The notify methods that wait here hold it back until the manager is ready.
void KivdtResponder_::_waitForLoaded() const { ::_kiv::driver::kivdWaitForLoaded(manager_); }

// Turns a received name into one relative to the destination. Without keepRoot "./a/b/" becomes
// "a/b" and "/etc/." becomes "etc". File requests pass keepRoot as false, directory requests as
// true.
std::string KivdtResponder_::_normalizeSpecifier(std::string_view specifier, bool cutFirstDirectory,
                                                 bool keepRoot) const {
    // A NUL would end the text early for the name check, which refuses it as it stands.
    if (specifier.find('\0') != std::string_view::npos) {
        return std::string(specifier);
    }
    // Cut down in place and copied once: a leading "./" before a name, then one trailing
    // separator or else a trailing "/.".
    std::string_view normalized = specifier;
    // The size must exceed 2 so that a bare "./" is not emptied here; the trailing separator is
    // cut next and it ends as ".", the name of the root.
    if (normalized.size() > 2 && normalized[0] == '.' && normalized[1] == '/') {
        normalized.remove_prefix(2);
    }
    if (normalized.size() >= 2 && normalized.back() == '/') {
        normalized.remove_suffix(1);
    } else if (normalized.size() >= 3 && normalized.compare(normalized.size() - 2, 2, "/.") == 0) {
        normalized.remove_suffix(2);
    }
    if (!keepRoot && !normalized.empty() && normalized[0] == '/') {
        normalized.remove_prefix(1);
    }
    // When the destination does not exist yet, it takes the place of the source directory itself,
    // so the first component is dropped: "src/a/b" becomes "a/b", and "src" alone becomes empty,
    // which stands for the destination.
    if (cutFirstDirectory && manager_.isUseProperCopyAndSync() && !manager_.isSyncForCopy() && !manager_.isSyncEx() &&
        !manager_.getDestinationExists()) {
        const size_t slash = normalized.find('/');
        normalized = slash == std::string_view::npos ? std::string_view() : normalized.substr(slash + 1);
    }
    return std::string(normalized);
}

// Two tests in a row: the name by itself, then the composed path against the destination tree. An
// empty specifier means the destination and skips the first. key is cleared at the start, so it
// holds a value only after the tree has accepted the path.
bool KivdtResponder_::_isAcceptable(const std::string& specifier, const std::string& path,
                                    std::optional<size_t>& key) const {
    key.reset();
    if (!specifier.empty() && !KivdtrDestinationTree::isAcceptableSpecifier(specifier)) {
        return false;
    }
    const std::shared_ptr<KivdtrDestinationTree>& tree = manager_.getTree();
    if (!tree) {
        // Without a tree there is nothing to measure the path against: the name check alone
        // decides and key stays empty.
        return true;
    }
    size_t inside = 0;
    if (!tree->isInside(path, inside)) {
        return false;
    }
    key = inside;
    return true;
}

KivdtResponder_::RequestedDestination KivdtResponder_::_destinationOf(std::string_view received,
                                                                     bool includesSourceDirectoryName,
                                                                     bool indicatesFile, bool indicatesPath) const {
    RequestedDestination destination;
    destination.specifier = _normalizeSpecifier(received, includesSourceDirectoryName, false);
    if (manager_.getDestination() == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // "." names the transfer's root: the destination itself.
    static const std::string none;
    // The specifier keeps its "." for the entry, while path and check work with an empty text. The
    // static string gives the reference something that outlives the expression.
    const std::string& below = destination.specifier == "." ? none : destination.specifier;
    destination.path = _composePath(below, indicatesFile, indicatesPath);
    destination.acceptable = _isAcceptable(below, destination.path, destination.key);
    return destination;
}

// Joins the name to the destination except when one file was named alone. With the name
// "hostname", an existing directory "/tmp" gives "/tmp/hostname", while "/tmp/new" that does not
// exist gives "/tmp/new" itself.
std::string KivdtResponder_::_composePath(const std::string& specifier, bool indicatesFile, bool indicatesPath) const {
    const KivdtrDestination* destination = manager_.getDestination();
    const std::string& root = destination->getPath();
    if (!(indicatesFile && !indicatesPath)) {
        return specifier.empty() ? root : KivdtrDestinationTree::join(root, specifier);
    }
    // A file named alone goes into a directory that stands there or that the destination's
    // spelling names ("d/", "d/."); otherwise the destination is the file's own new name.
    const bool exists = destination->exists(true);
    if ((exists && destination->isDirectory(false)) ||
        (!exists && ::luzo::io::LuzoFile::endsWithSeparator(root))) {
        return KivdtrDestinationTree::join(root, specifier);
    }
    return root;
}

// The adapter returns false while it cannot take the response, so the call is repeated after a
// wait. The abort check between attempts keeps this thread from waiting on once the run has been
// given up.
void KivdtResponder_::_answer(uint32_t sequence, bool preConfirm, uint16_t reason) {
    KivpSessionResponder_* adapter = _checkSessResponder(__LINE__);
    while (!(preConfirm ? adapter->respondFileToPreConfirm(sequence, reason, 0, nullptr, 0)
                        : adapter->respondFileToConfirm(sequence, reason, 0, 0))) {
        if (::_kiv::driver::KivdRunner::hasAbort(&manager_)) {
            return;
        }
        adapter->waitForRespond(0);
    }
}

// Common entry for three kinds of request, told apart by preConfirm, confirm and abort in that
// order of precedence; with none set it throws. The destination is worked out and checked for each
// kind, so a bad name is turned away before the entry is looked up. path and linkTarget are read
// by length and need no closing NUL.
void KivdtResponder_::notifyFileRequest(uint32_t sequence, uint32_t sourceIndex, bool preConfirm, bool confirm,
                                        bool abort, char /*separator*/, uint16_t pathLength, const uint8_t* path,
                                        uint16_t linkTargetLength, const uint8_t* linkTarget, bool indicatesFile,
                                        bool indicatesDirectory, bool indicatesLink, bool device, bool special,
                                        bool indicatesPath, bool /*indicatesRelative*/, uint8_t digestAlgorithm,
                                        uint16_t digestLength, const uint8_t* digest, uint64_t fileLength,
                                        uint8_t attributesType, uint16_t attributesLength, const uint8_t* attributes,
                                        bool hasLastModified, int64_t lastModified, bool resumeRequest,
                                        std::vector<KivdtrDirectory*>& directories, bool directoryEnter,
                                        bool directoryExit, bool includesSourceDirectoryName, uint16_t abortReason,
                                        const LuzoFileAttributes::Fields* attributesRead) {
    _waitForLoaded();
    const std::string_view received =
        path != nullptr ? std::string_view(reinterpret_cast<const char*>(path), pathLength) : std::string_view();
    // A link named alone is placed as a file named alone is, also when it leads to a directory:
    // at the destination's name, not inside a directory of that name.
    const bool single = indicatesFile || (indicatesLink && !directoryEnter && !directoryExit);
    AheadLook* ahead = preConfirm ? _claimAhead(received) : nullptr;
    const KivdtrDestinationLook* lookedAhead = nullptr;
    RequestedDestination destination;
    if (ahead != nullptr && !(single && !indicatesPath)) {
        // The helper composed this very destination (only a name placed alone is composed by
        // looking at the destination itself, which the helper leaves): it is not composed again.
        destination.specifier = std::move(ahead->specifier);
        destination.path = std::move(ahead->path);
        destination.acceptable = true;
        destination.key = ahead->look.key;
        lookedAhead = &ahead->look;
    } else {
        // A link named alone counts as single here, but the helper may have composed it like any
        // other entry. Its look is used only when both arrive at the same path.
        destination = _destinationOf(received, includesSourceDirectoryName, single, indicatesPath);
        if (ahead != nullptr && ahead->path == destination.path && destination.acceptable) {
            lookedAhead = &ahead->look;
        }
    }
    // Only looks that were really used are counted; wantsLookAhead judges from these two numbers
    // whether looking ahead pays.
    if (lookedAhead != nullptr) {
        ++aheadTaken_;
        aheadFound_ += lookedAhead->present ? 1 : 0;
    }
    const std::string& specifier = destination.specifier;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_freq received_specifier normalized %s", printable(specifier).c_str());

    LuzoFileAttributes record;
    if (attributesType != 0 && attributesLength != 0 && attributes != nullptr) {
        // Read already where the request was made in this process: the bytes are only copied.
        if (attributesRead != nullptr) {
            record.load(attributes, attributesLength, *attributesRead);
        } else {
            record.load(attributesType, attributes, attributesLength);
        }
    }
    // Such an entry is described by its mode and device number. When either is missing the request
    // fails before an entry has been made for it.
    if ((device || special) &&
        !(record.hasAttribute(LuzoFileAttributes::FLAG_MODE) && record.hasAttribute(LuzoFileAttributes::FLAG_DEVICE))) {
        throw KivdException(CLAZZ, __LINE__, static_cast<uint16_t>(0));
    }

    const std::string& destinationPath = destination.path;
    if (!destination.acceptable) {
        // The peer's name would leave the destination: this request alone is refused.
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The name of a requested file is refused (%s).",
                     printable(std::string(received)).c_str());
        if (preConfirm) {
            // Refused, it still counts as a file that failed: a run that left it out is no success.
            KivdtrFile* entry =
                manager_.ensureFile(specifier, sequence, sourceIndex, fileLength, directoryEnter, directoryExit);
            // The map may be full and give no entry. The refusal is then not counted as a failed
            // file, but the peer still gets its answer.
            if (entry != nullptr) {
                entry->holdRefusedPath(destinationPath);
                manager_.notifyFileRejected(entry, REASON_FILE_ACCESS_DENIED_);
            }
        }
        // An abort request expects no response, so a refused name in one is only logged.
        if (preConfirm || confirm) {
            _answer(sequence, preConfirm, REASON_FILE_ACCESS_DENIED_);
        }
        return;
    }

    if (preConfirm) {
        const std::string target =
            linkTarget != nullptr ? std::string(reinterpret_cast<const char*>(linkTarget), linkTargetLength)
                                  : std::string();
        _preConfirm(sequence, sourceIndex, specifier, destinationPath, target, std::move(record), indicatesDirectory,
                    indicatesLink, device, special, fileLength, hasLastModified, lastModified, resumeRequest,
                    directoryEnter, directoryExit, abortReason, lookedAhead, destination.key);
    } else if (confirm) {
        _confirm(sequence, directories, digestAlgorithm, digestLength, digest, attributesType, attributesLength,
                 attributes, hasLastModified, lastModified, resumeRequest);
    } else if (abort) {
        _abortFile(sequence, abortReason);
    } else {
        throw KivdException(CLAZZ, __LINE__, static_cast<uint16_t>(0));
    }
}

// Decides per message whether the helper is worth starting. It saves work when the entries already
// stand in the destination, so fewer than half found among at least 16 used looks turns it off: 7
// of 16 stops it (14 < 16), 8 of 16 does not.
bool KivdtResponder_::wantsLookAhead() {
    if (!manager_.isLoaded() || !manager_.getTree() || manager_.getDestination() == nullptr) {
        return false;
    }
    constexpr uint32_t SAMPLE = 16;
    if (aheadTaken_ >= SAMPLE && aheadFound_ * 2 < aheadTaken_) {
        // Mostly new entries: one message in SAMPLE still looks ahead, to notice a change.
        if (++aheadPassed_ % SAMPLE != 0) {
            return false;
        }
        // Starting again from zero gives the next 16 used looks a fresh verdict, not one weighed
        // down by the old counts.
        aheadTaken_ = 0;
        aheadFound_ = 0;
    }
    return true;
}

void KivdtResponder_::lookAhead(std::vector<AheadRequest> requests) {
    // The helper is off the last message's items before they are replaced.
    endLookAhead();
    aheadNext_ = 0;
    aheadRequests_ = std::move(requests);
    std::shared_ptr<KivdtrDestinationTree> tree = manager_.getTree();
    // Too short a message or a missing tree means no helper run. Clearing the requests makes
    // _claimAhead find nothing, so each destination is composed on the receiving thread.
    if (aheadRequests_.size() < LOOK_AHEAD_REQUESTS_ || !tree) {
        aheadRequests_.clear();
        return;
    }
    // Sized before the helper starts: it writes into its slots by index while the receiving thread
    // may read others, so the vector must not grow during a run.
    aheadLooks_.assign(aheadRequests_.size(), AheadLook {});
    // The callback keeps its own share of the tree, so the tree lives as long as the run even if
    // the manager lets go of it.
    aheadRun_ = lookAhead_.start(aheadRequests_.size(),
                                 [this, tree = std::move(tree)](size_t i) { return _lookAheadAt(*tree, i); });
}

// The run is finished before the requests are cleared, because the helper reads them by index. The
// looks may stay: without requests _claimAhead never gets to them.
void KivdtResponder_::endLookAhead() {
    lookAhead_.finish(aheadRun_);
    aheadRun_ = 0;
    aheadRequests_.clear();
}

// Work for one request, run by the helper. It writes only to slot i, and false means there is no
// usable look, so the receiving thread handles that request from the start.
bool KivdtResponder_::_lookAheadAt(const KivdtrDestinationTree& tree, size_t i) {
    const AheadRequest& request = aheadRequests_[i];
    if (request.indicatesFile && !request.indicatesPath) {
        // Composing this one looks at the destination itself.
        return false;
    }
    RequestedDestination destination = _destinationOf(request.path, request.includesSourceDirectoryName,
                                                      request.indicatesFile, request.indicatesPath);
    // Refusing and answering is left to the receiving thread, which composes the name again and
    // comes to the same verdict.
    if (!destination.acceptable) {
        return false;
    }
    KivdtrDestinationLook& look = aheadLooks_[i].look;
    look.key = destination.key ? *destination.key : tree.keyOf(destination.path);
    // Taken before the look: a change while looking leaves the look stale, never a stale look current.
    look.stamp = tree.stampOf(look.key);
    look.present = tree.lstat(destination.path, look.status, look.parentReached);
    aheadLooks_[i].specifier = std::move(destination.specifier);
    aheadLooks_[i].path = std::move(destination.path);
    return true;
}

// Finds the look that belongs to a name, searching forward from the last match over a limited
// window. With aheadNext_ at 3 and the match at 5, items 3 and 4 are claimed and dropped and the
// next search starts at 6.
KivdtResponder_::AheadLook* KivdtResponder_::_claimAhead(std::string_view received) {
    const size_t end = std::min(aheadRequests_.size(), aheadNext_ + LOOK_AHEAD_WINDOW_);
    for (size_t i = aheadNext_; i < end; ++i) {
        if (aheadRequests_[i].path != received) {
            continue;
        }
        // The requests passed over were refused or are not to come: the helper leaves them.
        for (size_t passed = aheadNext_; passed < i; ++passed) {
            lookAhead_.claim(aheadRun_, passed);
        }
        aheadNext_ = i + 1;
        // The position has already moved on, so an item is handed out at most once and its strings
        // may be moved from. Null when the claim fails: the caller then composes the destination
        // itself.
        return lookAhead_.claim(aheadRun_, i) ? &aheadLooks_[i] : nullptr;
    }
    // aheadNext_ stays where it was, so one unmatched name does not cost the following requests
    // their looks.
    return nullptr;
}

// Registers the file under its sequence, binds it to its path, records what the source said about
// it and hands it to the file responder. Failures split in two: a path the tree refuses costs only
// this request, anything else the library throws aborts the run.
void KivdtResponder_::_preConfirm(uint32_t sequence, uint32_t sourceIndex, const std::string& specifier,
                                  const std::string& path, const std::string& linkTarget,
                                  LuzoFileAttributes&& attributes, bool indicatesDirectory, bool indicatesLink,
                                  bool device, bool special, uint64_t fileLength, bool hasLastModified,
                                  int64_t lastModified, bool resumeRequest, bool directoryEnter, bool directoryExit,
                                  uint16_t abortReason, const KivdtrDestinationLook* lookedAhead,
                                  const std::optional<size_t>& key) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "notify_freq pre_confirm notified (%u, %llu, %zu, %s, %s, dir[enter=%d, exit=%d], resume_request=%d).",
                  sequence, static_cast<unsigned long long>(fileLength), specifier.size(),
                  printable(specifier).c_str(), printable(path).c_str(), directoryEnter ? 1 : 0, directoryExit ? 1 : 0,
                  resumeRequest ? 1 : 0);
    KivdtrFile* entry = manager_.ensureFile(specifier, sequence, sourceIndex, fileLength, directoryEnter, directoryExit);
    // A full map refuses this request alone. There is no entry to mark as rejected, so the peer's
    // answer is the only trace besides the log.
    if (entry == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "File map full (%u).", sequence);
        _checkSessResponder(__LINE__)->respondFileToPreConfirm(sequence, REASON_FILE_REQUEST_QUEUE_FULL_, 0, nullptr, 0);
        return;
    }
    try {
        const bool hasMode = attributes.hasAttribute(LuzoFileAttributes::FLAG_MODE);
        const bool hasDevice = attributes.hasAttribute(LuzoFileAttributes::FLAG_DEVICE);
        // The inner block covers setPath only. A LuzoSecurityException from here is a refused
        // name, while the same type from a later step reaches the outer handler and aborts the
        // whole run, so further calls should not be drawn into it.
        try {
            // Mode and device go in with a flag that is true when the value is absent; the 0
            // beside it is then just a filler. The look and the key are optional as well and are
            // passed as null when there is none.
            entry->setPath(path, linkTarget, !hasMode, hasMode ? attributes.getMode() : 0, !hasDevice,
                           hasDevice ? static_cast<int32_t>(attributes.getDeviceMajorMinorNumbers()) : 0,
                           indicatesDirectory, indicatesLink, device, special,
                           manager_.getAtomicLikeSavingPartialDirectory(), manager_.isNoApplicationIO(),
                           lookedAhead, key ? &*key : nullptr);
        } catch (const lr::LuzoSecurityException& e) {
            // A path the tree refuses (a link where a directory must be, a name leading out):
            // this request alone is refused and the run goes on.
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "The name of a requested file is refused (%s). %s",
                         printable(specifier).c_str(), e.what());
            entry->holdRefusedPath(path);
            manager_.notifyFileRejected(entry, REASON_FILE_ACCESS_DENIED_);
            _answer(sequence, true, REASON_FILE_ACCESS_DENIED_);
            return;
        }
        entry->setModificationRequirements(hasLastModified, lastModified);
        // The peer's resume flag matters only in a resuming run without an output record finder;
        // otherwise it is left out of the entry.
        if (manager_.isResuming() && !manager_.hasOutputRecordFinder()) {
            entry->setResumeRequested(resumeRequest);
        }
        // Must come before the record is moved into the entry below, since it reads the same
        // attributes.
        _setCounterFileStat(entry, fileLength, attributes);
        // The source's record, for an entry the judgement finds up to date; a confirm brings its own.
        // The entry takes it as read here, so that writing it does not read its bytes again.
        if (!attributes.empty()) {
            entry->setFileAttributesToWrite(std::move(attributes));
        }
        // The last step: the file responder has a thread of its own that may take up the entry at
        // once, so everything it needs has to be set by now.
        fileResponder_.notifyPreConfirming(entry, abortReason);
    } catch (const lr::LuzoSecurityException& e) {
        _abortOnBinding(REASON_FILE_ACCESS_DENIED_, e, __LINE__);
    } catch (const lr::LuzoUnpermittedOperationException& e) {
        _abortOnBinding(REASON_OPERATION_NOT_PERMITTED_, e, __LINE__);
    } catch (const ::luzo::io::LuzoFileNotFoundException& e) {
        _abortOnBinding(REASON_FILE_NOT_FOUND_, e, __LINE__);
    } catch (const lr::LuzoException& e) {
        _abortOnBinding(REASON_INTERNAL_ERROR_, e, __LINE__);
    }
}

void KivdtResponder_::_abortOnBinding(uint16_t reason, const lr::LuzoException& e, int32_t line) {
    // Only the caller whose abort took effect logs.
    if (manager_.abort(reason)) {
        logFailure(line, e);
    }
}

// Second round for a file that a pre-confirm has already registered: the entry is found by
// sequence, brought up to date with what this request carries, and passed on to the file
// responder.
void KivdtResponder_::_confirm(uint32_t sequence, const std::vector<KivdtrDirectory*>& directories,
                               uint8_t digestAlgorithm, uint16_t digestLength, const uint8_t* digest,
                               uint8_t attributesType, uint16_t attributesLength, const uint8_t* attributes,
                               bool hasLastModified, int64_t lastModified, bool resumeRequest) {
    KivdtrFile* entry = manager_.queryFile(sequence);
    // No pre-confirm left an entry under this number, so the peer is told so and the run goes on.
    if (entry == nullptr) {
        _answer(sequence, false, REASON_FILE_ENTRY_NOT_FOUND_);
        return;
    }
    if (!directories.empty()) {
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "Some requests for directories are found, but they are ignored.");
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_freq confirm notified (%u, %s).", sequence,
                  printable(entry->getSpecifier()).c_str());
    entry->setModificationRequirements(hasLastModified, lastModified);
    if (manager_.isResuming() && !manager_.hasOutputRecordFinder()) {
        entry->setResumeRequested(resumeRequest);
    }
    // Only a record that came can be kept; an empty one would be refused as null.
    if (attributes != nullptr && attributesLength != 0) {
        entry->setFileAttributesToWrite(attributesType, attributes, attributesLength);
    }
    // A digest with an unknown algorithm number is dropped without an error, and the entry is
    // confirmed without one.
    if (digest != nullptr && digestLength != 0 && KivpStructMessageDigestExtensionBody::isHashAlgorithm(digestAlgorithm)) {
        entry->setDigest(digest, digestLength, digestAlgorithm);
    }
    fileResponder_.notifyConfirming(entry);
}

// Closes an entry the peer has given up. A skip by the application counts as completed, any other
// code as an error of that file. An unknown sequence is ignored, as there is nothing to close and
// no response is due.
void KivdtResponder_::_abortFile(uint32_t sequence, uint16_t code) {
    KivdtrFile* entry = manager_.queryFile(sequence);
    if (entry == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_freq abort skipped [fentry_not_found] (seq=%u).", sequence);
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_freq abort notified (%u, %s).", sequence,
                  printable(entry->getSpecifier()).c_str());
    if (code == REASON_SKIPPED_BY_APPLICATION_) {
        manager_.notifyFileCompleted(entry, code);
    } else {
        manager_.notifyFileError(entry, code, false);
    }
}

// Keeps the source's size, modification time and attributes on the entry, but only when the
// manager uses them and a record came; otherwise the entry is left as it is.
void KivdtResponder_::_setCounterFileStat(KivdtrFile* file, uint64_t size,
                                          const LuzoFileAttributes& attributes) const {
    if (!manager_.useFileAttrsCounterSite(true)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_counter_fstat skipped [no_use_fattras_counter_site].");
        return;
    }
    if (attributes.empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_counter_fstat skipped [fattr_empty].");
        return;
    }
    struct timespec modified {};
    file->setCounterFileStat(static_cast<int64_t>(size), attributes.getMTime(&modified));
    file->setCounterFileAttributes(attributes);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_counter_fstat done.");
}

// Directories are not answered: an accepted one is handed to the manager and a refused one is only
// logged. The root is kept while normalizing, so a leading separator is still there when the name
// is checked.
void KivdtResponder_::notifyDirectoryRequest(bool /*ifMade*/, bool /*always*/, uint8_t attributesType,
                                             uint16_t attributesLength, const uint8_t* attributes,
                                             uint16_t pathLength, const uint8_t* path,
                                             bool includesSourceDirectoryName) {
    _waitForLoaded();
    const KivdtrDestination* destination = manager_.getDestination();
    if (destination == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const std::string received =
        path != nullptr ? std::string(reinterpret_cast<const char*>(path), pathLength) : std::string();
    std::string specifier = _normalizeSpecifier(received, includesSourceDirectoryName, true);
    // Both "." and an empty name stand for the destination itself, which is then composed without
    // a join.
    if (specifier == ".") {
        specifier.clear();
    }
    const std::string composed =
        specifier.empty() ? destination->getPath() : KivdtrDestinationTree::join(destination->getPath(), specifier);
    std::optional<size_t> key;
    if (!_isAcceptable(specifier, composed, key)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The name of a requested directory is refused (%s).",
                     printable(received).c_str());
        return;
    }
    std::unique_ptr<KivdtrDirectory> directory(KivdtrDirectory::createInstance(destination->getPath(), specifier));
    if (!directory) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__,
                                           "Creating an instance to represent a directory in transfer is null.");
    }
    if (attributes != nullptr && attributesLength != 0) {
        directory->setFileAttributesToWrite(attributesType, attributes, attributesLength);
    }
    // release hands the object over; the manager is responsible for it from here.
    manager_.putDirectory(directory.release());
}

// Wraps one piece of file data in a chunk and queues it for the writer through the receiver. Which
// buffers have to be freed, and how, depends on whether the data came in a block of its own or
// lies inside the message buffer.
void KivdtResponder_::notifyDataChunk(uint32_t sequence, void* receiveBuffer, uint64_t offset, uint32_t length,
                                      int32_t mallocType, bool mallocCache, uint32_t alignedLength, void* data,
                                      uint32_t /*sourceInfoSize*/, uint8_t digestAlgorithm, uint16_t digestLength,
                                      void* digest, bool fin, uint64_t finFileSize, uint8_t finDigestAlgorithm,
                                      uint16_t finDigestLength, const uint8_t* finDigest, bool fileOperation,
                                      bool sparseHole, size_t receiveCapacity) {
    // The buffers are this half's from the call on: the chunk takes them before anything can fail.
    std::unique_ptr<KivdtrDataChunk> chunk(new (std::nothrow) KivdtrDataChunk());
    // An aligned length other than 0, or a loopback session, means that data and digest are
    // separate allocations. Otherwise they are part of receiveBuffer, which then has to live as
    // long as the chunk.
    const bool taken = alignedLength != 0 || (adapter_ && adapter_->isLoopback());
    auto releaseReceiveBuffer = [&] {
        // A capacity of 0 marks a plain heap block for free; any other value means the block goes
        // back through releaseReceiveBlock with that capacity.
        if (receiveCapacity == 0) {
            std::free(receiveBuffer);
        } else {
            ::_kiv::proto::msg::_struct::body::KivpStructDataChunk::releaseReceiveBlock(receiveBuffer,
                                                                                       receiveCapacity);
        }
    };
    if (!chunk) {
        releaseReceiveBuffer();
        // Data and digest are freed separately only when they are allocations of their own;
        // otherwise they went with the message buffer just above.
        if (taken) {
            std::free(digest);
            if (data != nullptr) {
                ::_kiv::_rt::KivSystem::releasePayloadBuffer(data, mallocType, alignedLength, mallocCache);
            }
        }
        throw lr::LuzoStdException(FAILURE_CLAZZ_, __LINE__);
    }
    // An unknown algorithm is treated as no digest: algorithm and size become 0, so the chunk goes
    // on without a checksum.
    const bool digestKnown = digest != nullptr && digestLength != 0 &&
                             KivpStructMessageDigestExtensionBody::isHashAlgorithm(digestAlgorithm);
    const uint8_t algorithm = digestKnown ? digestAlgorithm : 0;
    const uint16_t digestSize = digestKnown ? digestLength : 0;
    // For a hole, length is the size of the gap and no bytes follow. A hole of 65536 is stored
    // with 0 bytes of data, and the 65536 goes in separately with setSparseHoleAndDataOffset.
    const uint64_t dataLength = sparseHole ? 0 : length;
    if (taken) {
        // Data and digest came in buffers of their own: the message buffer holds nothing of them.
        releaseReceiveBuffer();
        chunk->setBuffers(data, offset, dataLength, mallocType, mallocCache, alignedLength, algorithm, digest,
                          digestSize);
    } else {
        chunk->setBuffer(receiveBuffer, sparseHole ? nullptr : data, offset, dataLength, algorithm, digest,
                         digestSize, receiveCapacity);
    }
    // Waiting comes only after the chunk has taken the buffers: should the wait throw, the chunk
    // goes out of scope and nothing is left without an owner.
    _waitForLoaded();
    chunk->setFileSequence(sequence);
    if (sparseHole) {
        chunk->setSparseHoleAndDataOffset(length, offset);
    }
    // The last chunk brings the final file size and, if the peer sent one with a known algorithm,
    // the hash of the whole file.
    if (fin) {
        chunk->setFin(finFileSize);
        if (KivpStructMessageDigestExtensionBody::isHashAlgorithm(finDigestAlgorithm) && finDigestLength != 0 &&
            finDigest != nullptr) {
            chunk->setFileHash(finDigestAlgorithm, finDigest, finDigestLength);
        }
    }
    if (fileOperation) {
        chunk->setOperation();
    }
    receiver_.notifyDataChunk(chunk.release());
}

// Only meaningful when deletion was set up; without a deleter the check throws
// LuzoIllegalStateException.
void KivdtResponder_::notifyFileSyncResponse(uint32_t sequence, uint16_t reason) {
    _waitForLoaded();
    KivdtrFileSyncDeleter* deleter = _checkFileSyncDeleter(__LINE__);
    KivdtrSyncFile* entry = manager_.querySyncFile(sequence);
    deleter->notifyFileSyncResponse(entry, reason);
}

void KivdtResponder_::notifyRequest(bool fin) {
    _waitForLoaded();
    // The end of the peer's requests closes both inputs, chunks and files, before the manager
    // records it. A request without fin changes nothing here.
    if (fin) {
        receiver_.notifyFin();
        fileResponder_.notifyFin();
        manager_.notifyFinReceived();
    }
}

// Does not wait for loading: a notice that arrives too early is dropped. notifyFin can reach the
// same module twice, here and later from notifyRequest, so it has to stand a repeated call.
void KivdtResponder_::notifyRequestModuleFinished(uint8_t module) {
    if (!manager_.isLoaded()) {
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_req_module_finished responder mod_num=%u", static_cast<unsigned>(module));
    // The peer's file requester (5) sends no further file requests, its chunk supplier (2) no chunks.
    if (module == 5) {
        fileResponder_.notifyFin();
    } else if (module == 2) {
        receiver_.notifyFin();
    }
}

void KivdtResponder_::notifySignal(bool reset, uint16_t reason) {
    _waitForLoaded();
    // Only a reset concerns this half; other signals pass without effect.
    if (reset) {
        manager_.notifyFailure(reason);
    }
}

void KivdtResponder_::notifyHeaderBlockSize(uint32_t size) {
    _waitForLoaded();
    // Both modules that may compute block digests have to work with the same size as the peer, so
    // the calculator is told as well when there is one.
    fileResponder_.notifyBlockSize(size);
    if (digestCalculator_) {
        digestCalculator_->notifyBlockSize(size);
    }
}

void KivdtResponder_::notifyTransportIntoUnavailable() {
    _waitForLoaded();
    // Uses setAbort with a fixed reason, unlike the failures on binding, which go through abort
    // and look at its result.
    manager_.setAbort(REASON_TRANSPORT_UNAVAILABLE_);
}

// The completion and failure callbacks do not wait for loading; they return when the manager is
// not loaded. Only the final request matters here, as it tells the manager that this side has said
// its last word.
void KivdtResponder_::completeRequest(bool fin) {
    if (manager_.isLoaded() && fin) {
        manager_.notifyFinSent();
    }
}

// The outcome of a single response or sync request needs no bookkeeping in this class, so these
// callbacks, like their failure counterparts below, have empty bodies.
void KivdtResponder_::completeFileResponse(uint32_t /*sequence*/) {}

void KivdtResponder_::completeFileSyncRequest(uint32_t /*sequence*/) {}

// Together with failReset this reports how sending the reset ended, so that the manager can close
// the abort with the same reason either way.
void KivdtResponder_::completeReset(uint16_t reason) {
    if (manager_.isLoaded()) {
        manager_.completeAbort(reason);
    }
}

void KivdtResponder_::failRequest(bool /*fin*/) {}

void KivdtResponder_::failFileResponse(uint32_t /*sequence*/) {}

void KivdtResponder_::failFileSyncRequest(uint32_t /*sequence*/) {}

void KivdtResponder_::failReset(uint16_t reason) {
    if (manager_.isLoaded()) {
        manager_.failAbort(reason);
    }
}

}  // namespace _kiv::driver::transfer
