/*
 * Walks the sources of a sending transfer and hands the entries it finds to the waiting queue, a
 * small step at a time. The loop in run() calls perform(), which settles loading, abort and pause
 * before it lets the walk advance. The walk is a stack of contexts: the lowest stands for the
 * current source, the ones above for directories inside it, and the top one is worked on. Sources
 * come from the properties in setup() or are appended later, and the module ends when the supply
 * is closed and the stack and list are used up. Stepping and querying share one lock, appending
 * has its own.
 */
#include "transfer/initiator/kivdti_file_finder.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>

#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_wake_batch.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/log/kiv_log.h"
#include "transfer/initiator/kivdti_file_finder_context.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/initiator/kivdti_source.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdModuleState;

namespace {

// Above log level 2 the full messages go out as info; at lower levels a debug line with what()
// remains.
void logCaught(const char* component, int line, const std::string& prefix, const lr::LuzoException& e) {
    if (KIVLogGetLevel() > 2) {
        _LUZOLogInfo(component, 0, line, "%s%s", prefix.c_str(), e.getMessages().c_str());
    } else {
        _LUZOLogDebug(component, 0, line, "%s%s", prefix.c_str(), e.what());
    }
}

}  // namespace

KivdtiFileFinder::KivdtiFileFinder(::_kiv::transport::KivtTimeSource* timeSource) : timeSource_(timeSource) {}

KivdtiFileFinder::~KivdtiFileFinder() {
    // Innermost first: a child refers to its parent.
    while (!contexts_.empty()) {
        // Popped one by one because standard containers do not promise to destroy their elements
        // from last to first.
        contexts_.pop_back();
    }
}

// The pointer is kept twice, in manager_ and through _setManager(), so it has to be changed
// through this method.
void KivdtiFileFinder::setManager(KivdtiManager* manager) {
    manager_ = manager;
    _setManager(manager);
}

// Guards the entry points. _performInner() and _performContext() use manager_ directly, since
// perform() has made this check before them.
KivdtiManager* KivdtiFileFinder::_checkedManager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No manager is bound.");
    }
    return manager_;
}

void KivdtiFileFinder::setup() {
    KivdtiManager* manager = _checkedManager();
    KivdtiProperties& properties = manager->getProperties();
    sources_.setRegex(properties.isRegex());
    // Directories are looked for as omitted just in a plain copy: proper copy-and-sync is on and
    // none of sync-for-copy, extended sync or recursive copy is. Both settings go in before the
    // first source is added.
    sources_.setCheckOmitDir(manager->isUseProperCopyAndSync() && !manager->isSyncForCopy() && !manager->isSyncEx() &&
                             !manager->isCopyInRecursive());
    properties.resetSourceIterator();
    while (properties.hasNextSource()) {
        _addSource(properties.nextSource());
    }
    // Closed here when the named list is complete and nobody may append. Otherwise the finder
    // idles on an empty list until finishAddingSource() or notifySourceFinished() closes it.
    if (properties.isSourceSupplyFinished() && !properties.isSourceAppendable()) {
        sources_.finishSupply();
    }
    sources_.resetIterator();
    // Paused for a deletion that runs first, only where the manager will resume it.
    if (manager->pausesTransferModulesAtSetup()) {
        state_.notifyState(KivdModuleState::PAUSED);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

void KivdtiFileFinder::start() {
    try {
        _start(this, THREAD_NAME_);
    } catch (const lr::LuzoException& e) {
        logCaught(CLAZZ, __LINE__, "", e);
        if (manager_ != nullptr) {
            // Without a thread, run() will not report the end, so the transfer is aborted and the
            // module marked finished here.
            manager_->abort(REASON_SETUP_FAILURE_);
        }
        notifyFinished();
    }
}

void KivdtiFileFinder::_sleep(uint64_t seen, long long microseconds) {
    statistics_.startSleep();
    // Waits on the injected time source if the constructor got one, else on the current one.
    getWakeup().waitSince(seen, microseconds,
                          timeSource_ != nullptr ? *timeSource_ : ::_kiv::transport::KivtTimeSource::current());
    statistics_.endSleep();
}

void KivdtiFileFinder::run() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run ...");
    notifyRunning();
    // The walk hands the requester entries in a row: it wakes it once per burst, as the other
    // modules do, not once per entry. Its every wait rings what it holds first.
    const ::luzo::_rt::LuzoWakeBatch::Scope batch;
    bool afterWork = true;
    long long pause = 0;
    while (!isStop()) {
        uint8_t code = STATUS_DONE_;
        // Taken before the step, so that a ring arriving between perform() and the sleep ends the
        // wait at once instead of being lost.
        const uint64_t seen = getWakeup().seen();
        try {
            code = perform();
        } catch (const lr::LuzoException& e) {
            // When the abort is applied the exception is logged; when it is not, a warning follows
            // unless an abort is already in force. Either way the loop ends and reaches
            // notifyFinished().
            if (_handleAbortNoExceptionThrown(e)) {
                logCaught(CLAZZ, __LINE__, std::string(CLAZZ) + ",  ", e);
            } else if (!_hasAbort()) {
                _LUZOLogWarn(CLAZZ, 0, __LINE__,
                             "Performing abort was not applied, but evaluation of being aborted is no : %s, %s", CLAZZ,
                             e.what());
            }
            break;
        } catch (const std::exception& e) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
            _handleAbortNoExceptionThrown(REASON_INTERNAL_ERROR_);
            break;
        } catch (...) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
            _handleAbortNoExceptionThrown(REASON_INTERNAL_ERROR_);
            break;
        }
        // Compares status codes by their value, so a new code has to be numbered on the proper
        // side of STATUS_FINISHED_.
        if (code >= STATUS_FINISHED_) {
            break;
        }
        if (code == STATUS_DONE_) {
            afterWork = true;
            continue;
        }
        // The first idle cycle after work sleeps for the first pause, and each further one doubles
        // it up to the maximum: 1, 2, 4 times the first, and so on. Work resets the series.
        pause = afterWork ? FIRST_IDLE_SLEEP_ : std::min(pause * 2, MAXIMUM_IDLE_SLEEP_);
        afterWork = false;
        _sleep(seen, pause);
    }
    notifyFinished();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run done.");
}

