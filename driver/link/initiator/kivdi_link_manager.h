#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "driver/kivd_operation_file.h"
#include "driver/kivd_sequence_generator.h"
#include "driver/link/initiator/kivdi_link_types.h"
#include "driver/link/kivd_link_manager.h"

namespace _kiv::driver::link::session {
class KivdLinkInitiatorSessionAdapter;
class KivdLinkSessionManager;
}  // namespace _kiv::driver::link::session

namespace _kiv::driver::link::initiator {

// The coordinator of the serving half: the file table, the entry notifications with their
// records and counts, the destination, the access checks and the end of the operation.
class KivdiLinkManager : public ::_kiv::driver::link::KivdLinkManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkManager";

    static constexpr uint8_t STATE_WAITING_ = 0;
    static constexpr uint8_t STATE_CONFIRMING_ = 1;
    static constexpr uint8_t STATE_ACCEPTED_ = 0x12;
    static constexpr uint8_t STATE_CREATING_ = 0x21;
    static constexpr uint8_t STATE_CREATED_ = 0x22;
    static constexpr uint8_t STATE_NOTIFYING_ = 0x31;
    static constexpr uint8_t STATE_COMPLETED_ = 0x7F;
    static constexpr uint8_t STATE_REJECTED_ = 0xFE;
    static constexpr uint8_t STATE_FAILED_ = 0xFF;
    static constexpr size_t FILE_TABLE_CAPACITY_ = 10000;

    KivdiLinkManager();
    ~KivdiLinkManager() override;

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

    void setSessionInitiator(session::KivdLinkInitiatorSessionAdapter* adapter);
    void setup(session::KivdLinkSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);
    void setFinderState(::_kiv::driver::KivdModuleState* state);
    void setRequesterState(::_kiv::driver::KivdModuleState* state);
    void setCreatorState(::_kiv::driver::KivdModuleState* state);
    // Null selects the default one.
    void setEventListener(KivdiLinkEventListener* listener);
    void setOutputListener(KivdiLinkOutputListener* listener);
    KivdiLinkOutputListenerImpl& getDefaultOutputListener() { return defaultOutputListener_; }

    const KivdiLinkProperties& getProperties() const { return properties_; }
    KivdiLinkDestination& getDestination() const;
    bool hasDestinationAsDirectory(::_kiv::_rt::KivFile* dereferenced);
    uint32_t nextSequence() { return sequences_.next(); }
    bool putFile(KivdiLinkFile* entry);
    // ERR "Expected file was not found (%u)." and KivdException (reason 0) for a missing entry.
    KivdiLinkFile* queryFile(uint32_t sequence);
    KivdiLinkFile* removeFile(uint32_t sequence);
    size_t getNumberOfFiles() { return files_.size(); }
    void onSourceAdded(KivdiLinkSource& source);
    // The referent the access checks look at (the caller deletes it).
    ::_kiv::_rt::KivFile* createTargetToAcquire(::_kiv::_rt::KivFile& target, ::_kiv::_rt::KivFile* link);

    bool isForce() const { return properties_.isForce(); }
    bool isInteractive() const { return properties_.isInteractive(); }
    bool isNoDereference() const { return properties_.isNoDereference(); }
    bool isSymbolic() const { return properties_.isSymbolic(); }
    bool isLogical() const { return properties_.isLogical(); }
    bool isPhysical() const { return properties_.isPhysical(); }
    bool getSymlinkTargetExpandRelativeToAbsolute() const {
        return properties_.getSymlinkTargetExpandRelativeToAbsolute();
    }
    bool isNoApplicationIO() const { return false; }
    uint32_t getNoApplicationIONumberOfFiles() const { return 0; }
    uint64_t getNoApplicationIOFileSize() const { return 0; }

    void notifyFileWaiting(KivdiLinkFile* entry);
    void notifyFileConfirming(KivdiLinkFile* entry);
    void notifyFileAccepted(KivdiLinkFile* entry);
    void notifyFileCreating(KivdiLinkFile* entry);
    void notifyFileCreated(KivdiLinkFile* entry);
    void notifyFileNotifying(KivdiLinkFile* entry);
    // The three endings take the entry out of the table and delete it.
    void notifyFileCompleted(KivdiLinkFile* entry);
    void notifyFileRejected(KivdiLinkFile* entry, uint16_t reason);
    void notifyFileError(KivdiLinkFile* entry, uint16_t reason);

    uint64_t getNumberOfFilesCompleted() const;
    uint64_t getNumberOfFilesRejected() const;
    uint64_t getNumberOfFilesError() const;

    session::KivdLinkInitiatorSessionAdapter* _checkAdapter() const;

protected:
    bool _abortRequestReset(unsigned short reason) override;
    void _onAbortCompleted() override;
    void _onAbortSet() override;

private:
    enum class Ending { COMPLETED, REJECTED, ERROR };
    void _end(KivdiLinkFile* entry, Ending ending, uint16_t reason);
    void _finishIfBothFins();
    void _step(KivdiLinkFile* entry, uint8_t state, void (KivdiLinkEventListener::*call)(KivdiLinkFileEvent&));

    KivdiLinkEventListenerImpl defaultEventListener_;
    KivdiLinkOutputListenerImpl defaultOutputListener_;
    class FileTable : public ::_kiv::driver::KivdOperationFileMap {
    public:
        ~FileTable() override;
    } files_;
    ::_kiv::driver::KivdOperationFileSequenceGenerator sequences_;
    KivdiLinkProperties properties_;
    std::atomic<KivdiLinkEventListener*> eventListener_;
    std::atomic<KivdiLinkOutputListener*> outputListener_;
    std::unique_ptr<KivdiLinkDestination> destination_;
    session::KivdLinkInitiatorSessionAdapter* adapter_ = nullptr;
    ::_kiv::driver::KivdModuleState* finderState_ = nullptr;
    ::_kiv::driver::KivdModuleState* requesterState_ = nullptr;
    ::_kiv::driver::KivdModuleState* creatorState_ = nullptr;
    mutable std::mutex counterMutex_;
    uint64_t completed_ = 0;
    uint64_t rejected_ = 0;
    uint64_t failed_ = 0;
};

}  // namespace _kiv::driver::link::initiator
