/*
 * Declares the client's coordinator for renames, which joins three things: the map of file
 * entries, the rename properties and the handler that answers overwrite questions. Callers obtain
 * an entry with ensureFile, move it through the notify calls and end it with completed, rejected
 * or error, all of which the map carries out. Options and limits are read from the properties, so
 * setup has to run before they mean anything. Listeners and the confirmation handler start as
 * built-in members and can be replaced.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "driver/kivd_operation_client_files.h"
#include "driver/kivd_operation_responder_manager.h"
#include "driver/rename/interaction/kivdr_rename_confirmation.h"
#include "driver/rename/kivd_rename_manager.h"
#include "driver/rename/responder/kivdr_rename_types.h"

namespace _kiv::driver::rename::session {
// Forward declarations are enough because this header uses both classes only through pointers,
// which keeps the session headers out of everything that includes it.
class KivdRenameResponderSessionAdapter;
class KivdRenameSessionManager;
}  // namespace _kiv::driver::rename::session

namespace _kiv::driver::rename::responder {

// The coordinator of the rename client: the file map, the entry transitions with their records
// and counts, the end of the operation and the overwrite question.
class KivdrRenameManager
    : public ::_kiv::driver::KivdOperationResponderManager<::_kiv::driver::rename::KivdRenameManager> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameManager";

    using Files = ::_kiv::driver::KivdOperationClientFiles<KivdrRenameFile, KivdrRenameFileEvent,
                                                           KivdrRenameEventListener, KivdrRenameOutputListener,
                                                           &KivdrRenameFile::isRenamed>;
    // These repeat the map's own state values, so code that compares states through the manager
    // cannot drift from what the map stores.
    static constexpr uint8_t STATE_CONFIRMING_ = Files::STATE_CONFIRMING_;
    static constexpr uint8_t STATE_ACCEPTED_ = Files::STATE_ACCEPTED_;
    static constexpr uint8_t STATE_NOTIFYING_ = Files::STATE_NOTIFYING_;
    static constexpr uint8_t STATE_COMPLETED_ = Files::STATE_COMPLETED_;
    static constexpr uint8_t STATE_REJECTED_ = Files::STATE_REJECTED_;
    static constexpr uint8_t STATE_ERROR_ = Files::STATE_ERROR_;

    KivdrRenameManager();
    ~KivdrRenameManager() override;

    // The qualified name makes this a direct call to KivdManager's version, passing over any
    // override in the classes between it and this one.
    void notifyUnloaded() override { KivdManager::notifyUnloaded(); }
    void notifyBegin() override;
    uint64_t getInitialHeaderBlockSize() const override { return properties_.getInitialHeaderBlockSize(); }
    uint64_t getMaximumHeaderBlockSize() const override { return properties_.getMaximumHeaderBlockSize(); }
    bool isAvailableForInteraction() const override { return properties_.isAvailableForInteraction(); }
    bool isUsingSessionSecurity() const override { return properties_.isUsingSessionSecurity(); }
    bool isUsingPrivilegeSeparation() const override { return properties_.isUsingPrivilegeSeparation(); }
    // The three options are virtual, so a derived manager can answer them without going through
    // the properties.
    virtual bool isForce() const { return properties_.isForce(); }
    virtual bool isInteractive() const { return properties_.isInteractive(); }
    virtual bool isNoOverwrite() const { return properties_.isNoOverwrite(); }
    // True means overwrite; no response is no.
    virtual bool requestConfirmUI(const std::string& sourcePath, bool renameAsDirectory, bool destinationAsDirectory,
                                  bool renameToExists);

    // Call this before reading limits or options and before files are recorded, since it also
    // gives the output listener its log handler.
    void setup(session::KivdRenameSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);
    void setSessionResponder(session::KivdRenameResponderSessionAdapter* adapter);
    // Null restores the built-in one.
    void setEventListener(KivdrRenameEventListener* listener) { files_.setEventListener(listener); }
    void setOutputListener(KivdrRenameOutputListener* listener) { files_.setOutputListener(listener); }
    void setRenameConfirmationEventHandler(
        ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler* handler);

    // The entry of that sequence, or a new one; null when the map refuses a new entry.
    KivdrRenameFile* ensureFile(uint32_t sequence, uint32_t sourceIndex, const std::string& path,
                                bool renameAsDirectory, bool destinationAsDirectory, bool* created = nullptr) {
        // The created pointer is optional; callers that do not need to tell a new entry from an
        // existing one leave it null.
        return files_.ensure(sequence, sourceIndex, path, renameAsDirectory, destinationAsDirectory, created);
    }
    KivdrRenameFile* queryFile(uint32_t sequence) { return files_.query(sequence); }
    KivdrRenameFile* removeFile(uint32_t sequence) { return files_.remove(sequence); }
    size_t getNumberOfFiles() { return files_.size(); }

    void notifyFileConfirming(KivdrRenameFile* file) { files_.notifyConfirming(file); }
    void notifyFileAccepted(KivdrRenameFile* file) { files_.notifyAccepted(file); }
    void notifyFileNotifying(KivdrRenameFile* file) { files_.notifyNotifying(file); }
    // The three endings take the entry out of the map and give up the map's hold on it.
    void notifyFileCompleted(KivdrRenameFile* file) { files_.notifyCompleted(file); }
    // A caller without a hold of its own must not use the file after any of the three endings,
    // because the map's hold may have been the last one.
    void notifyFileRejected(KivdrRenameFile* file, uint16_t reason) { files_.notifyRejected(file, reason); }
    void notifyFileError(KivdrRenameFile* file, uint16_t reason) { files_.notifyError(file, reason); }
    // Gives up one hold; the last deletes the entry.
    void releaseFile(KivdrRenameFile* file) { Files::release(file); }

    // The limit on responses is the properties' limit on files at once; there is no separate
    // setting for it here.
    uint32_t getMaximumNumberOfFileResponsesOnce() const { return properties_.getMaximumNumberOfFilesOnce(); }
    const KivdrRenameProperties& getProperties() const { return properties_; }
    uint64_t getNumberOfFilesCompleted() const { return files_.completed(); }
    uint64_t getNumberOfFilesRejected() const { return files_.rejected(); }
    uint64_t getNumberOfFilesError() const { return files_.error(); }

protected:
    const char* _clazz() const override { return CLAZZ; }
    void _raiseCompleted() override;
    void _raiseFailed(unsigned short reason) override;

private:
    // The two built-in listeners must stay declared above files_, whose constructor receives their
    // addresses. Members are destroyed in reverse order, so the map also goes away before the
    // listeners it may point to.
    KivdrRenameEventListenerImpl defaultEventListener_;
    KivdrRenameOutputListenerImpl defaultOutputListener_;
    ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventDefaultHandler defaultConfirmationHandler_;
    Files files_;
    KivdrRenameProperties properties_;
    // Holds a usable handler from construction on, since the constructor and the setter both store
    // the built-in one when no other is given. Being atomic, it can be replaced while another
    // thread is asking a question.
    std::atomic<::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler*> confirmationHandler_;
};

}  // namespace _kiv::driver::rename::responder
