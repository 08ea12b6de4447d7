/*
 * Holds the sending files in progress by sequence number, together with a count of bytes, and
 * reports what is left of them when a transfer ends. The map and currentBytes_ are shared between
 * threads and change under the one mutex, and whatever lowers the count wakes the waiters. Calls
 * that may take long or lead elsewhere, such as release and the listener's callbacks, are made
 * after the mutex is given back. put admits KivdtiFile objects only, and the unchecked casts in
 * the other methods depend on that.
 */
#include "transfer/initiator/kivdti_working_file_map.h"

#include <ctime>
#include <new>
#include <utility>
#include <vector>

#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_brief_lock.h"
#include "foundation/rt/reasons.h"
#include "transfer/initiator/kivdi_transfer_output_listener.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/kivdt_held_entries.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::transfer::KivdtFile;

// Entries still in the map are released here, so whoever removes one earlier becomes responsible
// for it. They are gathered and the map is emptied under the lock, then released outside it, so
// that no file's cleanup runs while the mutex is held.
KivdtiWorkingFileMap::~KivdtiWorkingFileMap() {
    std::vector<KivdtiFile*> held;
    {
        const ::luzo::_rt::LuzoBriefLock lock(_getMutex());
        for (auto& [sequence, file] : _entries()) {
            held.push_back(static_cast<KivdtiFile*>(file));
        }
        _entries().clear();
    }
    for (KivdtiFile* file : held) {
        file->release();
    }
}

bool KivdtiWorkingFileMap::put(unsigned int sequence, KivdtFile* file, KivdtFile** previous) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Both argument checks come before the lock and before any change, so a refused file leaves
    // the map as it was.
    if (dynamic_cast<KivdtiFile*>(file) == nullptr) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The working map holds sending entries only.");
    }
    const ::luzo::_rt::LuzoBriefLock lock(_getMutex());
    return _putInLock(sequence, file, previous);
}

KivdtFile* KivdtiWorkingFileMap::remove(unsigned int sequence) {
    const ::luzo::_rt::LuzoBriefLock lock(_getMutex());
    auto it = _entries().find(sequence);
    if (it == _entries().end()) {
        // Both maps hold the same entries, and nothing was freed to wake anybody for.
        return nullptr;
    }
    // The file is handed back without a release, so the map's hold on it passes to the caller.
    KivdtFile* file = it->second;
    _eraseInLock(it);
    // Takes the entry's unsent bytes out of the count: 1000 with 300 remaining becomes 700. The
    // values are unsigned, so if more remains than is counted the result is set to 0, where a
    // subtraction would wrap to a huge number.
    const unsigned long long pending = static_cast<KivdtiFile*>(file)->getAmountSentRemaining();
    currentBytes_ = currentBytes_ >= pending ? currentBytes_ - pending : 0;
    // Comes after both the erase and the new count, so that a woken thread finds the two already
    // changed.
    _notifyAll();
    return file;
}

void KivdtiWorkingFileMap::removeAmount(unsigned long long n) {
    const ::luzo::_rt::LuzoBriefLock lock(_getMutex());
    // A larger amount than is counted is logged and leaves 0 instead of wrapping. The waiters are
    // woken in this case too, since the count may still have dropped.
    if (currentBytes_ < n) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "remove_amount skipped [cur_amount_under_given] (current=%llu, removing=%llu).", currentBytes_,
                      n);
        currentBytes_ = 0;
    } else {
        currentBytes_ -= n;
    }
    _notifyAll();
}

