/*
 * Keeps the count of bytes still to be received in step with the entries held, and turns the
 * entries left at the end of a run into records and a final reason. put, remove and removeAmount
 * change the entries or the count under the map's mutex, and the last two then notify the waiters.
 * The report takes its own holds on the entries under that mutex and calls the listener without
 * it, so entries can leave the map meanwhile. Since put lets in KivdtrFile entries only, the other
 * methods cast without a check.
 */
#include "transfer/responder/kivdtr_working_file_map.h"

#include <ctime>
#include <new>
#include <utility>
#include <vector>

#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_brief_lock.h"
#include "foundation/rt/reasons.h"
#include "transfer/kivdt_held_entries.h"
#include "transfer/responder/kivdr_transfer_output_listener.h"
#include "transfer/responder/kivdtr_file.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::transfer::KivdtFile;

// Moves the pointers out under the lock and releases them after it, so whatever a last release
// sets off never runs while the map's mutex is held.
KivdtrWorkingFileMap::~KivdtrWorkingFileMap() {
    std::vector<KivdtrFile*> held;
    {
        const ::luzo::_rt::LuzoBriefLock lock(_getMutex());
        for (auto& [sequence, file] : _entries()) {
            held.push_back(static_cast<KivdtrFile*>(file));
        }
        _entries().clear();
    }
    for (KivdtrFile* file : held) {
        file->release();
    }
}

void KivdtrWorkingFileMap::setDumpConfiguration(unsigned int, bool loopback) { suppressDumpRecords_ = loopback; }

bool KivdtrWorkingFileMap::put(unsigned int sequence, KivdtFile* file, KivdtFile** previous) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // This check is what makes the static_cast to KivdtrFile in remove and in the destructor
    // valid. It needs nothing from the map, so it runs before the lock is taken.
    if (dynamic_cast<KivdtrFile*>(file) == nullptr) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The working map holds receiving entries only.");
    }
    const ::luzo::_rt::LuzoBriefLock lock(_getMutex());
    return _putInLock(sequence, file, previous);
}

// The map's hold on the entry passes to the caller, who has to release it. Example: an entry of
// 1000 bytes with 300 received has 700 remaining, so a count of 1000 drops to 300; the 300
// received are taken out through removeAmount.
KivdtFile* KivdtrWorkingFileMap::remove(unsigned int sequence) {
    const ::luzo::_rt::LuzoBriefLock lock(_getMutex());
    auto it = _entries().find(sequence);
    if (it == _entries().end()) {
        // Both maps hold the same entries, and nothing was freed to wake anybody for.
        return nullptr;
    }
    KivdtFile* file = it->second;
    _entries().erase(it);
    const unsigned long long pending = static_cast<KivdtrFile*>(file)->getAmountReceivedRemaining();
    // The count is unsigned, so a plain subtraction could wrap to a huge value and make the map
    // look full. With 200 counted and 700 pending the result is 0.
    currentBytes_ = currentBytes_ >= pending ? currentBytes_ - pending : 0;
    // Waiters are told even when pending is 0, because the map now holds one entry less.
    _notifyAll();
    return file;
}