uint8_t KivdtiFileFinder::perform() {
    // Held for the whole step, so query() sees neither a stack being changed nor a context being
    // destroyed.
    std::lock_guard<std::mutex> lock(lock_);
    KivdtiManager* manager = _checkedManager();
    if (!manager->isLoaded()) {
        return STATUS_NOT_LOADED_;
    }
    if (state_.isWaiting()) {
        state_.notifyState(KivdModuleState::PERFORMING);
    }
    // Tested ahead of the pause, so an abort also ends a module that nobody will resume.
    if (_hasAbort()) {
        // A paused module cannot finish from there: it goes through performing.
        if (state_.isPaused()) {
            state_.notifyState(KivdModuleState::PERFORMING);
        }
        manager->onModuleFinished(MODULE_NUMBER_, STATUS_ABORTED_, state_);
        return STATUS_ABORTED_;
    }
    if (state_.isPaused()) {
        return STATUS_PAUSED_;
    }
    try {
        return _performInner();
    } catch (const lr::LuzoSecurityException& e) {
        if (manager->abort(REASON_FILE_ACCESS_DENIED_)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "You have a security error during finding files of directories to transfer. %s", e.what());
        }
        // Reports work done, not an abort: the next cycle comes without a sleep, finds the abort
        // and ends the module in the branch above.
        return STATUS_DONE_;
    }
}

uint8_t KivdtiFileFinder::_performInner() {
    KivdtiManager* manager = manager_;
    if (contexts_.empty()) {
        if (sources_.isSupplyFinished()) {
            // The added source is seen in the next cycle. Once that check has been made it returns
            // false, so an empty list goes on to the normal end.
            if (sources_.getNumberOfSources() == 0 && _addsUnusableListBase()) {
                return STATUS_DONE_;
            }
            const uint64_t count = sources_.getNumberOfSources();
            // The sources were looked at as they were named; what the walk found decides, since
            // another process may have put one back since.
            if (count >= 1 && sources_.isAnySourceNotFound() && (sources_.hasNext() || sourcesMissing_ >= count)) {
                // Each missing source's aborted entry is made and told first: the abort would
                // leave only a line that names no source.
                if (sources_.hasNext()) {
                    return _startContext();
                }
                // Idles until the manager holds no more files, so that the entries of the missing
                // sources are dealt with before the abort.
                if (manager->holdsFiles()) {
                    return STATUS_IDLE_;
                }
                if (manager->abort(REASON_FILE_NOT_FOUND_)) {
                    _LUZOLogInfo(CLAZZ, 0, __LINE__, "Any files specified are not found at a file finder.");
                }
                return STATUS_DONE_;
            }
            // One omitted directory among the sources is enough. A source noted as not found
            // defers this test until the list has been walked.
            if (count >= 1 && sources_.isAnySourceOmitDir()) {
                if (manager->abort(REASON_DIRECTORIES_OMITTED_)) {
                    _LUZOLogInfo(CLAZZ, 0, __LINE__, "Any directories specified are omitted at a file finder.");
                }
                return STATUS_DONE_;
            }
            if (!sources_.hasNext()) {
                _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Finder finished.");
                manager->onModuleFinished(MODULE_NUMBER_, STATUS_FINISHED_, state_);
                return STATUS_FINISHED_;
            }
        } else if (!sources_.hasNext()) {
            // Waiting for the sources still to come: idle, the loop sleeps.
            return STATUS_IDLE_;
        }
        return _startContext();
    }
    return _performContext();
}

