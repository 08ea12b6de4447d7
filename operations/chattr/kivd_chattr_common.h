#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/kivd_event.h"
#include "driver/kivd_initiator_statistics.h"
#include "driver/kivd_manager.h"
#include "driver/kivd_operation_file.h"
#include "driver/kivd_properties.h"
#include "driver/kivd_responder_statistics.h"
#include "driver/kivd_worker.h"
#include "foundation/rt/reasons.h"
#include "runtime/util/kivu_unix_mode_modifier.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::chattr {

namespace session {
class KivdChangeAttributeSessionManager;
}  // namespace session

// Reasons the operation sets or reads.
struct KivdChangeAttributeReasons {
    static constexpr uint16_t NOT_MODIFIED = ::_kiv::reason::NOT_MODIFIED;
    static constexpr uint16_t NOT_PERMITTED = ::_kiv::reason::NOT_PERMITTED;
    static constexpr uint16_t NOT_STOPPING = ::_kiv::reason::NOT_STOPPING;
    static constexpr uint16_t FILE_ENTRY_NOT_FOUND = ::_kiv::reason::FILE_ENTRY_NOT_FOUND;
    static constexpr uint16_t FILE_REQQ_FULL = ::_kiv::reason::FILE_REQQ_FULL;
    static constexpr uint16_t NOT_STOPPING_ABORT = ::_kiv::reason::FILE_ALREADY_EXISTS;
    static constexpr uint16_t FILE_ACCESS_DENIED = ::_kiv::reason::FILE_ACCESS_DENIED;
    static constexpr uint16_t FILE_OPERATION_FAILED = ::_kiv::reason::MODIFY_ATTRIBUTE_ERROR;
    static constexpr uint16_t FILE_OUT_OF_DOC_ROOT = ::_kiv::reason::FILE_OUT_OF_DOC_ROOT;
    static constexpr uint16_t UNPERMITTED_OPERATION = ::_kiv::reason::OPERATION_NOT_PERMITTED;
    static constexpr uint16_t SETUP_FAILURE = ::_kiv::reason::SETUP_FAILURE;
    static constexpr uint16_t NET_UNAVAIL = ::_kiv::reason::NET_UNAVAIL;

    // A reason with bit 15 set is a failure: its line says "NG".
    static const char* statusOf(uint16_t reason) { return reason::isFailure(reason) ? "NG" : "OK"; }
};

// The operation-level event: its reason, 0 unless set.
class KivdChangeAttributeEvent : public ::_kiv::driver::KivdEvent {
public:
    KivdChangeAttributeEvent() = default;
    ~KivdChangeAttributeEvent() override = default;

    void setValues(uint16_t reason) { reason_ = reason; }
    uint16_t getReason() const { return reason_; }

private:
    uint16_t reason_ = 0;
};

class KivdChangeAttributeEventListener : public ::_kiv::driver::KivdEventListener {
public:
    ~KivdChangeAttributeEventListener() override = default;
    virtual void onBegin(KivdChangeAttributeEvent& event) = 0;
    virtual void onCompleted(KivdChangeAttributeEvent& event) = 0;
    virtual void onFailed(KivdChangeAttributeEvent& event) = 0;
};

class KivdChangeAttributeModuleState : public ::_kiv::driver::KivdWorkerModuleState {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::KivdChangeAttributeModuleState";
    ~KivdChangeAttributeModuleState() override = default;
};

// One file handled by the operation: the serving side's sequence, the index of the target it
// came from, its path as the client named it and whether its attributes were changed.
class KivdChangeAttributeFile : public ::_kiv::driver::KivdOperationFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::KivdChangeAttributeFile";

    KivdChangeAttributeFile(::_kiv::_rt::KivFile* file, uint32_t sequence, uint32_t sourceIndex,
                            const std::string& specifier)
        : KivdOperationFile(file), sequence_(sequence), sourceIndex_(sourceIndex), specifier_(specifier) {}
    KivdChangeAttributeFile(uint32_t sequence, uint32_t sourceIndex, const std::string& specifier)
        : sequence_(sequence), sourceIndex_(sourceIndex), specifier_(specifier) {}
    ~KivdChangeAttributeFile() override;

    uint32_t getSequence() const { return sequence_; }
    uint32_t getSourceIndex() const { return sourceIndex_; }
    const std::string& getSpecifier() const { return specifier_; }
    bool isModified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    // Each under the file's own lock.
    virtual uint8_t updateState(uint8_t state, uint8_t* previous);
    virtual uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous);

private:
    const uint32_t sequence_;
    const uint32_t sourceIndex_;
    const std::string specifier_;
    std::atomic<bool> modified_ {false};
};

class KivdChangeAttributeResponderStatistics : public ::_kiv::driver::KivdResponderStatistics {
public:
    ~KivdChangeAttributeResponderStatistics() override = default;
    void printToStd() override {}
    void query(KivdChangeAttributeResponderStatistics&) const {}
};

class KivdChangeAttributeInitiatorStatistics : public ::_kiv::driver::KivdInitiatorStatistics {
public:
    ~KivdChangeAttributeInitiatorStatistics() override = default;
    void printToStd() override {}
};

