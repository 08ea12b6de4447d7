#include "operations/chattr/initiator/kivdi_chattr_modules.h"

#include <limits>
#include <memory>
#include <mutex>

#include "driver/kivd_errno_reason.h"
#include "driver/kivd_operation_initiator_modules.h"
#include "driver/kivd_utility.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "operations/chattr/initiator/kivdi_chattr_manager.h"
#include "operations/chattr/session/kivd_chattr_session_adapters.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/log/kiv_log.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::chattr::initiator {

namespace lr = ::luzo::_rt;
using R = ::_kiv::driver::chattr::KivdChangeAttributeReasons;
using ::_kiv::_rt::KivFile;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdUtility;

namespace {

// Chained messages at INFO above DEBUG, else the full text at DEBUG.
void logException(const char* clazz, int line, const lr::LuzoException& e) {
    if (KIVLogGetLevel() > 2) {
        _LUZOLogInfo(clazz, 0, line, "%s", e.getMessages().c_str());
    } else {
        _LUZOLogDebug(clazz, 0, line, "%s", e.what());
    }
}

}  // namespace

// ---- module 1

KivdiChangeAttributeFinder::KivdiChangeAttributeFinder()
    : KivdChangeAttributeWorker(MODULE_, CLAZZ, "_kiv::driver::chattr::initiator::KivdiChangeAttributeFinder_thread") {}

KivdiChangeAttributeFinder::~KivdiChangeAttributeFinder() = default;

void KivdiChangeAttributeFinder::setManager(KivdiChangeAttributeManager* manager) {
    ::_kiv::driver::kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}

void KivdiChangeAttributeFinder::setAcceptedQueue(::_kiv::driver::KivdOperationFileQueue* queue) {
    ::_kiv::driver::kivdSetOnce(accepted_, queue, CLAZZ, __LINE__);
}

KivdiChangeAttributeManager* KivdiChangeAttributeFinder::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return manager_;
}

KivdiChangeAttributeTarget* KivdiChangeAttributeFinder::_makeTarget(const std::string& path, uint32_t index) const {
    KivdiChangeAttributeManager* manager = _manager();
    std::unique_ptr<KivFile> file(KivdUtility::createFileWithHomeAndWorkDir(path, manager->getHomeDirectory(),
                                                                           manager->getCurrentDirectory()));
    return KivdiChangeAttributeTarget::createInstance(file->getPath(), index, path);
}

void KivdiChangeAttributeFinder::setup() {
    KivdiChangeAttributeProperties& properties = _manager()->getProperties();
    properties.resetPathIterator();
    for (uint32_t index = 0; properties.hasNextPath(); index++) {
        targets_.add(_makeTarget(properties.nextPath(), index));
    }
    if (properties.isPathSupplyFinished()) {
        targets_.finishSupply();
    }
    targets_.resetIterator();
}

void KivdiChangeAttributeFinder::notifyTarget(const std::string& path) {
    if (targets_.isSupplyFinished()) {
        throw KivdException(CLAZZ, __LINE__, true);
    }
    targets_.add(_makeTarget(path, static_cast<uint32_t>(targets_.size())));
}

void KivdiChangeAttributeFinder::notifyTargetFinished() { targets_.finishSupply(); }

