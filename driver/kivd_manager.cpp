/*
 * Keeps the shared state of one driver operation and answers whether its files may be used. _setup
 * stores the session driver and copies facts from it; the file questions go back to that driver
 * later and raise LuzoIllegalStateException until it is set. Lifecycle steps, reasons and the
 * finishing flag change under one non-recursive mutex. An abort whose reset is queued leaves the
 * final reasons open until completeAbort or setAbort records them. The file questions choose the
 * path to be judged, the file or a parent directory, and hand it to _acquire.
 */
#include "driver/kivd_manager.h"

#include <cerrno>

#include "driver/_session/kivd_session_adapter.h"
#include "driver/_session/kivd_session_driver.h"
#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_file.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;
using ::_kiv::driver::_session::KivdSessionAdapter;
using ::_kiv::driver::_session::KivdSessionDriver;

KivdManager::KivdManager() = default;

KivdManager::~KivdManager() {
    // These pointers are borrowed, so clearing them deletes nothing; token_ is owned and frees
    // itself.
    converter_ = nullptr;
    sessionDriver_ = nullptr;
    adapter_ = nullptr;
}

// Moves the lifecycle one step round the ring UNLOADED, LOADING, LOADED, UNLOADING and back.
// Check, log line, timestamp and new state share one lock hold, so of two racing callers one wins
// and the other finds the state changed and gets the exception.
void KivdManager::_transition(uint8_t from, uint8_t to, const char* line, timeval& stamp, const char* clockFailure) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested before the log line and the stamp, so a refused step leaves neither: notifyLoaded on
    // a fresh manager finds 1 where it needs 2.
    if (state_ != from) {
        throw KivdException(CLAZZ, __LINE__, 0);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", line);
    if (::_kiv::transport::KivtTimeSource::current().now(&stamp) != 0) {
        // clockFailure is itself the format string and must hold exactly one %d, for errno. The
        // step goes on regardless, as the state change does not depend on the timestamp.
        _LUZOLogInfo(CLAZZ, 0, __LINE__, clockFailure, errno);
    }
    state_ = to;
}

void KivdManager::notifyLoading() {
    _transition(STATE_UNLOADED_, STATE_LOADING_, "loading ...", loadStarted_,
                "Getting a date and time when starting to load a driver was failed (%d).");
}

void KivdManager::notifyLoaded() {
    _transition(STATE_LOADING_, STATE_LOADED_, "loaded.", loadFinished_,
                "Getting a date and time when being finished for loading a driver was failed (%d).");
}

void KivdManager::notifyUnloading() {
    _transition(STATE_LOADED_, STATE_UNLOADING_, "unloading ...", unloadStarted_,
                "Getting a date and time when starting to unload a driver was failed (%d).");
}

void KivdManager::notifyUnloaded() {
    _transition(STATE_UNLOADING_, STATE_UNLOADED_, "unloaded.", unloadFinished_,
                "Getting a date and time when being finished for unloading a driver was failed (%d).");
}

void KivdManager::notifyFinReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    finReceived_ = true;
}

void KivdManager::notifyFinSent() {
    std::lock_guard<std::mutex> lock(mutex_);
    finSent_ = true;
}

bool KivdManager::notifyModuleFinishedNormally(unsigned char module) {
    // Asked before the adapter is looked up: moduleControl_ is false until _setup has run, so an
    // early call returns false, while a supporting version with no adapter bound raises
    // LuzoIllegalStateException.
    if (!supportsOperationModuleControl()) {
        return false;
    }
    return _checkSessAdapter()->requestModuleFinished(module);
}

// Zero means unset, so passing 0 leaves the slot open for a later reason. __setReason is virtual
// and runs with the lock held, so an override must not take the lock again.
void KivdManager::_setReason(unsigned short reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reason_ == 0) {
        __setReason(reason);
    }
}