uint8_t KivdtiFileFinder::_startContext() {
    KivdtiSource* source = sources_.next();
    // The source count is the one known now; sources appended later do not change it for this
    // context. The look-ahead is given to a source's context here, while child contexts are built
    // from their parent.
    contexts_.push_back(std::make_unique<KivdtiFileFinderContext>(manager_, waitingQueue_, source,
                                                                  sources_.getNumberOfSources()));
    contexts_.back()->setLookAhead(&lookAhead_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform ctx created (stack=%zu, ctx=%p).", contexts_.size() - 1,
                  static_cast<void*>(contexts_.back().get()));
    return _performContext();
}

uint8_t KivdtiFileFinder::_performContext() {
    KivdtiManager* manager = manager_;
    KivdtiFileFinderContext* context = contexts_.back().get();
    uint8_t code = 0;
    statistics_.startPerf();
    try {
        code = context->perform();
        statistics_.endPerf();
    } catch (const KivdException& e) {
        statistics_.endPerf();
        // Copied first, because _finishContext() destroys the context and the log line below still
        // needs the name.
        const std::string identifier = context->getIdentifier();
        if (manager->isHaltInFailure()) {
            if (!manager->abort(REASON_FIND_FILE_ERROR_)) {
                return STATUS_DONE_;
            }
        } else {
            // Without halt-in-failure just this context is given up, and the next cycle goes on
            // with its parent or the next source.
            _finishContext(context);
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during finding files at a file or a directory (%s). %s",
                     identifier.c_str(), e.what());
        return STATUS_DONE_;
    } catch (const lr::LuzoException& e) {
        statistics_.endPerf();
        // The reason starts as an internal error and is narrowed for denied access or an
        // unpermitted operation.
        uint16_t reason = REASON_INTERNAL_ERROR_;
        if (dynamic_cast<const lr::LuzoSecurityException*>(&e) != nullptr) {
            reason = REASON_FILE_ACCESS_DENIED_;
        } else if (dynamic_cast<const lr::LuzoUnpermittedOperationException*>(&e) != nullptr) {
            reason = REASON_UNPERMITTED_OPERATION_;
        }
        if (manager->abort(reason)) {
            logCaught(CLAZZ, __LINE__, "", e);
        }
        return STATUS_DONE_;
    }
    switch (code) {
        case KivdtiFileFinderContext::PERF_NEXT_:
        case KivdtiFileFinderContext::PERF_PATH_TOO_DEEP_:
            return STATUS_DONE_;
        case KivdtiFileFinderContext::PERF_NEW_CTX_: {
            // The child keeps a reference to its parent, which stays below it on the stack. The
            // next cycle works on the child, and the parent continues once the child is popped.
            contexts_.push_back(
                std::make_unique<KivdtiFileFinderContext>(manager, waitingQueue_, context, sources_.getNumberOfSources()));
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform child_ctx created (stack=%zu, ctx=%p).", contexts_.size() - 1,
                          static_cast<void*>(contexts_.back().get()));
            return STATUS_DONE_;
        }
        case KivdtiFileFinderContext::PERF_END_:
            _finishContext(context);
            return STATUS_DONE_;
        case KivdtiFileFinderContext::PERF_PENDING_:
        case KivdtiFileFinderContext::PERF_DO_NOT_ANYTHING_:
            // The context stays on top and is tried again after the sleep.
            return STATUS_IDLE_;
        default:
            manager->onModuleFinished(MODULE_NUMBER_, STATUS_ABORTED_, state_);
            return STATUS_ABORTED_;
    }
}

