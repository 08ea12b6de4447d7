#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "driver/kivd_operation_client_files.h"
#include "driver/kivd_operation_file.h"
#include "driver/kivd_operation_responder_manager.h"
#include "driver/link/interaction/kivdr_link_confirmation.h"
#include "driver/link/kivd_link_manager.h"
#include "driver/link/responder/kivdr_link_types.h"

namespace _kiv::driver::link::session {
class KivdLinkResponderSessionAdapter;
class KivdLinkSessionManager;
}  // namespace _kiv::driver::link::session

namespace _kiv::driver::link::responder {

// The coordinator of the client half: the file table, the entry transitions with their records
// and counts, the end of the operation and the confirmation question.
class KivdrLinkManager
    : public ::_kiv::driver::KivdOperationResponderManager<::_kiv::driver::link::KivdLinkManager> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkManager";

    using Files = ::_kiv::driver::KivdOperationClientFiles<KivdrLinkFile, KivdrLinkFileEvent, KivdrLinkEventListener,
                                                           KivdrLinkOutputListener, &KivdrLinkFile::isCreated>;
    static constexpr uint8_t STATE_CONFIRMING_ = Files::STATE_CONFIRMING_;
    static constexpr uint8_t STATE_ACCEPTED_ = Files::STATE_ACCEPTED_;
    static constexpr uint8_t STATE_NOTIFYING_ = Files::STATE_NOTIFYING_;
    static constexpr uint8_t STATE_COMPLETED_ = Files::STATE_COMPLETED_;
    static constexpr uint8_t STATE_REJECTED_ = Files::STATE_REJECTED_;
    static constexpr uint8_t STATE_ERROR_ = Files::STATE_ERROR_;

    KivdrLinkManager();
    ~KivdrLinkManager() override;

    void notifyUnloaded() override { KivdManager::notifyUnloaded(); }
    void notifyBegin() override;
    uint64_t getInitialHeaderBlockSize() const override { return properties_.getInitialHeaderBlockSize(); }
    uint64_t getMaximumHeaderBlockSize() const override { return properties_.getMaximumHeaderBlockSize(); }
    bool isAvailableForInteraction() const override { return properties_.isAvailableForInteraction(); }
    bool isUsingSessionSecurity() const override { return properties_.isUsingSessionSecurity(); }
    bool isUsingPrivilegeSeparation() const override { return properties_.isUsingPrivilegeSeparation(); }
    virtual bool isForce() const { return properties_.isForce(); }
    virtual bool isInteractive() const { return properties_.isInteractive(); }
    virtual bool isNoDereference() const { return properties_.isNoDereference(); }
    // True means replace.
    virtual bool requestConfirmUI(const std::string& path, bool linkAsDirectory, bool destinationAsDirectory,
                                  bool linkToExists);

    void setup(session::KivdLinkSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);
    void setSessionResponder(session::KivdLinkResponderSessionAdapter* adapter);
    // Null restores the default one.
    void setEventListener(KivdrLinkEventListener* listener);
    void setOutputListener(KivdrLinkOutputListener* listener);
    void setConfirmationEventHandler(::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler* handler);

    // The entry of that sequence, or a new one; null when the table refuses a new entry.
    KivdrLinkFile* ensureFile(uint32_t sequence, uint32_t sourceIndex, const std::string& path, bool linkAsDirectory,
                              bool destinationAsDirectory, bool* created = nullptr) {
        return files_.ensure(sequence, sourceIndex, path, linkAsDirectory, destinationAsDirectory, created);
    }
    KivdrLinkFile* queryFile(uint32_t sequence) { return files_.query(sequence); }
    KivdrLinkFile* removeFile(uint32_t sequence) { return files_.remove(sequence); }
    size_t getNumberOfFiles() { return files_.size(); }

    void notifyFileWaiting(KivdrLinkFile* entry) { files_.notifyWaiting(entry); }
    void notifyFileConfirming(KivdrLinkFile* entry) { files_.notifyConfirming(entry); }
    void notifyFileAccepted(KivdrLinkFile* entry) { files_.notifyAccepted(entry); }
    void notifyFileNotifying(KivdrLinkFile* entry) { files_.notifyNotifying(entry); }
    // The three endings take the entry out of the table and give up the table's hold on it.
    void notifyFileCompleted(KivdrLinkFile* entry) { files_.notifyCompleted(entry); }
    void notifyFileRejected(KivdrLinkFile* entry, uint16_t reason) { files_.notifyRejected(entry, reason); }
    void notifyFileError(KivdrLinkFile* entry, uint16_t reason) { files_.notifyError(entry, reason); }
    // Gives up one hold; the last deletes the entry.
    void releaseFile(KivdrLinkFile* entry) { Files::release(entry); }

    uint32_t getMaximumNumberOfFileResponsesOnce() const { return properties_.getMaximumNumberOfFilesOnce(); }
    const KivdrLinkProperties& getProperties() const { return properties_; }

    uint64_t getNumberOfFilesCompleted() const { return files_.completed(); }
    uint64_t getNumberOfFilesRejected() const { return files_.rejected(); }
    uint64_t getNumberOfFilesError() const { return files_.error(); }

    session::KivdLinkResponderSessionAdapter* _checkAdapter() const;

protected:
    const char* _clazz() const override { return CLAZZ; }
    void _raiseCompleted() override;
    void _raiseFailed(unsigned short reason) override;

private:

    KivdrLinkEventListenerImpl defaultEventListener_;
    KivdrLinkOutputListenerImpl defaultOutputListener_;
    ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventDefaultHandler defaultConfirmationHandler_;
    Files files_;
    std::atomic<::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler*> confirmationHandler_;
    session::KivdLinkResponderSessionAdapter* adapter_ = nullptr;
    KivdrLinkProperties properties_;
};

}  // namespace _kiv::driver::link::responder