// Fills the abort slot and the general slot by separate tests: with reason_ already 0xFFFE, a
// 0xBFFC lands in abortReason_ and reason_ stays 0xFFFE.
void KivdManager::_setAbortReason(unsigned short reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A connection lost after this side asked for an abort (a stop ends the traffic of a peer that
    // no longer answers) ends the operation for the abort's reason.
    if (reason == ::_kiv::reason::NET_UNAVAIL && reasonAborting_ != 0) {
        // After abort(0xA001), a NET_UNAVAIL arriving here is stored as 0xA001 in the slots that
        // are still empty.
        reason = reasonAborting_;
    }
    if (abortReason_ == 0) {
        __setAbortReason(reason);
        if (reason_ == 0) {
            __setReason(reason);
        }
    }
}

void KivdManager::_setReasonNotified(unsigned short reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reasonNotified_ == 0) {
        __setReasonNotified(reason);
        if (reason_ == 0) {
            __setReason(reason);
        }
    }
}

// The result tells whether a reset was queued, not whether the operation ends: when the reset is
// refused it is false too, but the reason has by then gone through setAbort.
bool KivdManager::abort(unsigned short reason) {
    if (reason == 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    bool queued = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (reasonAborting_ != 0) {
            return false;
        }
        // Set before the request is tried and left set if that raises, so a later abort returns
        // false even though the first one failed.
        reasonAborting_ = reason;
        try {
            queued = _abortRequestReset(reason);
        } catch (const ::_kiv::proto::KivpException& e) {
            lock.unlock();
            throw KivdException(CLAZZ, __LINE__, &e, 0);
        }
    }
    // No reset can tell the peer (request side closed, queue full): the operation is aborted
    // here, so that its reason is recorded and it never reports success.
    if (!queued) {
        // Called after the block above has released mutex_, since setAbort locks it again and
        // std::mutex is not recursive.
        setAbort(reason);
    }
    return queued;
}

// The order counts: notifyFailure(0) brings no reason of its own and relies on the one recorded
// two steps earlier. A reason of 0 does nothing.
void KivdManager::completeAbort(unsigned short reason) {
    if (reason == 0) {
        return;
    }
    _setAbortReason(reason);
    _onAbortCompleted();
    notifyFailure(0);
}

void KivdManager::failAbort(unsigned short) {}

void KivdManager::setAbort(unsigned short reason) {
    if (reason == 0) {
        return;
    }
    {
        // The outcome is told already: a transport that goes away afterwards (a local copy's
        // channel closed behind a finished half) must not turn a finished copy into a failure.
        std::lock_guard<std::mutex> lock(mutex_);
        if (finishingNotified_) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_abort skipped [finished] (%04X).", static_cast<unsigned>(reason));
            return;
        }
    }
    // _setAbortReason takes the lock itself, so the check above holds its lock in a scope that
    // ends before this call.
    _setAbortReason(reason);
    _onAbortSet();
    notifyFailure(0);
}

// Tests and sets under one lock hold, so of several threads finishing at once a single one gets
// true. The flag is not cleared again, and setAbort reads it to skip late aborts.
bool KivdManager::_acquireToNotifyFinishing() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finishingNotified_) {
        return false;
    }
    finishingNotified_ = true;
    return true;
}

// sessionDriver_ is stored first because _checkSessDriver and _determineDirectories read it back;
// a null driver raises LuzoIllegalStateException at that check. The version must be read before
// module control, which is derived from it.
void KivdManager::_setup(KivdSessionDriver* sessionDriver, KivdProperties&, DOC_ACC access) {
    sessionDriver_ = sessionDriver;
    KivdSessionDriver* driver = _checkSessDriver();
    protocolVersion_ = driver->getProtocolVersion();
    moduleControl_ = ::_kiv::proto::version::KivpProtocolVersionUtility::isSupported(
        ::_kiv::proto::version::KivpProtocolVersionUtility::FEATURE_OP_MOD_CTRL_, protocolVersion_);
    driver->queryTransportEndPointDescription(transportProto_, transportLocal_, transportForeign_);
    driver->queryLoginUsernameDescription(loginUsername_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup %s Local %s Foreign %s User %s", transportProto_.c_str(),
                  transportLocal_.c_str(), transportForeign_.c_str(), loginUsername_.c_str());
    _determineDirectories(access);
    // Both conditions must hold for a token to be made. It is given UID and GID alone, without
    // groups; with no token, _checkArToken raises.
    if (driver->isApplyUserPermission() && driver->hasUnixUserPermissioin()) {
        token_.reset(
            KivdAccessRightsToken::createInstance(driver->getUnixUserPermissioinUID(), driver->getUnixUserPermissioinGID()));
    }
}

