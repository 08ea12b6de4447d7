#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "driver/kivd_sequence_generator.h"
#include "operations/chattr/initiator/kivdi_chattr_types.h"

namespace _kiv::driver::chattr::session {
class KivdChangeAttributeInitiatorSessionAdapter;
class KivdChangeAttributeSessionManager;
}  // namespace _kiv::driver::chattr::session

namespace _kiv::driver::chattr::initiator {

// The coordinator of the serving half: the file map from creation to final result, the
// sequences, the per-file results with their lines and events, and module finishing.
class KivdiChangeAttributeManager : public ::_kiv::driver::chattr::KivdChangeAttributeManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::initiator::KivdiChangeAttributeManager";

    static constexpr uint8_t STATE_ACCEPTED_ = 0x12;
    static constexpr uint8_t STATE_MODIFYING_ = 0x21;
    static constexpr uint8_t STATE_MODIFIED_ = 0x22;
    static constexpr uint8_t STATE_NOTIFYING_ = 0x31;
    static constexpr uint8_t STATE_COMPLETED_ = 0x7F;
    static constexpr uint8_t STATE_REJECTED_ = 0xFE;

    KivdiChangeAttributeManager();
    ~KivdiChangeAttributeManager() override;

    void notifyUnloaded() override { KivdManager::notifyUnloaded(); }
    uint64_t getInitialHeaderBlockSize() const override { return properties_.getInitialHeaderBlockSize(); }
    uint64_t getMaximumHeaderBlockSize() const override { return properties_.getMaximumHeaderBlockSize(); }
    uint64_t getInitialContentBlockSize() const { return properties_.getInitialContentBlockSize(); }
    uint64_t getMaximumContentBlockSize() const { return properties_.getMaximumContentBlockSize(); }
    uint32_t getMaximumNumberOfFileRequestsOnce() const { return properties_.getMaximumNumberOfFilesOnce(); }
    bool isAvailableForInteraction() const override { return properties_.isAvailableForInteraction(); }
    bool isUsingSessionSecurity() const override { return properties_.isUsingSessionSecurity(); }
    bool isUsingPrivilegeSeparation() const override { return properties_.isUsingPrivilegeSeparation(); }

    void setup(session::KivdChangeAttributeSessionManager* sessionManager,
               const ::_kiv::node::KivnProperties& nodeProperties, ::_kiv::driver::KivdStringConverter* converter);
    void setSessionInitiator(session::KivdChangeAttributeInitiatorSessionAdapter* adapter);
    void setFinderState(::_kiv::driver::KivdModuleState* state);
    void setModifierState(::_kiv::driver::KivdModuleState* state);
    void setRequesterState(::_kiv::driver::KivdModuleState* state);
    // Null restores the default one.
    void setEventListener(KivdiChangeAttributeEventListener* listener);

    KivdiChangeAttributeProperties& getProperties() { return properties_; }
    uint32_t nextSequence() { return sequences_.next(); }
    // False when the map holds its most files.
    bool putFile(KivdiChangeAttributeFile* file);
    // One wait, of the map's default length, for the map to have room again.
    void waitForFileRoom() { files_.waitForPut(0); }
    size_t getNumberOfFiles() { return files_.size(); }

    void notifyFileAccepted(KivdiChangeAttributeFile* file);
    void notifyFileModifying(KivdiChangeAttributeFile* file);
    void notifyFileModified(KivdiChangeAttributeFile* file, uint16_t reason);
    void notifyFileNotifying(KivdiChangeAttributeFile* file);
    // Both endings take the file out of the map and delete it.
    void notifyFileCompleted(KivdiChangeAttributeFile* file);
    void notifyFileRejected(KivdiChangeAttributeFile* file, uint16_t reason);
    // Out of the map and deleted with no result (an answer that the file may not be reported).
    void discardFile(KivdiChangeAttributeFile* file);

    session::KivdChangeAttributeInitiatorSessionAdapter* _checkAdapter() const;

protected:
    const char* _clazz() const override { return CLAZZ; }
    const char* _side() const override { return "initiator"; }
    ::_kiv::driver::chattr::KivdChangeAttributeEventListener* _eventListener() const override {
        return eventListener_.load();
    }
    bool _allModulesFinished() const override;
    ::_kiv::driver::_session::KivdSessionAdapter* _adapter() const override;

private:
    static void _checkFile(const KivdiChangeAttributeFile* file);
    void _state(KivdiChangeAttributeFile* file, uint8_t state,
                void (KivdiChangeAttributeEventListener::*event)(KivdiChangeAttributeFileEvent&));

    KivdiChangeAttributeEventListenerImpl defaultEventListener_;
    KivdiChangeAttributeOutputListenerImpl defaultOutputListener_;
    // Deletes the files still held when the driver goes (an abort leaves them).
    class FileMap : public ::_kiv::driver::KivdOperationFileMap {
    public:
        ~FileMap() override;
    } files_;
    ::_kiv::driver::KivdOperationFileSequenceGenerator sequences_;
    std::atomic<KivdiChangeAttributeEventListener*> eventListener_;
    KivdiChangeAttributeOutputListener* outputListener_;
    session::KivdChangeAttributeInitiatorSessionAdapter* adapter_ = nullptr;
    KivdiChangeAttributeProperties properties_;
    ::_kiv::driver::KivdModuleState* finderState_ = nullptr;
    ::_kiv::driver::KivdModuleState* modifierState_ = nullptr;
    ::_kiv::driver::KivdModuleState* requesterState_ = nullptr;
};

}  // namespace _kiv::driver::chattr::initiator
