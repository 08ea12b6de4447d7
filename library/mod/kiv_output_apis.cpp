#include "library/mod/kiv_output_apis.h"

#include <memory>

#include "foundation/rt/exceptions.h"
#include "library/mod/kiv_mod_create.h"

namespace kiv::_mod {

KivdiTransferOutputListenerAPI* KivdiTransferOutputListenerAPI::createInstance(Listener* listener) {
    return kivModCreate<KivdiTransferOutputListenerAPI>(CLAZZ, __LINE__, listener);
}

void KivdiTransferOutputListenerAPI::onNumberOfSourcesDetermined(uint32_t numberOfSources) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->numberOfSourcesDetermined(numberOfSources);
}

void KivdiTransferOutputListenerAPI::onSourceDetermined(uint32_t sourceIndex, const std::string& host, uint16_t port,
                                                        const std::string& path) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->sourceDetermined(sourceIndex, host, port, path);
}

void KivdiTransferOutputListenerAPI::onDestinationDetermined(const std::string& host, uint16_t port,
                                                             const std::string& path) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->destinationDetermined(host, port, path);
}

void KivdiTransferOutputListenerAPI::onParametersDetermined(::_kiv::driver::transfer::initiator::KivdtiProperties&) {}

void KivdiTransferOutputListenerAPI::onFilesListed() {}

void KivdiTransferOutputListenerAPI::onFinished(bool, uint16_t) {}

void KivdiTransferOutputListenerAPI::onFileDeleting(uint32_t, uint32_t, const std::string&, const std::string&,
                                                    const std::string&, uint16_t) {}

void KivdiTransferOutputListenerAPI::onFileAccepted(uint32_t, uint32_t, const std::string&, const std::string&,
                                                    const std::string&, bool, bool, bool, bool, bool, bool, int64_t,
                                                    int64_t) {}

void KivdiTransferOutputListenerAPI::onFileReadFinished(uint32_t, uint32_t, const std::string&, const std::string&,
                                                        const std::string&, bool, bool) {}

void KivdiTransferOutputListenerAPI::onFileWriteStarted(uint32_t, uint32_t, const std::string&, const std::string&,
                                                        const std::string&, int64_t, int64_t, uint16_t, uint32_t,
                                                        uint32_t, int64_t) {}

void KivdiTransferOutputListenerAPI::onFileWritePerformed(uint32_t, uint32_t, const std::string&, const std::string&,
                                                          const std::string&, int64_t, int64_t, int64_t, int64_t) {}

void KivdiTransferOutputListenerAPI::onFileWriteFinished(uint32_t, uint32_t, const std::string&, const std::string&,
                                                         const std::string&, int64_t, int64_t, int64_t) {}

void KivdiTransferOutputListenerAPI::onFileCompleted(
    uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
    const std::string& normalizedPath, const std::string& specifier, const std::string& linkTarget, bool directoryEnter,
    bool directoryExit, int64_t size, int64_t resumePosition, int64_t writtenPosition, bool performAsDirectory,
    bool performAsLink, bool performAsDevice, bool performAsSpecial, uint16_t mode, uint32_t uid, uint32_t gid,
    int64_t modificationTime, const unsigned char* checksum, unsigned short checksumLength,
    unsigned char* itemChanges) {
    if (listener_ == nullptr || directoryEnter || directoryExit) {
        return;
    }
    listener_->fileCompleted(sourceIndex, sequence, result, reason, path, normalizedPath, specifier, linkTarget,
                             directoryEnter, directoryExit, size, resumePosition, writtenPosition, performAsDirectory,
                             performAsLink, performAsDevice, performAsSpecial, mode, uid, gid, modificationTime,
                             checksum, checksumLength, itemChanges);
}

void KivdiTransferOutputListenerAPI::onFileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                                                    uint16_t reason, const std::string& path,
                                                    const std::string& normalizedPath, const std::string& specifier,
                                                    const std::string& linkTarget, bool directoryEnter,
                                                    bool directoryExit) {
    if (listener_ == nullptr || directoryEnter || directoryExit) {
        return;
    }
    listener_->fileRejected(sourceIndex, sequence, result, reason, path, normalizedPath, specifier, linkTarget,
                            directoryEnter, directoryExit);
}

void KivdiTransferOutputListenerAPI::onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                                                 uint16_t reason, const std::string& path,
                                                 const std::string& normalizedPath, const std::string& specifier,
                                                 const std::string& linkTarget, bool directoryEnter,
                                                 bool directoryExit) {
    if (listener_ == nullptr || directoryEnter || directoryExit) {
        return;
    }
    listener_->fileError(sourceIndex, sequence, result, reason, path, normalizedPath, specifier, linkTarget,
                         directoryEnter, directoryExit);
}

void KivdiTransferOutputListenerAPI::onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                                                   const std::string& path, const std::string& normalizedPath,
                                                   const std::string& specifier, bool directoryEnter,
                                                   bool directoryExit) {
    if (listener_ == nullptr || directoryEnter || directoryExit) {
        return;
    }
    listener_->fileWaiting(sourceIndex, sequence, result, path, normalizedPath, specifier, directoryEnter,
                           directoryExit);
}