void KivdtiFileFinder::_finishContext(KivdtiFileFinderContext* context) {
    if (context == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (contexts_.empty() || contexts_.back().get() != context) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Only the innermost context can finish.");
    }
    // Merged before the context goes, so the totals that query() reports keep its share.
    context->queryInMerge(statistics_);
    // Counted for the source's own context alone: a directory that vanishes deeper in the tree
    // does not make its source missing.
    if (contexts_.size() == 1 && context->isSourceMissing()) {
        sourcesMissing_++;
    }
    std::unique_ptr<KivdtiFileFinderContext> finished = std::move(contexts_.back());
    contexts_.pop_back();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Context finished (stack=%zu, ctx=%p).",
                   contexts_.empty() ? static_cast<size_t>(0) : contexts_.size() - 1,
                   static_cast<void*>(finished.get()));
}

// Finished contexts are already in statistics_; those still on the stack are added into the
// caller's copy, so nothing is counted twice.
void KivdtiFileFinder::query(KivdtiFileFinderStatistics& statistics) {
    std::lock_guard<std::mutex> lock(lock_);
    statistics_.query(statistics);
    for (const auto& context : contexts_) {
        context->queryInMerge(statistics);
    }
}

void KivdtiFileFinder::_appendSource(const std::string& path) {
    // One appender at a time, so that each source gets its own index.
    std::lock_guard<std::mutex> lock(appendLock_);
    // Checked under the same lock as the addition. The index is the current count, so two
    // unguarded appenders at count 3 could both take index 3.
    if (sources_.isSupplyFinished()) {
        throw KivdException(CLAZZ, __LINE__, true);
    }
    _addSource(path);
}

void KivdtiFileFinder::_addSource(const std::string& path) {
    KivdtiManager* manager = _checkedManager();
    const KivdtiProperties& properties = manager->getProperties();
    KivdtiSource* source = KivdtiSource::createEntry(
        path, static_cast<uint32_t>(sources_.getNumberOfSources()), properties.isNoApplicationIO(),
        properties.getNoApplicationIONumberOfFiles(), properties.getNoApplicationIOFileSize(),
        properties.isNoApplicationIOUsingSpecialDevices(), properties.getNoApplicationIOTimeToMeasureInSec(),
        properties.isSyncExRsyncCompatible(), properties.getSyncExFilesFrom(),
        properties.getSyncExFilesFromSourceDirectory(), manager->getCurrentDirectory());
    if (source == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    sources_.add(source);
    // Told after the source is in the list, so the manager can already count on it being there.
    manager->onSourceAdded(source);
}

bool KivdtiFileFinder::_addsUnusableListBase() {
    if (listBaseChecked_) {
        return false;
    }
    // Set before any test, so the base is examined once whatever the result.
    listBaseChecked_ = true;
    KivdtiManager* manager = _checkedManager();
    const KivdtiProperties& properties = manager->getProperties();
    if (!properties.isSyncExRsyncCompatible() || properties.getSyncExFilesFrom().empty() ||
        properties.isNoApplicationIO()) {
        return false;
    }
    const std::string base =
        KivdtiSource::absolutePathOf(".", true, properties.getSyncExFilesFrom(),
                                     properties.getSyncExFilesFromSourceDirectory(), manager->getCurrentDirectory());
    // Through the base itself, so that a base that may not be searched fails too.
    const std::string through = ::luzo::io::LuzoFile::withoutTrailingSeparators(base) + "/.";
    struct stat status {};
    if (::stat(through.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(appendLock_);
    // Calls _addSource() directly because the supply is already closed and _appendSource() would
    // throw. The iterator is then reset so that the walk finds the new source.
    _addSource(".");
    sources_.resetIterator();
    return true;
}

void KivdtiFileFinder::addSource(const std::string& path) {
    // Requires sources to be appendable by the properties; notifySource() reaches the same
    // _appendSource() without that condition.
    if (!_checkedManager()->getProperties().isSourceAppendable()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No source can be added.");
    }
    _appendSource(path);
}

void KivdtiFileFinder::finishAddingSource() {
    if (!_checkedManager()->getProperties().isSourceAppendable()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No source can be added.");
    }
    sources_.finishSupply();
}

void KivdtiFileFinder::notifySource(const std::string& path) { _appendSource(path); }

void KivdtiFileFinder::notifySourceFinished() { sources_.finishSupply(); }

}  // namespace _kiv::driver::transfer::initiator
