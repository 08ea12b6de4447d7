#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "operations/chattr/responder/kivdr_chattr_types.h"

namespace _kiv::driver::chattr::session {
class KivdChangeAttributeResponderSessionAdapter;
class KivdChangeAttributeSessionManager;
}  // namespace _kiv::driver::chattr::session

namespace _kiv::driver::chattr::responder {

// The coordinator of the client half: the file map, the per-file results with their lines and
// events, module finishing and the end of the operation.
class KivdrChangeAttributeManager : public ::_kiv::driver::chattr::KivdChangeAttributeManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::responder::KivdrChangeAttributeManager";

    static constexpr uint8_t STATE_ACCEPTED_ = 18;
    static constexpr uint8_t STATE_NOTIFYING_ = 49;
    static constexpr uint8_t STATE_COMPLETED_ = 127;
    static constexpr uint8_t STATE_REJECTED_ = 254;
    static constexpr uint8_t STATE_ERROR_ = 255;

    KivdrChangeAttributeManager();
    ~KivdrChangeAttributeManager() override;

    void notifyUnloaded() override { KivdManager::notifyUnloaded(); }
    uint64_t getInitialHeaderBlockSize() const override { return properties_.getInitialHeaderBlockSize(); }
    uint64_t getMaximumHeaderBlockSize() const override { return properties_.getMaximumHeaderBlockSize(); }
    uint64_t getInitialContentBlockSize() const { return properties_.getInitialContentBlockSize(); }
    uint64_t getMaximumContentBlockSize() const { return properties_.getMaximumContentBlockSize(); }
    bool isAvailableForInteraction() const override { return properties_.isAvailableForInteraction(); }
    bool isUsingSessionSecurity() const override { return properties_.isUsingSessionSecurity(); }
    bool isUsingPrivilegeSeparation() const override { return properties_.isUsingPrivilegeSeparation(); }

    void setup(session::KivdChangeAttributeSessionManager* sessionManager,
               const ::_kiv::node::KivnProperties& nodeProperties, ::_kiv::driver::KivdStringConverter* converter);
    void setSessionResponder(session::KivdChangeAttributeResponderSessionAdapter* adapter);
    void setResponderState(::_kiv::driver::KivdModuleState* state);
    void setTargetSupplierState(::_kiv::driver::KivdModuleState* state);
    // Null restores the default one.
    void setEventListener(KivdrChangeAttributeEventListener* listener);
    void setOutputListener(KivdrChangeAttributeOutputListener* listener);

    // The file of that sequence, or a new one; null when the map refuses a new one.
    KivdrChangeAttributeFile* ensureFile(uint32_t sequence, uint32_t sourceIndex, const std::string& path,
                                         bool* created = nullptr);
    size_t getNumberOfFiles() { return files_.size(); }

    void notifyFileAccepted(KivdrChangeAttributeFile* file);
    void notifyFileNotifying(KivdrChangeAttributeFile* file);
    // The three endings take the file out of the map and delete it.
    void notifyFileCompleted(KivdrChangeAttributeFile* file);
    void notifyFileRejected(KivdrChangeAttributeFile* file, uint16_t reason);
    void notifyFileError(KivdrChangeAttributeFile* file, uint16_t reason);

    const KivdrChangeAttributeProperties& getProperties() const { return properties_; }
    session::KivdChangeAttributeResponderSessionAdapter* _checkAdapter() const;

protected:
    const char* _clazz() const override { return CLAZZ; }
    const char* _side() const override { return "responder"; }
    ::_kiv::driver::chattr::KivdChangeAttributeEventListener* _eventListener() const override {
        return eventListener_.load();
    }
    bool _allModulesFinished() const override;
    ::_kiv::driver::_session::KivdSessionAdapter* _adapter() const override;

private:
    enum class Ending { COMPLETED, REJECTED, ERROR };
    void _end(KivdrChangeAttributeFile* file, Ending ending, uint16_t reason);
    static void _checkFile(const KivdrChangeAttributeFile* file);

    KivdrChangeAttributeEventListenerImpl defaultEventListener_;
    KivdrChangeAttributeOutputListenerImpl defaultOutputListener_;
    // Deletes the files still held when the driver goes (an abort leaves them).
    class FileMap : public ::_kiv::driver::KivdOperationFileMap {
    public:
        ~FileMap() override;
    } files_;
    std::atomic<KivdrChangeAttributeEventListener*> eventListener_;
    std::atomic<KivdrChangeAttributeOutputListener*> outputListener_;
    session::KivdChangeAttributeResponderSessionAdapter* adapter_ = nullptr;
    KivdrChangeAttributeProperties properties_;
    ::_kiv::driver::KivdModuleState* responderState_ = nullptr;
    ::_kiv::driver::KivdModuleState* supplierState_ = nullptr;
};

}  // namespace _kiv::driver::chattr::responder