void KivdiTransferOutputListenerAPI::onFileTransfer(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                                                    const std::string& path, const std::string& normalizedPath,
                                                    const std::string& specifier, bool directoryEnter,
                                                    bool directoryExit) {
    if (listener_ == nullptr || directoryEnter || directoryExit) {
        return;
    }
    listener_->fileTransfer(sourceIndex, sequence, result, path, normalizedPath, specifier, directoryEnter,
                            directoryExit);
}

void KivdiTransferOutputListenerAPI::onFileOmitted(uint64_t numberOfFiles) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->fileOmitted(numberOfFiles);
}

void KivdiTransferOutputListenerAPI::onSyncFileCompleted(uint32_t sequence, const std::string& result, uint16_t reason,
                                                         const std::string& path, const std::string& normalizedPath,
                                                         const std::string& specifier, bool hasFixedSourceIndex,
                                                         uint32_t fixedSourceIndex) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->syncFileCompleted(sequence, result, reason, path, normalizedPath, specifier, hasFixedSourceIndex,
                                 fixedSourceIndex);
}

void KivdiTransferOutputListenerAPI::onSyncFileRejected(uint32_t sequence, const std::string& result, uint16_t reason,
                                                        const std::string& path, const std::string& normalizedPath,
                                                        const std::string& specifier, bool hasFixedSourceIndex,
                                                        uint32_t fixedSourceIndex) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->syncFileRejected(sequence, result, reason, path, normalizedPath, specifier, hasFixedSourceIndex,
                                fixedSourceIndex);
}

void KivdiTransferOutputListenerAPI::onSyncFileError(uint32_t sequence, const std::string& result, uint16_t reason,
                                                     const std::string& path, const std::string& normalizedPath,
                                                     const std::string& specifier, bool hasFixedSourceIndex,
                                                     uint32_t fixedSourceIndex) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->syncFileError(sequence, result, reason, path, normalizedPath, specifier, hasFixedSourceIndex,
                             fixedSourceIndex);
}

KivdrTransferOutputListenerAPI* KivdrTransferOutputListenerAPI::createInstance(Listener* listener) {
    return kivModCreate<KivdrTransferOutputListenerAPI>(CLAZZ, __LINE__, listener);
}

void KivdrTransferOutputListenerAPI::onNumberOfSourcesDetermined(uint32_t numberOfSources) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->numberOfSourcesDetermined(numberOfSources);
}

void KivdrTransferOutputListenerAPI::onSourceDetermined(uint32_t sourceIndex, const std::string& host, uint16_t port,
                                                        const std::string& path) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->sourceDetermined(sourceIndex, host, port, path);
}

void KivdrTransferOutputListenerAPI::onDestinationDetermined(const std::string& host, uint16_t port,
                                                             const std::string& path) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->destinationDetermined(host, port, path);
}

void KivdrTransferOutputListenerAPI::onParametersDetermined(::_kiv::driver::transfer::responder::KivdtrProperties&) {}

void KivdrTransferOutputListenerAPI::onFilesListed() {}

void KivdrTransferOutputListenerAPI::onFinished(bool, uint16_t) {}

void KivdrTransferOutputListenerAPI::onFileDeleting(uint32_t, uint32_t, const std::string&, const std::string&,
                                                    const std::string&, uint16_t) {}

void KivdrTransferOutputListenerAPI::onFileAccepted(uint32_t, uint32_t, const std::string&, const std::string&,
                                                    const std::string&, bool, bool, bool, bool, bool, bool, int64_t,
                                                    int64_t) {}

void KivdrTransferOutputListenerAPI::onFileWriteStarted(uint32_t, uint32_t, const std::string&, const std::string&,
                                                        const std::string&, int64_t, int64_t, uint16_t, uint32_t,
                                                        uint32_t, int64_t) {}

void KivdrTransferOutputListenerAPI::onFileWritePerformed(uint32_t, uint32_t, const std::string&, const std::string&,
                                                          const std::string&, int64_t, int64_t, int64_t, int64_t) {}

void KivdrTransferOutputListenerAPI::onFileWriteFinished(uint32_t, uint32_t, const std::string&, const std::string&,
                                                         const std::string&, bool, bool, int64_t, int64_t, int64_t) {}

void KivdrTransferOutputListenerAPI::onFileCompleted(
    uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
    const std::string& normalizedPath, const std::string& specifier, const std::string& linkTarget, bool directoryEnter,
    bool directoryExit, int64_t size, int64_t resumePosition, int64_t writtenPosition, bool performAsDirectory,
    bool performAsLink, bool performAsDevice, bool performAsSpecial, uint16_t mode, uint32_t uid, uint32_t gid,
    int64_t modificationTime, const unsigned char* checksum, unsigned short checksumLength,
    unsigned char* itemChanges) {
    if (listener_ == nullptr || directoryEnter || directoryExit) {
        return;
    }
    listener_->fileCompleted(sourceIndex, sequence, result, reason, path, normalizedPath, specifier, linkTarget,
                             directoryEnter, directoryExit, size, resumePosition, writtenPosition, performAsDirectory,
                             performAsLink, performAsDevice, performAsSpecial, mode, uid, gid, modificationTime,
                             checksum, checksumLength, itemChanges);
}