KivdiChangeAttributeFile* KivdiChangeAttributeFinder::_createNextFile() {
    KivdiChangeAttributeManager* manager = _manager();
    for (;;) {
        if (wildcardBase_ != nullptr) {
            while (nextMatch_ < matches_.size()) {
                KivFile entry(matchDirectory_, matches_[nextMatch_++]);
                if (wildcardDirectories_ && !_leadsToDirectory(entry)) {
                    // Not a match of "PATTERN/".
                    continue;
                }
                wildcardMatched_ = true;
                return _createMatch(entry, filter_.getSpecifier(entry.getName()) + (wildcardDirectories_ ? "/" : ""));
            }
            KivdiChangeAttributeTarget* target = wildcardBase_;
            wildcardBase_ = nullptr;
            matches_.clear();
            if (filter_.getRefusal() != 0) {
                // A pattern that cannot be used fails alone, under its own name.
                return _createRefused(*target, filter_.getRefusal());
            }
            if (!wildcardMatched_) {
                // A pattern that matches nothing fails as a missing file does, under the pattern's name.
                return _createRefused(*target, ::_kiv::reason::FILE_NOT_FOUND);
            }
        }
        if (!targets_.hasNext()) {
            return nullptr;
        }
        auto* target = static_cast<KivdiChangeAttributeTarget*>(targets_.next());
        if (target == nullptr) {
            return nullptr;
        }
        // "PATTERN/" matches the directories PATTERN matches, as the shell expands it.
        std::string pattern = target->getSpecifier();
        std::string path = target->getPath();
        const bool directories = pattern.size() > 1 && pattern.back() == '/';
        while (directories && pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
        while (directories && path.size() > 1 && path.back() == '/') path.pop_back();
        const KivFile patterned(path);
        const std::string name = directories ? patterned.getName() : target->getName();
        std::unique_ptr<KivFile> directory;
        if (KivdUtility::hasWildcards(name)) {
            // A directory the areas do not let us read is never listed: the pattern is refused as
            // the directory would be, whatever lies in it.
            directory.reset(patterned.createParent());
            using ::_kiv::driver::KivdDocumentRoot;
            KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
            if (directory != nullptr && !manager->acquireReferPath(*directory, reason)) {
                return _createRefused(*target, ::_kiv::driver::kivdOperationRefusalOf(reason));
            }
            // Nor one the serving side may not list: the pattern alone is refused, as the shell
            // hands it on as it stands and chmod then cannot reach it.
            if (directory != nullptr &&
                ::_kiv::driver::kivdListingRefused(manager->getDocumentRoots(), directory->getPath())) {
                return _createRefused(*target, R::FILE_ACCESS_DENIED);
            }
        }
        try {
            if (!filter_.loadWildcardsPattern(name, pattern, path, false)) {
                return KivdiChangeAttributeFile::createInstance(target, manager->nextSequence(), target->getSpecifier(),
                                                                target->getIndex());
            }
            _listMatches(directory.get());
        } catch (const lr::LuzoIllegalArgumentException& e) {
            // A name the expression engine gives up on names no file, as the shell passes such a
            // pattern on as it is: it fails alone, under its own name.
            logException(CLAZZ, __LINE__, e);
            matches_.clear();
            return _createRefused(*target, ::_kiv::reason::FILE_NOT_FOUND);
        }
        wildcardBase_ = target;
        wildcardMatched_ = false;
        wildcardDirectories_ = directories;
    }
}

void KivdiChangeAttributeFinder::_listMatches(const KivFile* directory) {
    matches_.clear();
    nextMatch_ = 0;
    if (directory == nullptr || filter_.getRefusal() != 0) {
        return;
    }
    // Read through the directory opened beneath the areas: listed by path, a directory swapped
    // for a link to outside would give the names there to the client.
    matchDirectory_ = directory->getPath();
    matches_ = ::_kiv::driver::kivdListMatchesBeneath(_manager()->getDocumentRoots(), matchDirectory_, filter_);
}

bool KivdiChangeAttributeFinder::_leadsToDirectory(const KivFile& entry) {
    // Followed beneath the areas only. A link seen as itself leads out of them: it stays a match,
    // refused as "LINK/" is, so that nothing of what lies outside is looked at.
    const ::_kiv::driver::KivdLook look =
        ::_kiv::driver::kivdLookBeneath(_manager()->getDocumentRoots(), entry.getPath(), true);
    return look.isDirectory() || look.isLink();
}

KivdiChangeAttributeFile* KivdiChangeAttributeFinder::_createRefused(KivdiChangeAttributeTarget& target,
                                                                     uint16_t reason) {
    std::unique_ptr<KivdiChangeAttributeFile> file(KivdiChangeAttributeFile::createInstance(
        &target, _manager()->nextSequence(), target.getSpecifier(), target.getIndex()));
    file->setRefusal(reason);
    return file.release();
}

KivdiChangeAttributeFile* KivdiChangeAttributeFinder::_createMatch(KivFile& entry, const std::string& specifier) {
    KivdiChangeAttributeManager* manager = _manager();
    if (manager->carriesText(specifier)) {
        return KivdiChangeAttributeFile::createInstance(&entry, manager->nextSequence(), specifier,
                                                        wildcardBase_->getIndex());
    }
    // Asking the client with a name the transfer encoding cannot carry would end the session: the
    // match fails alone, under its escaped name, and the other matches go on.
    const std::string carried = manager->carriedName(specifier);
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "The name of a file cannot be carried in the transfer encoding (%s).",
                 carried.c_str());
    std::unique_ptr<KivdiChangeAttributeFile> file(
        KivdiChangeAttributeFile::createInstance(&entry, manager->nextSequence(), carried, wildcardBase_->getIndex()));
    file->setRefusal(::_kiv::reason::UNKNOWN_ENCODING);
    return file.release();
}

