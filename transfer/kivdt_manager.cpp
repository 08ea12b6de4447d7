/*
 * Holds the decisions a file transfer shares: which digests protect the data, how large queues and
 * aligned buffers are, and whether a file is overwritten or transferred at all. A digest method
 * name selects a table row, which sets up the hash manager that the create functions draw on, so
 * _setupHashManager has to come before them. The confirmation functions turn their arguments into
 * an event, pass it to the handler in place and take a missing answer as no. An answer given for
 * all is remembered and ends the overwrite questions of this manager.
 */
#include "transfer/kivdt_manager.h"

#include <algorithm>
#include <memory>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "security/kivs_hash_manager.h"
#include "transfer/kivdt_file_reader.h"
#include "transfer/kivdt_properties.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;
using ::_kiv::security::KivsHashManager;
using ::_kiv::util::KivuHashWrapper;

namespace {

// Digest method: the data-integrity algorithm (empty for none) and the file digest's, which also
// detects data errors.
struct DigestAlgorithms {
    const char* method;
    const char* dataIntegrity;
    const char* fileDigest;
};

// Where a row has a data-integrity name it equals the row's file digest name, so findAlgorithm
// finds the row of either by the last column alone. The rows without one are the MM and XXH
// methods.
const DigestAlgorithms DIGEST_ALGORITHMS[] = {
    {"MD5", "MD5", "MD5"},           {"SHA160", "SHA-1", "SHA-1"},       {"SHA224", "SHA-224", "SHA-224"},
    {"SHA256", "SHA-256", "SHA-256"}, {"SHA384", "SHA-384", "SHA-384"}, {"SHA512", "SHA-512", "SHA-512"},
    {"MM32", "", "MM-32"},           {"MM128", "", "MM-128"},           {"XXH3", "", "XXH-3"},
    {"XXH128", "", "XXH-128"},       {"XXH64", "", "XXH-64"},           {"XXH32", "", "XXH-32"}};

// Compares the whole name with regard to case; null means the method is not in the table.
const DigestAlgorithms* findMethod(const std::string& method) {
    for (const DigestAlgorithms& entry : DIGEST_ALGORITHMS) {
        if (method == entry.method) {
            return &entry;
        }
    }
    return nullptr;
}

// The way back from a hash's own algorithm name to its row: "SHA-1" leads to the row whose method
// is "SHA160".
const DigestAlgorithms* findAlgorithm(const std::string& algorithm) {
    for (const DigestAlgorithms& entry : DIGEST_ALGORITHMS) {
        if (algorithm == entry.fileDigest) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// One instance shared by all managers. They only point to it and must not delete it.
interaction::KivdtOverwriteConfirmationEventDefaultHandler KivdtManager::OVERWRITE_CONFIRM_DEFAULT_HANDLER_;

KivdtManager::KivdtManager() : overwriteHandler_(&OVERWRITE_CONFIRM_DEFAULT_HANDLER_) {}

KivdtManager::~KivdtManager() = default;

// Null brings the default handler back, so overwriting always has someone to ask. The handler is
// kept as a plain pointer and must stay alive for as long as this manager may ask it.
void KivdtManager::setOverwriteConfirmationEventHandler(OverwriteHandler* handler) {
    overwriteHandler_ = handler != nullptr ? handler : &OVERWRITE_CONFIRM_DEFAULT_HANDLER_;
}

// Null is stored as it is, as there is no default filter; _requestConfirmFF then throws, so it may
// be called only while a handler is set.
void KivdtManager::setFileFilterEventHandler(FileFilterHandler* handler) { fileFilterHandler_ = handler; }

void KivdtManager::_setupHashManager(const std::string& digestMethod) {
    const DigestAlgorithms* entry = findMethod(digestMethod);
    if (entry == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_hash_manager skipped [unknown_alg].");
        // An unknown method also drops the manager of an earlier call. No exception is raised
        // here; it comes later, as a LuzoIllegalStateException, when _createHash is reached.
        hashManager_.reset();
        return;
    }
    hashManager_.reset(KivsHashManager::createInstance(entry->dataIntegrity, entry->fileDigest));
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_hash_manager done (data_integrity=%s, file_digest=%s, data_error_detection=%s)",
                  hashManager_->getAlgorithm(KivsHashManager::DATA_INTEGRITY).c_str(),
                  hashManager_->getAlgorithm(KivsHashManager::FILE_DIGEST).c_str(),
                  hashManager_->getAlgorithm(KivsHashManager::DATA_ERROR_DETECTION).c_str());
}

KivuHashWrapper* KivdtManager::createFileIntegrity(uint8_t* methodOut) {
    // With payload verification off this returns null before _createHash, so a missing hash
    // manager does not matter then.
    return isVerifyPayload() ? _createHash(KivsHashManager::FILE_DIGEST, methodOut) : nullptr;
}

KivuHashWrapper* KivdtManager::createDataChunkIntegrity(uint8_t* methodOut) {
    // Chunks get their own hash only when session security is not in use; otherwise the result is
    // null and methodOut is not written.
    return isVerifyPayload() && !isUsingSessionSecurity() ? _createHash(KivsHashManager::DATA_ERROR_DETECTION, methodOut)
                                                          : nullptr;
}

KivuHashWrapper* KivdtManager::createDiffStrictDigest(uint8_t* methodOut) {
    // Does not look at isVerifyPayload, so a hash manager is needed here even when verification is
    // off.
    return _createHash(KivsHashManager::FILE_DIGEST, methodOut);
}

// Creates the hash for one purpose and, if methodOut is given, writes the method's transport code
// there. The caller owns the hash returned. Null means the manager has none for this purpose, and
// methodOut is then left unwritten.
KivuHashWrapper* KivdtManager::_createHash(int purpose, uint8_t* methodOut) {
    if (hashManager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Held in a unique_ptr so that the exceptions below do not leak the hash; release hands it
    // over only at the end.
    std::unique_ptr<KivuHashWrapper> hash(hashManager_->createHash(static_cast<KivsHashManager::PURPOSE>(purpose)));
    if (hash == nullptr) {
        return nullptr;
    }
    const DigestAlgorithms* entry = findAlgorithm(hash->getAlgorithm());
    if (entry == nullptr) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (methodOut != nullptr) {
        try {
            *methodOut = ::_kiv::driver::_session::KivdSessionNegotiationIntercepter::toMessageDigestAlgorithmOnTransport(
                entry->method);
        } catch (const lr::LuzoException& e) {
            // Passes the failure on as a KivdException with the original exception as its cause.
            throw ::_kiv::driver::KivdException(CLAZZ, __LINE__, &e, 0);
        }
    }
    return hash.release();
}

void KivdtManager::_setupFileIOExtension(KivdtProperties& properties) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_fio_ext ...");
    if (!properties.getFileIOExtensionDirect()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_fio_ext skipped [no_direct].");
        return;
    }
    // Direct I/O is asked for but no alignment is taken, so aligned file I/O never runs.
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_fio_ext done (align_unit %ld).", static_cast<long>(fileIOAlignmentSize_));
}

KivdtManager::SendingQueueCapacities KivdtManager::sendingQueueCapacities(uint64_t bufferCapacity) {
    const uint64_t budget = chunkQueueCapacity(bufferCapacity);
    // Each of the two queues gets a quarter of the budget, but at least 1, since the integer
    // division gives 0 for small budgets: 10 becomes 2 and 2, 3 becomes 1 and 1.
    const uint64_t each = std::max<uint64_t>(budget / 4, 1);
    return {each, each};
}

uint64_t KivdtManager::receivingQueueCapacity(uint64_t bufferCapacity, bool loopback) {
    const uint64_t budget = chunkQueueCapacity(bufferCapacity);
    // On loopback the receiving queue takes a quarter as well, so with a budget of 4 or more the
    // three queues together stay within three quarters of it. Otherwise it gets the whole budget;
    // a budget of 10 gives 2 or 10.
    return loopback ? std::max<uint64_t>(budget / 4, 1) : std::max<uint64_t>(budget, 1);
}

// Rounds size up to a multiple of the alignment and remembers the result. An alignment of zero or
// less throws, which also keeps the division below from dividing by zero.
uint64_t KivdtManager::calculateAlignedSize(uint64_t size) {
    if (fileIOAlignmentSize_ <= 0) {
        _LUZOLogTrace(CLAZZ, 0, __LINE__, "calc_fio_aligned_size aborted [illegal_arg_exception].");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const auto alignment = static_cast<uint64_t>(fileIOAlignmentSize_);
    const uint64_t current = currentAlignedSize_;
    // The remembered value fits if it is at least size and less than one alignment above it. With
    // 4096, size 5000 gives 8192; 6000 reuses it, as 2192 is less than 4096; 4096 does not, as the
    // gap is a full 4096, and is worked out anew.
    if (current != 0 && current >= size && current - size < alignment) {
        return current;
    }
    currentAlignedSize_ = (size + alignment - 1) / alignment * alignment;
    return currentAlignedSize_;
}

void KivdtManager::_setupMaxBufferSizeLimit(KivdtFileReader* reader, bool integrityCheck) {
    if (reader == nullptr) {
        return;
    }
    bool bonding = false;
    int factor = 1;
    bool encryption = false;
    bool compression = false;
    unsigned limit = 0;
    // Fills the variables above by reference; integrityCheck is not among them and comes from the
    // caller.
    _queryMaxBufferSizeLimitParameters(bonding, factor, encryption, compression, limit);
    reader->setupMaxBufferSizeLimit(bonding, encryption, compression, integrityCheck);
}

bool KivdtManager::_requestConfirmUI(bool initiator, const std::string& path, const std::string& sourcePath,
                                     long long sourceSize, const struct tm* sourceTime,
                                     const std::string& destinationPath, long long destinationSize,
                                     const struct tm* destinationTime) {
    if (overwriteHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // An earlier answer for all settles the matter before any event is built, so the handler is
    // not asked again and the times are not looked at.
    if (yesToAll_) {
        return true;
    }
    if (noToAll_) {
        return false;
    }
    interaction::KivdtOverwriteConfirmationEvent event;
    event.setInitiator(initiator);
    event.setPath(path);
    event.setSourcePath(sourcePath);
    event.setSourceSize(sourceSize);
    // A null time throws LuzoNullPointerException here, as does a null destination time below, so
    // both files' times must be known when a question is asked.
    event.setSourceDateAndTimeModified(sourceTime);
    event.setDestinationPath(destinationPath);
    event.setDestinationSize(destinationSize);
    event.setDestinationDateAndTimeModified(destinationTime);
    std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> response(
        overwriteHandler_->createPerform(event));
    auto* answer = dynamic_cast<interaction::KivdtOverwriteConfirmationEventResponse*>(response.get());
    // Covers both a null response and one of another class; refusing keeps the existing file.
    if (answer == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The response of confirmation about overwriting a file (%s) was not found.",
                     path.c_str());
        return false;
    }
    const bool value = answer->getValue();
    if (answer->getToAll()) {
        // Set as opposites, so the two flags are not both true: no to all gives yesToAll_ false
        // and noToAll_ true.
        yesToAll_ = value;
        noToAll_ = !value;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "req_confirm_ui to_all_set (yes=%d, no=%d).", yesToAll_ ? 1 : 0,
                      noToAll_ ? 1 : 0);
    }
    return value;
}

bool KivdtManager::_requestConfirmFF(bool initiator, bool sourceExists, bool sourceIsFile, bool sourceIsDirectory,
                                     bool sourceIsLink, unsigned int sourceIndex, const std::string& sourcePath,
                                     long long sourceSize, const struct tm* sourceTime, bool destinationExists,
                                     bool destinationIsFile, bool destinationIsDirectory, bool destinationIsLink,
                                     const std::string& destinationPath, long long destinationSize,
                                     const struct tm* destinationTime) {
    if (fileFilterHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    interaction::KivdTransferFileFilterEvent event;
    event.setInitiator(initiator);
    // Throws LuzoIllegalArgumentException if the source has two kinds, or exists without one.
    event.setSourceInfo(sourceIsFile, sourceIsDirectory, sourceIsLink, sourceExists);
    event.setSourceIndex(sourceIndex);
    event.setSourcePath(sourcePath);
    event.setSourceSize(sourceSize);
    event.setSourceDateAndTimeModified(sourceTime);
    event.setDestinationInfo(destinationIsFile, destinationIsDirectory, destinationIsLink, destinationExists);
    event.setDestinationPath(destinationPath);
    // A destination that does not exist has no size or time to give. Skipping the setters leaves
    // zeros in the event and lets destinationTime be null, which the time setter would refuse.
    if (destinationExists) {
        event.setDestinationSize(destinationSize);
        event.setDestinationDateAndTimeModified(destinationTime);
    }
    std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> response(
        fileFilterHandler_->createPerform(event));
    auto* answer = dynamic_cast<interaction::KivdTransferFileFilterEventResponse*>(response.get());
    if (answer == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "The response of confirmation about overwriting a file (src=%s, dst=%s) was not found.",
                     sourcePath.c_str(), destinationPath.c_str());
        return false;
    }
    // Nothing is remembered here, so the handler is asked for every file, and true means transfer
    // it.
    return answer->getValue();
}

}  // namespace _kiv::driver::transfer