void KivdrTransferOutputListenerAPI::onFileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                                                    uint16_t reason, const std::string& path,
                                                    const std::string& normalizedPath, const std::string& specifier,
                                                    const std::string& linkTarget, bool directoryEnter,
                                                    bool directoryExit) {
    if (listener_ == nullptr || directoryEnter || directoryExit) {
        return;
    }
    listener_->fileRejected(sourceIndex, sequence, result, reason, path, normalizedPath, specifier, linkTarget,
                            directoryEnter, directoryExit);
}

void KivdrTransferOutputListenerAPI::onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                                                 uint16_t reason, const std::string& path,
                                                 const std::string& normalizedPath, const std::string& specifier,
                                                 const std::string& linkTarget, bool directoryEnter,
                                                 bool directoryExit) {
    if (listener_ == nullptr || directoryEnter || directoryExit) {
        return;
    }
    listener_->fileError(sourceIndex, sequence, result, reason, path, normalizedPath, specifier, linkTarget,
                         directoryEnter, directoryExit);
}

void KivdrTransferOutputListenerAPI::onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                                                   const std::string& path, const std::string& normalizedPath,
                                                   const std::string& specifier, bool directoryEnter,
                                                   bool directoryExit) {
    if (listener_ == nullptr || directoryEnter || directoryExit) {
        return;
    }
    listener_->fileWaiting(sourceIndex, sequence, result, path, normalizedPath, specifier, directoryEnter,
                           directoryExit);
}

void KivdrTransferOutputListenerAPI::onFileTransfer(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                                                    const std::string& path, const std::string& normalizedPath,
                                                    const std::string& specifier, bool directoryEnter,
                                                    bool directoryExit) {
    if (listener_ == nullptr || directoryEnter || directoryExit) {
        return;
    }
    listener_->fileTransfer(sourceIndex, sequence, result, path, normalizedPath, specifier, directoryEnter,
                            directoryExit);
}

void KivdrTransferOutputListenerAPI::onConflictedFileDeletedOnSync(uint32_t, uint32_t, const std::string&) {}

void KivdrTransferOutputListenerAPI::onFileOmitted(uint64_t numberOfFiles) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->fileOmitted(numberOfFiles);
}

void KivdrTransferOutputListenerAPI::onSyncFileCompleted(uint32_t sequence, const std::string& result, uint16_t reason,
                                                         const std::string& path, const std::string& normalizedPath,
                                                         const std::string& specifier, bool deleted) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->syncFileCompleted(sequence, result, reason, path, normalizedPath, specifier, deleted);
}

void KivdrTransferOutputListenerAPI::onSyncFileRejected(uint32_t sequence, const std::string& result, uint16_t reason,
                                                        const std::string& path, const std::string& normalizedPath,
                                                        const std::string& specifier) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->syncFileRejected(sequence, result, reason, path, normalizedPath, specifier);
}

void KivdrTransferOutputListenerAPI::onSyncFileError(uint32_t sequence, const std::string& result, uint16_t reason,
                                                     const std::string& path, const std::string& normalizedPath,
                                                     const std::string& specifier) {
    if (listener_ == nullptr) {
        return;
    }
    listener_->syncFileError(sequence, result, reason, path, normalizedPath, specifier);
}

KivdTransferOutputParserAPI* KivdTransferOutputParserAPI::createInstance(Parser* parser) {
    return kivModCreate<KivdTransferOutputParserAPI>(CLAZZ, __LINE__, parser);
}

KivdTransferOutputParserAPI::Parser* KivdTransferOutputParserAPI::_parser(int32_t line) const {
    if (parser_ == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line);
    }
    return parser_;
}

void KivdTransferOutputParserAPI::reset() {
    _parser(__LINE__)->reset();
}

::_kiv::driver::transfer::KivdtOutputHeader* KivdTransferOutputParserAPI::createNextHeader() {
    std::unique_ptr<::kiv::output::parser::KivTransferOutputHeader> header(_parser(__LINE__)->createNextHeader());
    if (!header) {
        return nullptr;
    }
    return ::_kiv::driver::transfer::KivdtOutputHeader::createInstance(header->getType(), header->getIndex(),
                                                                       header->getValue());
}

::_kiv::driver::transfer::KivdtOutputRecord* KivdTransferOutputParserAPI::createNextRecord() {
    std::unique_ptr<::kiv::output::parser::KivTransferOutputRecord> record(_parser(__LINE__)->createNextRecord());
    if (!record) {
        return nullptr;
    }
    return ::_kiv::driver::transfer::KivdtOutputRecord::createInstance(
        record->getResult(), record->getReason(), record->getOperationType(), record->getSequence(),
        record->getSourceIndex(), record->getPath());
}

}  // namespace kiv::_mod