void KivdtrWorkingFileMap::removeAmount(unsigned long long n) {
    const ::luzo::_rt::LuzoBriefLock lock(_getMutex());
    // Taking out more than is counted is logged and ends at 0, for the same reason as in remove:
    // 300 counted less 1000 gives 0.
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

void KivdtrWorkingFileMap::onPrePrivilegeSeparationReverting() {
    // Runs on the one thread left before the privileges change; no module touches the map then.
    for (const auto& [sequence, file] : ::_kiv::driver::transfer::KivdtHeldEntries<KivdtrFile>::inOrder(_entries())) {
        if (file != nullptr) {
            file->onPrePrivilegeSeparationReverting();
        }
    }
}

// Works on a snapshot in sequence order. Each entry gives at most one record, chosen by its state,
// and separately may turn a reason of 0 into REASON_UNEXPECTED_TERMINATION_.
uint16_t KivdtrWorkingFileMap::dumpFilesRemaining(uint16_t reason, KivdrTransferOutputListener* listener) {
    if (listener == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    ::_kiv::driver::transfer::KivdtHeldEntries<KivdtrFile> held;
    {
        // The snapshot holds every entry it lists, so one that is removed and released during the
        // report stays valid until held goes out of scope. The lock ends with this block, which
        // lets a listener call back into the map.
        const ::luzo::_rt::LuzoBriefLock lock(_getMutex());
        held.takeInOrder(_entries());
    }
    const auto& entries = held.entries();
    if (entries.empty()) {
        return reason;
    }
    const bool records = !suppressDumpRecords_;
    uint16_t result = reason;
    bool unexpected = false;
    uint64_t shown = 0;
    uint64_t omitted = 0;
    // Acts once per report and only if the run had no reason of its own: 0xA003 stays 0xA003, and
    // with a reason of 0 only the first unfinished entry is logged.
    auto noteUnexpected = [&](unsigned int sequence, uint8_t state) {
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
        // Read once, so the record written and the check at the end of the loop judge the same
        // state even if another thread moves the entry on.
        const uint8_t state = file->getState();
        // Entries in these four states get no record and count neither as shown nor as omitted,
        // but they do make the termination unexpected.
        if (state == KivdtrFile::STATE_WAITING_ || state == KivdtrFile::STATE_PRE_CONFIRMING_ ||
            state == KivdtrFile::STATE_PRE_CONFIRMED_ || state == KivdtrFile::STATE_CONFIRMING_) {
            noteUnexpected(sequence, state);
            continue;
        }
        const std::string path = file->getPath();
        const std::string normalized =
            ::luzo::io::LuzoFile::normalizeTrailingDirectorySeparator(file->getNormalizedPath(), false, false);
        const std::string& specifier = file->getSpecifier();
        const std::string& linkTarget = file->getLinkTargetNameRequested();
        const uint16_t fileReason = file->getReason();
        switch (state) {
            case KivdtrFile::STATE_FINISHED_: {
                // Leaves the switch only; the check after it still runs for this entry.
                if (!records) {
                    break;
                }
                const bool attributes = file->hasFileAttributes();
                // Stays zero when the entry has no attributes, so the listener then gets 0 as the
                // modification time, along with 0 for mode and owners and null for the item
                // changes.
                struct timespec modified = {};
                unsigned char itemChanges[KivdtrFile::ITEM_CHANGES_LENGTH_] = {};
                if (attributes) {
                    file->getMTime(&modified);
                    file->queryItemChanges(itemChanges);
                }
                const bool checksum = file->getDigestWriterLength() != 0;
                listener->onFileCompleted(
                    file->getSourceIndex(), sequence, "OK", fileReason, path, normalized, specifier, linkTarget,
                    file->isDirectoryEnter(), file->isDirectoryExit(), static_cast<int64_t>(file->getFileSize()),
                    static_cast<int64_t>(file->getResumePosition()), file->getWrittenPosition(),
                    file->isToPerformAsDirectory(), file->isToPerformAsLink(), file->isToPerformAsDevice(),
                    file->isToPerformAsSpecial(), attributes ? file->getMode() : 0, attributes ? file->getUID() : 0,
                    attributes ? file->getGID() : 0, static_cast<int64_t>(modified.tv_sec),
                    checksum ? file->getDigestWriterPtr() : nullptr, checksum ? file->getDigestWriterLength() : 0,
                    attributes ? itemChanges : nullptr);
                break;
            }
            // A rejection is a finished outcome: its reason decides between NG and OK, as 0x8001
            // gives NG, and it never makes the termination unexpected.
            case KivdtrFile::STATE_REJECTED_:
                if (records) {
                    listener->onFileRejected(file->getSourceIndex(), sequence,
                                             reason::isFailure(fileReason) ? "NG" : "OK", fileReason, path, normalized,
                                             specifier, linkTarget, file->isDirectoryEnter(), file->isDirectoryExit());
                }
                break;
            // Unlike a rejection, an error also counts as an unexpected termination when the run's
            // reason is 0.
            case KivdtrFile::STATE_ERROR_:
                if (records) {
                    listener->onFileError(file->getSourceIndex(), sequence, "NG", fileReason, path, normalized,
                                          specifier, linkTarget, file->isDirectoryEnter(), file->isDirectoryExit());
                }
                break;
            default:
                // Entries with an acknowledge sequence are written as ST without limit; only SW
                // entries use up MAXIMUM_SW_RECORDS_.
                if (file->getAcknowledgeSequence() != 0) {
                    if (records) {
                        listener->onFileWaiting(file->getSourceIndex(), sequence, "ST", path, normalized, specifier,
                                                file->isDirectoryEnter(), file->isDirectoryExit());
                    }
                } else if (shown < MAXIMUM_SW_RECORDS_) {
                    if (records) {
                        listener->onFileWaiting(file->getSourceIndex(), sequence, "SW", path, normalized, specifier,
                                                file->isDirectoryEnter(), file->isDirectoryExit());
                    }
                    // Counted even when records are suppressed, so the omitted number is the same
                    // either way: 1200 SW entries give 200.
                    shown++;
                } else {
                    omitted++;
                }
                break;
        }
        if (state != KivdtrFile::STATE_FINISHED_ && state != KivdtrFile::STATE_REJECTED_) {
            noteUnexpected(sequence, state);
        }
    }
    // Not subject to the suppression, so the listener learns this number even if it got no
    // records.
    if (omitted != 0) {
        listener->onFileOmitted(omitted);
    }
    return result;
}

}  // namespace _kiv::driver::transfer::responder