bool KivdiChangeAttributeFinder::_offer(KivdiChangeAttributeFile* file) {
    if (accepted_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    std::lock_guard<std::mutex> lock(accepted_->getMutex());
    if (!accepted_->offerInLock(file)) {
        return false;
    }
    _manager()->notifyFileAccepted(file);
    return true;
}

uint8_t KivdiChangeAttributeFinder::_step() {
    KivdiChangeAttributeManager* manager = _manager();
    if (waitingToPut_) {
        if (!manager->putFile(waitingToPut_.get())) {
            return STATUS_PAUSED_;
        }
        waitingToOffer_ = waitingToPut_.release();
    }
    if (waitingToOffer_ != nullptr) {
        if (!_offer(waitingToOffer_)) {
            return STATUS_PAUSED_;
        }
        waitingToOffer_ = nullptr;
    }
    // Read before looking for the next target: a target added just before the close is then
    // still seen.
    const bool closed = targets_.isSupplyFinished();
    std::unique_ptr<KivdiChangeAttributeFile> file(_createNextFile());
    if (!file) {
        if (!closed) {
            // Waits for the client's trailing targets.
            return STATUS_IDLE_;
        }
        manager->finishModule(MODULE_, STATUS_FINISHED_, getState());
        return STATUS_FINISHED_;
    }
    if (!manager->putFile(file.get())) {
        waitingToPut_ = std::move(file);
        return STATUS_PAUSED_;
    }
    KivdiChangeAttributeFile* put = file.release();
    if (!_offer(put)) {
        waitingToOffer_ = put;
        return STATUS_PAUSED_;
    }
    return STATUS_DONE_;
}

uint8_t KivdiChangeAttributeFinder::_onAborted() {
    _manager()->finishModule(MODULE_, STATUS_ABORTED_, getState());
    return STATUS_ABORTED_;
}

// ---- module 2 (the walk itself is in kivdi_chattr_walk.cpp)

KivdiChangeAttributeModifier::KivdiChangeAttributeModifier()
    : KivdChangeAttributeWorker(MODULE_, CLAZZ,
                                "_kiv::driver::chattr::initiator::KivdiChangeAttributeModifier_thread") {}

KivdiChangeAttributeModifier::~KivdiChangeAttributeModifier() = default;

void KivdiChangeAttributeModifier::setManager(KivdiChangeAttributeManager* manager) {
    ::_kiv::driver::kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}
void KivdiChangeAttributeModifier::setSessionInitiator(session::KivdChangeAttributeInitiatorSessionAdapter* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}
void KivdiChangeAttributeModifier::setFinderState(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(finderState_, state, CLAZZ, __LINE__);
}
void KivdiChangeAttributeModifier::setQueues(::_kiv::driver::KivdOperationFileQueue* accepted,
                                             ::_kiv::driver::KivdOperationFileQueue* changed) {
    ::_kiv::driver::kivdSetOnce(accepted_, accepted, CLAZZ, __LINE__);
    ::_kiv::driver::kivdSetOnce(changed_, changed, CLAZZ, __LINE__);
}

KivdiChangeAttributeManager* KivdiChangeAttributeModifier::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return manager_;
}

session::KivdChangeAttributeInitiatorSessionAdapter* KivdiChangeAttributeModifier::_adapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}

