#pragma once

#include "library/output/kiv_output_listeners.h"
#include "library/output/kiv_transfer_output_parser.h"
#include "transfer/initiator/kivdi_transfer_output_listener.h"
#include "transfer/kivdt_output.h"
#include "transfer/responder/kivdr_transfer_output_listener.h"

namespace kiv::_mod {

// The sending side's output listener on top of a caller's public one (not owned, may be null).
// The transfer and sync-file records reach it with the engine's arguments unchanged; deletion
// records ("DE", "DX") and the engine's other reports do not. Exceptions of the public listener
// go to the engine's caller.
class KivdiTransferOutputListenerAPI : public ::_kiv::driver::transfer::initiator::KivdiTransferOutputListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdiTransferOutputListenerAPI";
    using Listener = ::kiv::output::KivTransferInitiatorOutputListener;

    static KivdiTransferOutputListenerAPI* createInstance(Listener* listener);
    explicit KivdiTransferOutputListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivdiTransferOutputListenerAPI() override = default;

    void onNumberOfSourcesDetermined(uint32_t numberOfSources) override;
    void onSourceDetermined(uint32_t sourceIndex, const std::string& host, uint16_t port,
                            const std::string& path) override;
    void onDestinationDetermined(const std::string& host, uint16_t port, const std::string& path) override;
    void onParametersDetermined(::_kiv::driver::transfer::initiator::KivdtiProperties& properties) override;
    void onFilesListed() override;
    void onFinished(bool succeeded, uint16_t reason) override;
    void onFileDeleting(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                        const std::string& normalizedPath, const std::string& specifier, uint16_t reason) override;
    void onFileAccepted(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                        const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                        bool directoryExit, bool performAsDirectory, bool performAsLink, bool performAsDevice,
                        bool performAsSpecial, int64_t size, int64_t resumePosition) override;
    void onFileReadFinished(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                            const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                            bool directoryExit) override;
    void onFileWriteStarted(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                            const std::string& normalizedPath, const std::string& specifier, int64_t size,
                            int64_t resumePosition, uint16_t mode, uint32_t uid, uint32_t gid,
                            int64_t modificationTime) override;
    void onFileWritePerformed(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                              const std::string& normalizedPath, const std::string& specifier, int64_t size,
                              int64_t resumePosition, int64_t written, int64_t writtenPosition) override;
    void onFileWriteFinished(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                             const std::string& normalizedPath, const std::string& specifier, int64_t size,
                             int64_t resumePosition, int64_t writtenPosition) override;
    void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                         const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                         const std::string& linkTarget, bool directoryEnter, bool directoryExit, int64_t size,
                         int64_t resumePosition, int64_t writtenPosition, bool performAsDirectory, bool performAsLink,
                         bool performAsDevice, bool performAsSpecial, uint16_t mode, uint32_t uid, uint32_t gid,
                         int64_t modificationTime, const unsigned char* checksum, unsigned short checksumLength,
                         unsigned char* itemChanges) override;
    void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                        const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                        const std::string& linkTarget, bool directoryEnter, bool directoryExit) override;
    void onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                     const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                     const std::string& linkTarget, bool directoryEnter, bool directoryExit) override;
    void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const std::string& result, const std::string& path,
                       const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                       bool directoryExit) override;
    void onFileTransfer(uint32_t sourceIndex, uint32_t sequence, const std::string& result, const std::string& path,
                        const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                        bool directoryExit) override;
    void onFileOmitted(uint64_t numberOfFiles) override;
    void onSyncFileCompleted(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                             const std::string& normalizedPath, const std::string& specifier, bool hasFixedSourceIndex,
                             uint32_t fixedSourceIndex) override;
    void onSyncFileRejected(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                            const std::string& normalizedPath, const std::string& specifier, bool hasFixedSourceIndex,
                            uint32_t fixedSourceIndex) override;
    void onSyncFileError(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                         const std::string& normalizedPath, const std::string& specifier, bool hasFixedSourceIndex,
                         uint32_t fixedSourceIndex) override;

private:
    Listener* listener_;
};

