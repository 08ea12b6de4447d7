#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "driver/kivd_operation_file.h"
#include "driver/kivd_sequence_generator.h"
#include "driver/rename/initiator/kivdi_rename_types.h"
#include "driver/rename/kivd_rename_manager.h"

namespace _kiv::driver::rename::session {
class KivdRenameInitiatorSessionAdapter;
class KivdRenameSessionManager;
}  // namespace _kiv::driver::rename::session

namespace _kiv::driver::rename::initiator {

// The coordinator of the serving half: the file table, the entry notifications with their
// records and counts, the destination and the end of the operation.
class KivdiRenameManager : public ::_kiv::driver::rename::KivdRenameManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameManager";

    static constexpr uint8_t STATE_WAITING_ = 0;
    static constexpr uint8_t STATE_CONFIRMING_ = 1;
    static constexpr uint8_t STATE_ACCEPTED_ = 0x12;
    static constexpr uint8_t STATE_RENAMING_ = 0x21;
    static constexpr uint8_t STATE_RENAMED_ = 0x22;
    static constexpr uint8_t STATE_NOTIFYING_ = 0x31;
    static constexpr uint8_t STATE_COMPLETED_ = 0x7F;
    static constexpr uint8_t STATE_REJECTED_ = 0xFE;
    static constexpr uint8_t STATE_FAILED_ = 0xFF;
    static constexpr size_t FILE_TABLE_CAPACITY_ = 10000;

    KivdiRenameManager();
    ~KivdiRenameManager() override;

    void notifyUnloaded() override { KivdManager::notifyUnloaded(); }
    void notifyFinReceived() override;
    void notifyFinSent() override;
    void notifyBegin() override;
    void notifyCompleted() override;
    void notifyFailure(unsigned short reason) override;
    void onModuleFinished(unsigned char module, unsigned char status, ::_kiv::driver::KivdModuleState& state) override;
    uint64_t getInitialHeaderBlockSize() const override { return properties_.getInitialHeaderBlockSize(); }
    uint64_t getMaximumHeaderBlockSize() const override { return properties_.getMaximumHeaderBlockSize(); }
    bool isAvailableForInteraction() const override { return properties_.isAvailableForInteraction(); }
    bool isUsingSessionSecurity() const override { return properties_.isUsingSessionSecurity(); }
    bool isUsingPrivilegeSeparation() const override { return properties_.isUsingPrivilegeSeparation(); }

    void setSessionInitiator(session::KivdRenameInitiatorSessionAdapter* adapter);
    void setup(session::KivdRenameSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);
    void setFinderState(::_kiv::driver::KivdModuleState* state);
    void setRequesterState(::_kiv::driver::KivdModuleState* state);
    void setRenameInvokerState(::_kiv::driver::KivdModuleState* state);
    // Null selects the default one.
    void setEventListener(KivdiRenameEventListener* listener);
    void setOutputListener(KivdiRenameOutputListener* listener);
    KivdiRenameOutputListenerImpl& getDefaultOutputListener() { return defaultOutputListener_; }

    const KivdiRenameProperties& getProperties() const { return properties_; }
    KivdiRenameDestination& getDestination() const;
    bool hasDestinationAsDirectory();
    uint32_t nextSequence() { return sequences_.next(); }
    bool putFile(KivdiRenameFile* entry);
    // ERR "Expected file was not found (%u)." and KivdException (reason 0) for a missing entry.
    KivdiRenameFile* queryFile(uint32_t sequence);
    KivdiRenameFile* removeFile(uint32_t sequence);
    size_t getNumberOfFiles() { return files_.size(); }
    void onSourceAdded(KivdiRenameSource& source);

    bool isForce() const { return properties_.isForce(); }
    bool isInteractive() const { return properties_.isInteractive(); }
    bool isNoOverwrite() const { return properties_.isNoOverwrite(); }
    uint32_t getMaximumNumberOfFileRequestsOnce() const {
        return static_cast<uint32_t>(properties_.getMaximumNumberOfFilesOnce());
    }

    void notifyFileWaiting(KivdiRenameFile* entry);
    void notifyFileConfirming(KivdiRenameFile* entry);
    void notifyFileAccepted(KivdiRenameFile* entry);
    void notifyFileRenaming(KivdiRenameFile* entry);
    void notifyFileRenamed(KivdiRenameFile* entry);
    void notifyFileNotifying(KivdiRenameFile* entry);
    // The three endings take the entry out of the table and delete it.
    void notifyFileCompleted(KivdiRenameFile* entry);
    void notifyFileRejected(KivdiRenameFile* entry, uint16_t reason);
    void notifyFileError(KivdiRenameFile* entry, uint16_t reason);

    uint64_t getNumberOfFilesCompleted() const;
    uint64_t getNumberOfFilesRejected() const;
    uint64_t getNumberOfFilesError() const;

    session::KivdRenameInitiatorSessionAdapter* _checkAdapter() const;

protected:
    bool _abortRequestReset(unsigned short reason) override;
    void _onAbortCompleted() override;
    void _onAbortSet() override;

private:
    enum class Ending { COMPLETED, REJECTED, ERROR };
    void _end(KivdiRenameFile* entry, Ending ending, uint16_t reason);
    void _finishIfBothFins();
    void _step(KivdiRenameFile* entry, uint8_t state, void (KivdiRenameEventListener::*call)(KivdiRenameFileEvent&));

    KivdiRenameEventListenerImpl defaultEventListener_;
    KivdiRenameOutputListenerImpl defaultOutputListener_;
    class FileTable : public ::_kiv::driver::KivdOperationFileMap {
    public:
        ~FileTable() override;
    } files_;
    ::_kiv::driver::KivdOperationFileSequenceGenerator sequences_;
    KivdiRenameProperties properties_;
    std::atomic<KivdiRenameEventListener*> eventListener_;
    std::atomic<KivdiRenameOutputListener*> outputListener_;
    std::unique_ptr<KivdiRenameDestination> destination_;
    session::KivdRenameInitiatorSessionAdapter* adapter_ = nullptr;
    ::_kiv::driver::KivdModuleState* finderState_ = nullptr;
    ::_kiv::driver::KivdModuleState* requesterState_ = nullptr;
    ::_kiv::driver::KivdModuleState* invokerState_ = nullptr;
    mutable std::mutex counterMutex_;
    uint64_t completed_ = 0;
    uint64_t rejected_ = 0;
    uint64_t failed_ = 0;
};

}  // namespace _kiv::driver::rename::initiator