uint16_t KivdiChangeAttributeModifier::reasonOf(const lr::LuzoException& exception) {
    if (const auto* driver = dynamic_cast<const KivdException*>(&exception); driver != nullptr) {
        return driver->getReason() != 0 ? driver->getReason() : R::FILE_OPERATION_FAILED;
    }
    if (dynamic_cast<const lr::LuzoSecurityException*>(&exception) != nullptr) {
        return R::FILE_ACCESS_DENIED;
    }
    if (dynamic_cast<const lr::LuzoUnpermittedOperationException*>(&exception) != nullptr) {
        return R::UNPERMITTED_OPERATION;
    }
    // A failed system call's error, where a reason names it, is what the client shows as the cause.
    if (const auto* io = dynamic_cast<const ::luzo::io::LuzoIOException*>(&exception); io != nullptr) {
        return ::_kiv::driver::kivdReasonOfErrno(io->getErrno(), R::FILE_OPERATION_FAILED);
    }
    return R::FILE_OPERATION_FAILED;
}

uint8_t KivdiChangeAttributeModifier::_step() {
    if (accepted_ == nullptr || changed_ == nullptr || finderState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivdiChangeAttributeManager* manager = _manager();
    auto* file = static_cast<KivdiChangeAttributeFile*>(accepted_->poll());
    if (file == nullptr) {
        if (finderState_->isFinished() && accepted_->size() == 0) {
            manager->finishModule(MODULE_, STATUS_FINISHED_, getState());
            return STATUS_FINISHED_;
        }
        return STATUS_IDLE_;
    }
    manager->notifyFileModifying(file);
    if (file->getRefusal() != 0) {
        _reject(file, file->getRefusal());
        return STATUS_DONE_;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "modify_attr ... %s", KivdUtility::printable(file->getPath()).c_str());
    // The accepted file's own result goes first; every further file the walk reaches is a file of
    // its own, with its own sequence and result line.
    const uint32_t sourceIndex = file->getSourceIndex();
    KivdiChangeAttributeFile* accepted = file;
    _modify(file, [&](const std::string& shown, const std::string& path, uint16_t reason) {
        if (accepted != nullptr) {
            KivdiChangeAttributeFile* own = accepted;
            accepted = nullptr;
            _finish(own, reason);
            return;
        }
        _finishEntry(sourceIndex, shown, path, reason);
    });
    if (accepted != nullptr) {
        _finish(accepted, 0);
    }
    return STATUS_DONE_;
}

void KivdiChangeAttributeModifier::_finish(KivdiChangeAttributeFile* file, uint16_t reason) {
    if (reason != 0) {
        _reject(file, reason);
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "modify_attr done (%d).", 1);
    file->setModified(true);
    _handOn(file);
}

void KivdiChangeAttributeModifier::_finishEntry(uint32_t sourceIndex, const std::string& shown,
                                                const std::string& path, uint16_t reason) {
    KivdiChangeAttributeManager* manager = _manager();
    KivFile engine(path);
    std::unique_ptr<KivdiChangeAttributeFile> entry(
        KivdiChangeAttributeFile::createInstance(&engine, manager->nextSequence(), shown, sourceIndex));
    while (!manager->putFile(entry.get())) {
        manager->waitForFileRoom();
        if (hasAbort(manager)) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
    KivdiChangeAttributeFile* put = entry.release();
    manager->notifyFileModifying(put);
    _finish(put, reason);
}

void KivdiChangeAttributeModifier::logFailure(int line, const lr::LuzoException& exception) {
    logException(CLAZZ, line, exception);
}

void KivdiChangeAttributeModifier::_reject(KivdiChangeAttributeFile* file, uint16_t reason) {
    session::KivdChangeAttributeInitiatorSessionAdapter* adapter = _adapter();
    KivdiChangeAttributeManager* manager = _manager();
    while (!adapter->requestFileToNotify(*file, reason)) {
        adapter->waitForRequestFileToNotify(0);
        if (hasAbort(manager)) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
    manager->notifyFileRejected(file, reason);
}

void KivdiChangeAttributeModifier::_handOn(KivdiChangeAttributeFile* file) {
    KivdiChangeAttributeManager* manager = _manager();
    std::unique_lock<std::mutex> lock(changed_->getMutex());
    manager->notifyFileModified(file, 0);
    while (!changed_->offerInLock(file)) {
        ::_kiv::transport::KivtTimeSource::current().waitFor(changed_->getCond(), lock, QUEUE_WAIT_MICROSECONDS);
        if (hasAbort(manager)) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
}

uint8_t KivdiChangeAttributeModifier::_onAborted() {
    _manager()->finishModule(MODULE_, STATUS_ABORTED_, getState());
    return STATUS_ABORTED_;
}

// ---- module 3

KivdiChangeAttributeRequester::KivdiChangeAttributeRequester()
    : KivdChangeAttributeWorker(MODULE_, CLAZZ,
                                "_kiv::driver::chattr::initiator::KivdiChangeAttributeRequester_thread") {
    accepted_.setCapacity(std::numeric_limits<size_t>::max());
    changed_.setCapacity(std::numeric_limits<size_t>::max());
    awaiting_.setCapacity(std::numeric_limits<size_t>::max());
}

KivdiChangeAttributeRequester::~KivdiChangeAttributeRequester() = default;

void KivdiChangeAttributeRequester::setManager(KivdiChangeAttributeManager* manager) {
    ::_kiv::driver::kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}
void KivdiChangeAttributeRequester::setSessionInitiator(session::KivdChangeAttributeInitiatorSessionAdapter* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}
void KivdiChangeAttributeRequester::setModifierState(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(modifierState_, state, CLAZZ, __LINE__);
}

KivdiChangeAttributeManager* KivdiChangeAttributeRequester::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return manager_;
}

session::KivdChangeAttributeInitiatorSessionAdapter* KivdiChangeAttributeRequester::_adapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}

uint8_t KivdiChangeAttributeRequester::_step() {
    if (modifierState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivdiChangeAttributeManager* manager = _manager();
    session::KivdChangeAttributeInitiatorSessionAdapter* adapter = _adapter();
    auto* file = static_cast<KivdiChangeAttributeFile*>(changed_.poll());
    if (file == nullptr) {
        if (modifierState_->isFinished() && changed_.size() == 0) {
            if (manager->supportsOperationModuleControl()) {
                adapter->shutdownFileRequests(true);
            }
            if (!manager->finishModule(MODULE_, STATUS_FINISHED_, getState())) {
                adapter->noFurtherRequests();
            }
            return STATUS_FINISHED_;
        }
        return STATUS_IDLE_;
    }
    ::_kiv::driver::KivdOperationFile* previous = nullptr;
    while (!awaiting_.put(file->getSequence(), file, &previous)) {
        awaiting_.waitForPut(0);
        if (hasAbort(manager)) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
    manager->notifyFileNotifying(file);
    // Once taken, the answer may come and end the file at once: nothing of it is read after.
    while (!adapter->requestFileToNotify(*file, 0)) {
        adapter->waitForRequestFileToNotify(0);
        if (hasAbort(manager)) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
    return STATUS_DONE_;
}

uint8_t KivdiChangeAttributeRequester::_onAborted() {
    KivdiChangeAttributeManager* manager = _manager();
    session::KivdChangeAttributeInitiatorSessionAdapter* adapter = _adapter();
    if (manager->supportsOperationModuleControl()) {
        adapter->shutdownFileRequests(false);
    }
    if (!manager->finishModule(MODULE_, STATUS_ABORTED_, getState())) {
        adapter->noFurtherRequests();
    }
    return STATUS_ABORTED_;
}

void KivdiChangeAttributeRequester::notifyFileResponse(uint32_t sequence, uint16_t reason) {
    KivdiChangeAttributeManager* manager = _manager();
    auto* file = static_cast<KivdiChangeAttributeFile*>(awaiting_.get(sequence));
    if (file == nullptr) {
        _LUZOLogErr(CLAZZ, 0, __LINE__, "Notifying a response of file was failed (%u, %u).", sequence,
                    static_cast<unsigned>(reason));
        throw KivdException(CLAZZ, __LINE__, 0);
    }
    if (reason == R::FILE_REQQ_FULL) {
        return;
    }
    awaiting_.remove(sequence);
    if (reason == 0) {
        manager->notifyFileCompleted(file);
    } else if (reason == R::NOT_PERMITTED) {
        manager->discardFile(file);
    } else {
        manager->notifyFileRejected(file, reason);
        if (reason::isFailure(reason)) {
            manager->abort(reason);
        }
    }
}

}  // namespace _kiv::driver::chattr::initiator