// The receiving side's, by the same rules.
class KivdrTransferOutputListenerAPI : public ::_kiv::driver::transfer::responder::KivdrTransferOutputListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrTransferOutputListenerAPI";
    using Listener = ::kiv::output::KivTransferResponderOutputListener;

    static KivdrTransferOutputListenerAPI* createInstance(Listener* listener);
    explicit KivdrTransferOutputListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivdrTransferOutputListenerAPI() override = default;

    void onNumberOfSourcesDetermined(uint32_t numberOfSources) override;
    void onSourceDetermined(uint32_t sourceIndex, const std::string& host, uint16_t port,
                            const std::string& path) override;
    void onDestinationDetermined(const std::string& host, uint16_t port, const std::string& path) override;
    void onParametersDetermined(::_kiv::driver::transfer::responder::KivdtrProperties& properties) override;
    void onFilesListed() override;
    void onFinished(bool succeeded, uint16_t reason) override;
    void onFileDeleting(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                        const std::string& normalizedPath, const std::string& specifier, uint16_t reason) override;
    void onFileAccepted(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                        const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                        bool directoryExit, bool performAsDirectory, bool performAsLink, bool performAsDevice,
                        bool performAsSpecial, int64_t size, int64_t resumePosition) override;
    void onFileWriteStarted(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                            const std::string& normalizedPath, const std::string& specifier, int64_t size,
                            int64_t resumePosition, uint16_t mode, uint32_t uid, uint32_t gid,
                            int64_t modificationTime) override;
    void onFileWritePerformed(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                              const std::string& normalizedPath, const std::string& specifier, int64_t size,
                              int64_t resumePosition, int64_t written, int64_t writtenPosition) override;
    void onFileWriteFinished(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                             const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                             bool directoryExit, int64_t size, int64_t resumePosition,
                             int64_t writtenPosition) override;
    void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                         const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                         const std::string& linkTarget, bool directoryEnter, bool directoryExit, int64_t size,
                         int64_t resumePosition, int64_t writtenPosition, bool performAsDirectory, bool performAsLink,
                         bool performAsDevice, bool performAsSpecial, uint16_t mode, uint32_t uid, uint32_t gid,
                         int64_t modificationTime, const unsigned char* checksum, unsigned short checksumLength,
                         unsigned char* itemChanges) override;
    void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                        const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                        const std::string& linkTarget, bool directoryEnter, bool directoryExit) override;
    void onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                     const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                     const std::string& linkTarget, bool directoryEnter, bool directoryExit) override;
    void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const std::string& result, const std::string& path,
                       const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                       bool directoryExit) override;
    void onFileTransfer(uint32_t sourceIndex, uint32_t sequence, const std::string& result, const std::string& path,
                        const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                        bool directoryExit) override;
    void onConflictedFileDeletedOnSync(uint32_t sourceIndex, uint32_t sequence, const std::string& path) override;
    void onFileOmitted(uint64_t numberOfFiles) override;
    void onSyncFileCompleted(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                             const std::string& normalizedPath, const std::string& specifier, bool deleted) override;
    void onSyncFileRejected(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                            const std::string& normalizedPath, const std::string& specifier) override;
    void onSyncFileError(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                         const std::string& normalizedPath, const std::string& specifier) override;

private:
    Listener* listener_;
};

// A program's parser of a previous run, presented to the engine as its output parser. Every
// header and record the program's parser hands over is turned into the engine's and deleted.
class KivdTransferOutputParserAPI : public ::_kiv::driver::transfer::KivdTransferOutputParser {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdTransferOutputParserAPI";
    using Parser = ::kiv::output::parser::KivTransferOutputParser;

    static KivdTransferOutputParserAPI* createInstance(Parser* parser);
    explicit KivdTransferOutputParserAPI(Parser* parser) noexcept : parser_(parser) {}
    ~KivdTransferOutputParserAPI() override = default;

    // Each raises LuzoIllegalStateException without a parser; the parser's own exceptions pass.
    void reset() override;
    ::_kiv::driver::transfer::KivdtOutputHeader* createNextHeader() override;
    ::_kiv::driver::transfer::KivdtOutputRecord* createNextRecord() override;

private:
    Parser* _parser(int32_t line) const;

    Parser* parser_;
};

}  // namespace kiv::_mod