// Returns the reason it was given, unless that is 0 and an entry is found that did not finish
// properly; then the result is REASON_UNEXPECTED_TERMINATION_. With no entries the listener is not
// called at all.
uint16_t KivdtiWorkingFileMap::dumpFilesRemaining(uint16_t reason, KivdiTransferOutputListener* listener) {
    if (listener == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    ::_kiv::driver::transfer::KivdtHeldEntries<KivdtiFile> held;
    {
        // The lock covers just the gathering of the entries. The listener is called later without
        // it, so a slow callback, or one that uses this map, does not hold up or block other
        // threads.
        const ::luzo::_rt::LuzoBriefLock lock(_getMutex());
        held.takeInOrder(_entries());
    }
    const auto& entries = held.entries();
    if (entries.empty()) {
        return reason;
    }
    uint16_t result = reason;
    bool unexpected = false;
    uint64_t shown = 0;
    uint64_t omitted = 0;
    auto noteUnexpected = [&](unsigned int sequence, uint8_t state) {
        // A failure reason passed in is kept, as it already explains the leftovers. Otherwise the
        // first unfinished entry sets the result and is logged, and later ones add nothing.
        if (reason != 0 || unexpected) {
            return;
        }
        unexpected = true;
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected termination was found (seq=%u, state=%u).", sequence,
                     static_cast<unsigned int>(state));
        result = REASON_UNEXPECTED_TERMINATION_;
    };
    for (const auto& [sequence, file] : entries) {
        if (file == nullptr) {
            continue;
        }
        const uint8_t state = file->getState();
        // Entries in these four early states are not reported to the listener, but they do count
        // as an unexpected termination.
        if (state == KivdtiFile::STATE_WAITING_ || state == KivdtiFile::STATE_PRE_CONFIRMING_ ||
            state == KivdtiFile::STATE_PRE_CONFIRMED_ || state == KivdtiFile::STATE_CONFIRMING_) {
            noteUnexpected(sequence, state);
            continue;
        }
        const std::string path = file->getPath();
        const std::string normalized =
            ::luzo::io::LuzoFile::normalizeTrailingDirectorySeparator(file->getNormalizedPath(), false, false);
        const std::string& specifier = file->getSpecifier();
        const uint16_t fileReason = file->getReason();
        switch (state) {
            case KivdtiFile::STATE_COMPLETED_: {
                // The attributes are asked for only where the file has them. Without them mode,
                // owner, group and modification time are all passed as 0, so a listener cannot
                // tell that case from real zeros.
                const bool attributes = file->hasFileAttributes();
                struct timespec modified = {};
                if (attributes) {
                    file->getMTime(&modified);
                }
                const bool analysis = file->hasCounterFileAnalysisInformation();
                // The array lives in this block, so the pointer passed on is good only during the
                // callback. Without analysis information the listener gets null pointers and a
                // checksum length of 0.
                unsigned char itemChanges[12] = {};
                if (analysis) {
                    file->queryCounterFileAnalysisInformationItemChanges(itemChanges);
                }
                listener->onFileCompleted(
                    file->getSourceIndex(), sequence, "OK", fileReason, path, normalized, specifier,
                    file->getLinkTargetName(), file->isDirectoryEnter(), file->isDirectoryExit(),
                    static_cast<int64_t>(file->getFileSize()), static_cast<int64_t>(file->getResumePosition()),
                    file->getWrittenPosition(), file->isToPerformAsDirectory(), file->isToPerformAsLink(),
                    file->isToPerformAsDevice(), file->isToPerformAsSpecial(), attributes ? file->getMode() : 0,
                    attributes ? file->getUID() : 0, attributes ? file->getGID() : 0,
                    static_cast<int64_t>(modified.tv_sec),
                    analysis ? file->getCounterFileAnalysisInformationChecksumPtr() : nullptr,
                    analysis ? file->getCounterFileAnalysisInformationChecksumLength() : 0,
                    analysis ? itemChanges : nullptr);
                break;
            }
            case KivdtiFile::STATE_REJECTED_:
                // A rejection is not necessarily a failure: the reason decides between "NG" and
                // "OK", and a rejected entry does not count as unexpected below.
                listener->onFileRejected(file->getSourceIndex(), sequence, reason::isFailure(fileReason) ? "NG" : "OK",
                                         fileReason, path, normalized, specifier, file->getLinkTargetName(),
                                         file->isDirectoryEnter(), file->isDirectoryExit());
                break;
            case KivdtiFile::STATE_ERROR_:
                listener->onFileError(file->getSourceIndex(), sequence, "NG", fileReason, path, normalized,
                                      specifier, file->getLinkTargetName(), file->isDirectoryEnter(),
                                      file->isDirectoryExit());
                break;
            default:
                // Entries with an acknowledge sequence are all reported, as "ST". Those without
                // are reported as "SW" up to MAXIMUM_SW_RECORDS_ and then only counted: with a
                // limit of 10 and 25 such entries, 10 are shown and 15 omitted.
                if (file->getAcknowledgeSequence() != 0) {
                    listener->onFileWaiting(file->getSourceIndex(), sequence, "ST", path, normalized, specifier,
                                            file->isDirectoryEnter(), file->isDirectoryExit());
                } else if (shown < MAXIMUM_SW_RECORDS_) {
                    listener->onFileWaiting(file->getSourceIndex(), sequence, "SW", path, normalized, specifier,
                                            file->isDirectoryEnter(), file->isDirectoryExit());
                    shown++;
                } else {
                    omitted++;
                }
                break;
        }
        // Entries in error and those still waiting both turn a reason of 0 into an unexpected
        // termination, after their own record has been passed on.
        if (state != KivdtiFile::STATE_COMPLETED_ && state != KivdtiFile::STATE_REJECTED_) {
            noteUnexpected(sequence, state);
        }
    }
    // One call with the number stands for all the records left out, and it comes after every
    // single record.
    if (omitted != 0) {
        listener->onFileOmitted(omitted);
    }
    return result;
}

}  // namespace _kiv::driver::transfer::initiator