// The settings of one change-attribute operation as both halves read them, copied from the
// session manager at set-up and only read afterwards (the path iterator is the finder's alone).
class KivdChangeAttributeProperties : public ::_kiv::driver::KivdProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::KivdChangeAttributeProperties";

    KivdChangeAttributeProperties() = default;
    ~KivdChangeAttributeProperties() override;

    virtual bool isNoDereference() const { return noDereference_; }
    virtual bool isIgnoreLink() const { return ignoreLink_; }
    virtual bool isRecursive() const { return recursive_; }
    virtual bool isFollowCmdLinkDir() const { return followCmdLinkDir_; }
    virtual bool isFollowAll() const { return followAll_; }
    virtual bool isNoFollow() const { return noFollow_; }
    virtual bool isUsingModeSubstitute() const { return modeSubstitute_; }
    virtual bool isUsingModePlus() const { return modePlus_; }
    virtual bool isUsingModeMinus() const { return modeMinus_; }
    virtual uint32_t getModesSubstitute() const { return substitute_; }
    virtual uint32_t getModesPlus() const { return plus_; }
    virtual uint32_t getModesMinus() const { return minus_; }
    virtual const ::_kiv::util::KivuUnixModeModifierList& getModeModifiers() const { return modifiers_; }
    virtual bool isUsingOwnerUidNumber() const { return uidNumber_; }
    virtual bool isUsingOwnerGidNumber() const { return gidNumber_; }
    virtual bool isUsingOwnerUidString() const { return uidString_; }
    virtual bool isUsingOwnerGidString() const { return gidString_; }
    virtual uint32_t getUidNumber() const { return uid_; }
    virtual uint32_t getGidNumber() const { return gid_; }
    virtual const std::string& getUidString() const { return uidText_; }
    virtual const std::string& getGidString() const { return gidText_; }
    virtual uint16_t getNumberOfPaths() const { return static_cast<uint16_t>(paths_.size()); }
    virtual void resetPathIterator() { position_ = 0; }
    virtual bool hasNextPath() const { return position_ < paths_.size(); }
    // LuzoIllegalStateException past the last path.
    virtual const std::string& nextPath();

protected:
    // LuzoNullPointerException without a session manager.
    void _setup(session::KivdChangeAttributeSessionManager* sessionManager,
                const ::_kiv::node::KivnProperties& nodeProperties, ::_kiv::driver::KivdStringConverter* converter);

private:
    bool noDereference_ = false;
    bool ignoreLink_ = false;
    bool recursive_ = false;
    bool followCmdLinkDir_ = false;
    bool followAll_ = false;
    bool noFollow_ = false;
    bool modeSubstitute_ = false;
    bool modePlus_ = false;
    bool modeMinus_ = false;
    uint32_t substitute_ = 0;
    uint32_t plus_ = 0;
    uint32_t minus_ = 0;
    ::_kiv::util::KivuUnixModeModifierList modifiers_;
    bool uidNumber_ = false;
    bool gidNumber_ = false;
    bool uidString_ = false;
    bool gidString_ = false;
    uint32_t uid_ = 0;
    uint32_t gid_ = 0;
    std::string uidText_;
    std::string gidText_;
    std::vector<std::string> paths_;
    size_t position_ = 0;
};

// The common base of both halves' managers: the end of the operation once both final requests
// are done, the first finishing notice, module finishing and the abort hooks on the adapter.
class KivdChangeAttributeManager : public ::_kiv::driver::KivdManager {
public:
    ~KivdChangeAttributeManager() override = default;

    void notifyFinReceived() override;
    void notifyFinSent() override;
    void notifyBegin() override {}
    void notifyCompleted() override;
    void notifyFailure(unsigned short reason) override;
    void onModuleFinished(unsigned char module, unsigned char status, ::_kiv::driver::KivdModuleState& state) override {
        finishModule(module, status, state);
    }
    // False, the state only finished, without module control; else tells the peer of a normal
    // end and, once every module finished, that no further requests follow.
    bool finishModule(uint8_t module, uint8_t status, ::_kiv::driver::KivdModuleState& state);

protected:
    virtual const char* _clazz() const = 0;
    virtual const char* _side() const = 0;
    virtual KivdChangeAttributeEventListener* _eventListener() const = 0;
    virtual bool _allModulesFinished() const = 0;
    // LuzoIllegalStateException while none is bound.
    virtual ::_kiv::driver::_session::KivdSessionAdapter* _adapter() const = 0;
    bool _abortRequestReset(unsigned short reason) override;
    void _onAbortCompleted() override;
    void _onAbortSet() override;

private:
    void _finishIfBothFins();
};

// A module thread of either half: the shared worker with its state, idling at most 16 ms.
class KivdChangeAttributeWorker : public ::_kiv::driver::KivdWorker {
public:
    static constexpr long long MAXIMUM_IDLE_SLEEP_ = 16000;

    KivdChangeAttributeWorker(uint8_t module, const char* clazz, const char* threadName)
        : KivdWorker(module, clazz, threadName, MAXIMUM_IDLE_SLEEP_) {}
    ~KivdChangeAttributeWorker() override;

    KivdChangeAttributeModuleState& getState() { return state_; }

protected:
    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }

private:
    KivdChangeAttributeModuleState state_;
};

// The record lines both halves write; the caller chooses whether the path is shown as it is.
struct KivdChangeAttributeRecords {
    static void result(LUZOLogHandler* handler, const char* clazz, const char* status, uint16_t reason,
                       uint32_t sequence, const std::string& path);
    static void waiting(LUZOLogHandler* handler, const char* clazz, const char* status, uint32_t sequence,
                        const std::string& path);
    static void omitted(LUZOLogHandler* handler, const char* clazz, uint64_t count);
    // The file-operation log's dated forms; nothing when the clock cannot be read.
    static void dated(LUZOLogHandler* handler, const char* clazz, bool event, const std::string& peer,
                      const std::string& user, const std::string& path);
};

}  // namespace _kiv::driver::chattr