void KivdManager::_determineDirectories(DOC_ACC access) {
    if (_checkSessDriver()->isServer()) {
        _determineDirectoriesAsServer(access);
    } else {
        _determineDirectoriesAsClient(access);
    }
}

void KivdManager::_determineDirectoriesAsServer(DOC_ACC) {
    KivdSessionDriver* driver = _checkSessDriver();
    username_ = driver->getUsername();
    homeDirectory_ = driver->getUserHomeDirectory();
    currentDirectory_ = driver->getWorkingDirectory();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "determine_dirs_server user=%s, home=%s, cur_dir=%s.", username_.c_str(),
                  homeDirectory_.c_str(), currentDirectory_.c_str());
}

void KivdManager::_determineDirectoriesAsClient(DOC_ACC) {
    currentDirectory_ = _checkSessDriver()->getWorkingDirectory();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "determine_curdir_client done %s", currentDirectory_.c_str());
}

// Refuses a second adapter, even the same one again, whereas _setSessionAdapter assigns without
// these checks. The pointer is kept but not owned.
void KivdManager::_bind(KivdSessionAdapter* adapter) {
    if (adapter == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (adapter_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    adapter_ = adapter;
}

KivdSessionAdapter* KivdManager::_checkSessAdapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}

KivdSessionDriver* KivdManager::_checkSessDriver() const {
    if (sessionDriver_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return sessionDriver_;
}

const KivdDocumentRoots* KivdManager::getDocumentRoots() const {
    return sessionDriver_ != nullptr ? sessionDriver_->getDocumentRoots() : nullptr;
}

KivdAccessRightsToken* KivdManager::_checkArToken() const {
    if (token_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return token_.get();
}

void KivdManager::_queryMaxBufferSizeLimitParameters(bool& managed, int& factor, bool& encrypted, bool& compressed,
                                                     unsigned& limit) {
    _checkSessDriver()->queryMaxBufferSizeLimitParameters(managed, factor, encrypted, compressed, limit);
}

bool KivdManager::carriesText(const std::string& text) const {
    return converter_ == nullptr || text.empty() || converter_->carries(text);
}

std::string KivdManager::carriedName(const std::string& name) const {
    if (carriesText(name)) {
        return name;
    }
    // The first escaped form is kept if the encoding carries it; the second is returned without
    // another check.
    std::string carried = KivdUtility::escaped(name);
    return carriesText(carried) ? carried : KivdUtility::escaped(name, true);
}

bool KivdManager::hasNoChildDirectoryToAcquire() const { return _checkSessDriver()->hasNoChildDirectoryToAcquire(); }
bool KivdManager::hasSpecificFilesToAcquire() const { return _checkSessDriver()->hasSpecificFilesToAcquire(); }

// For an entry /srv/link this gives /srv. It needs a session driver, because the specific-files
// question is asked first.
std::unique_ptr<KivFile> KivdManager::directoryJudging(const KivFile& entry) const {
    return std::unique_ptr<KivFile>(hasSpecificFilesToAcquire() ? nullptr : entry.createParent());
}
bool KivdManager::hasMultipleSpecificFilesToAcquire() const {
    return _checkSessDriver()->hasMultipleSpecificFilesToAcquire();
}
void KivdManager::queryPathsToAcquireAsSpecificFiles(std::list<std::string>& paths) const {
    _checkSessDriver()->queryPathsToAcquireAsSpecificFiles(paths);
}

// The single-file questions below that reach the areas by access pass through here, so an override
// sees the path, access and flag really asked.
bool KivdManager::_acquire(KivFile& file, DOC_ACC access, bool referent, DOC_RJT_REASON& reason) {
    return _checkSessDriver()->acquire(file, access, referent, reason);
}
bool KivdManager::_acquire(KivFile& file, bool referent, KivFile& other, bool otherReferent, DOC_RJT_REASON& reason) {
    return _checkSessDriver()->acquire(file, referent, other, otherReferent, reason);
}
bool KivdManager::_acquireAsSpecificFiles(KivFile& file, DOC_ACC access, bool referent, DOC_RJT_REASON& reason) {
    return _checkSessDriver()->acquireAsSpecificFiles(file, access, referent, reason);
}
bool KivdManager::_acquireAsSpecificFiles(KivFile& file, bool referent, KivFile& other, bool otherReferent,
                                          DOC_RJT_REASON& reason) {
    return _checkSessDriver()->acquireAsSpecificFiles(file, referent, other, otherReferent, reason);
}

bool KivdManager::acquire(KivFile& file, DOC_ACC access, DOC_RJT_REASON& reason) {
    return _acquire(file, access, false, reason);
}
bool KivdManager::acquire(KivFile& file, DOC_ACC access, bool referent, DOC_RJT_REASON& reason) {
    return _acquire(file, access, referent, reason);
}
bool KivdManager::acquire(KivFile& file, KivFile& other, DOC_RJT_REASON& reason) {
    return _acquire(file, false, other, false, reason);
}
bool KivdManager::acquire(KivFile& file, bool referent, KivFile& other, bool otherReferent, DOC_RJT_REASON& reason) {
    return _acquire(file, referent, other, otherReferent, reason);
}
bool KivdManager::acquireAsSpecificFiles(KivFile& file, DOC_ACC access, DOC_RJT_REASON& reason) {
    return _acquireAsSpecificFiles(file, access, false, reason);
}
bool KivdManager::acquireAsSpecificFiles(KivFile& file, DOC_ACC access, bool referent, DOC_RJT_REASON& reason) {
    return _acquireAsSpecificFiles(file, access, referent, reason);
}
bool KivdManager::acquireAsSpecificFiles(KivFile& file, KivFile& other, DOC_RJT_REASON& reason) {
    return _acquireAsSpecificFiles(file, false, other, false, reason);
}
bool KivdManager::acquireAsSpecificFiles(KivFile& file, bool referent, KivFile& other, bool otherReferent,
                                         DOC_RJT_REASON& reason) {
    return _acquireAsSpecificFiles(file, referent, other, otherReferent, reason);
}

// Without areas, a client's file passes whatever its path, and a server's passes if it is
// absolute. A server's relative path such as missing/x goes on to the parent search, since its
// chain of parents may end with none that exists.
bool KivdManager::_passesWithoutAreas(const KivFile& file) const {
    const KivdSessionDriver* driver = _checkSessDriver();
    if (driver->getDocumentRoots() != nullptr) {
        return false;
    }
    const std::string& path = file.getPath();
    return !driver->isServer() || (!path.empty() && path[0] == '/');
}

// Picks the path to put to the areas. For /srv/new/dir/file with just /srv present, the loop skips
// /srv/new/dir and /srv/new and asks about /srv. The first existing parent settles the answer; a
// refusal there is not retried further up.
bool KivdManager::_acquireNearest(KivFile& file, bool itself, DOC_ACC access, bool referent, DOC_RJT_REASON& reason,
                                  const char* rejected) {
    KivdSessionDriver* driver = _checkSessDriver();
    if (_passesWithoutAreas(file)) {
        return true;
    }
    if (itself) {
        return _acquire(file, access, referent, reason);
    }
    std::unique_ptr<KivFile> parent(file.createParent());
    while (parent != nullptr) {
        if (parent->exists(true)) {
            return _acquire(*parent, access, referent, reason);
        }
        parent.reset(parent->createParent());
    }
    if (!driver->isServer()) {
        return true;
    }
    // No area was asked on this path, so reason still holds what the caller passed in.
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", rejected);
    return false;
}

bool KivdManager::acquireWriteFile(KivFile& file, DOC_RJT_REASON& reason) {
    // Checked here because file.exists is evaluated as an argument, before _acquireNearest makes
    // its own check; without this line the disk would be consulted before a missing driver is
    // reported.
    _checkSessDriver();
    return _acquireNearest(file, file.exists(true), KivdDocumentRoot::DOC_ACC_WRITE, true, reason,
                           "Acquiring to write a file was rejected. Any parent directories do not exist.");
}

bool KivdManager::acquireWriteFile(KivFile& file, bool exists, bool parentExists, DOC_RJT_REASON& reason) {
    _checkSessDriver();
    if (_passesWithoutAreas(file)) {
        return true;
    }
    if (exists) {
        return _acquire(file, KivdDocumentRoot::DOC_ACC_WRITE, true, reason);
    }
    // One step up is enough when the caller saw the parent. If neither flag holds, or createParent
    // gives nothing, the last line falls back to the overload that searches the disk.
    if (parentExists) {
        std::unique_ptr<KivFile> parent(file.createParent());
        if (parent != nullptr) {
            return _acquire(*parent, KivdDocumentRoot::DOC_ACC_WRITE, true, reason);
        }
    }
    return acquireWriteFile(file, reason);
}

// Passing false for the file itself has the containing directory judged even when the path already
// exists.
bool KivdManager::acquireCreate(KivFile& file, DOC_RJT_REASON& reason) {
    return _acquireNearest(file, false, KivdDocumentRoot::DOC_ACC_WRITE, true, reason,
                           "Acquiring to create a file (also a symlink,  adirectory or other type of a file) was "
                           "rejected. Any parent directories do not exist.");
}

bool KivdManager::acquireMkdirs(KivFile& file, DOC_RJT_REASON& reason) { return acquireCreate(file, reason); }

bool KivdManager::acquireReferPath(KivFile& file, DOC_RJT_REASON& reason) {
    _checkSessDriver();
    return _acquireNearest(file, file.exists(true), KivdDocumentRoot::DOC_ACC_READ, false, reason,
                           "Acquiring to refer to a file was rejected. Any parent directories do not exist.");
}

// A path that does not count as a directory is judged by its nearest existing parent: /srv/link
// asks about /srv when links are not followed, and about /srv/link when they are and it leads to a
// directory.
bool KivdManager::acquireList(KivFile& file, bool followLinks, DOC_RJT_REASON& reason) {
    _checkSessDriver();
    // A link counts as a directory only when links are followed.
    const bool directory = file.exists(true) && file.isDirectory(!followLinks);
    return _acquireNearest(file, directory, KivdDocumentRoot::DOC_ACC_READ, true, reason,
                           "Acquiring to list was rejected. Any parent directories do not exist.");
}

bool KivdManager::acquireOverwrite(KivFile& file, bool checkFile, DOC_RJT_REASON& reason) {
    _checkSessDriver();
    return _acquireNearest(file, checkFile && file.exists(true), KivdDocumentRoot::DOC_ACC_OVERWRITE, true, reason,
                           "Acquiring to overwrite was rejected. Any parent directories do not exist.");
}

bool KivdManager::acquireDelete(KivFile& file, DOC_RJT_REASON& reason) {
    KivdSessionDriver* driver = _checkSessDriver();
    if (_passesWithoutAreas(file)) {
        return true;
    }
    // Looks one level up and no further, unlike _acquireNearest: removing an entry changes the
    // directory that holds it, so a higher one is no substitute.
    std::unique_ptr<KivFile> parent(file.createParent());
    if (parent != nullptr && parent->exists(true)) {
        return _acquire(*parent, KivdDocumentRoot::DOC_ACC_DELETE, true, reason);
    }
    if (!driver->isServer()) {
        return true;
    }
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "Acquiring to delete a file was rejected. The parent directory could not be fetched or dose not "
                 "exist.");
    return false;
}

}  // namespace _kiv::driver
