#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_event.h"
#include "driver/kivd_initiator_statistics.h"
#include "driver/kivd_manager.h"
#include "driver/kivd_properties.h"
#include "driver/kivd_responder_statistics.h"
#include "operations/text/kivd_text_forms.h"

namespace _kiv::driver::pwd {

namespace session {
class KivdPrintWorkingDirectorySessionManager;
}  // namespace session

// One text of the operation: the serving side's block number and the directory text.
class KivdPrintWorkingDirectoryText {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::KivdPrintWorkingDirectoryText";

    KivdPrintWorkingDirectoryText(uint16_t sequence, std::string text) : sequence_(sequence), text_(std::move(text)) {}
    virtual ~KivdPrintWorkingDirectoryText() = default;

    // LuzoStdException when it cannot be allocated.
    static KivdPrintWorkingDirectoryText* createInstance(uint16_t sequence, const std::string& text);
    virtual KivdPrintWorkingDirectoryText* createClone() const;

    uint16_t getSequence() const { return sequence_; }
    const std::string& getText() const { return text_; }

private:
    uint16_t sequence_;
    std::string text_;
};

class KivdPrintWorkingDirectoryEvent : public ::_kiv::driver::KivdEvent {
public:
    ~KivdPrintWorkingDirectoryEvent() override = default;
    void setValues(uint16_t reason) { reason_ = reason; }
    uint16_t getReason() const { return reason_; }

private:
    uint16_t reason_ = 0;
};

class KivdPrintWorkingDirectoryEventListener : public ::_kiv::driver::KivdEventListener {
public:
    ~KivdPrintWorkingDirectoryEventListener() override = default;
    virtual void onBegin(KivdPrintWorkingDirectoryEvent& event) = 0;
    virtual void onCompleted(KivdPrintWorkingDirectoryEvent& event) = 0;
    virtual void onFailed(KivdPrintWorkingDirectoryEvent& event) = 0;
};

using KivdPrintWorkingDirectoryModuleState = ::_kiv::driver::text::KivdTextModuleState;

// The operation keeps no counts of its own.
class KivdPrintWorkingDirectoryResponderStatistics : public ::_kiv::driver::KivdResponderStatistics {
public:
    ~KivdPrintWorkingDirectoryResponderStatistics() override = default;
    void printToStd() override {}
    void query(KivdPrintWorkingDirectoryResponderStatistics&) const {}
};

class KivdPrintWorkingDirectoryInitiatorStatistics : public ::_kiv::driver::KivdInitiatorStatistics {
public:
    ~KivdPrintWorkingDirectoryInitiatorStatistics() override = default;
    void printToStd() override {}
};

class KivdPrintWorkingDirectoryManager : public ::_kiv::driver::KivdManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::KivdPrintWorkingDirectoryManager";
    ~KivdPrintWorkingDirectoryManager() override = default;
};

// The two flags the client asked for, copied once at set-up.
class KivdPrintWorkingDirectoryProperties : public ::_kiv::driver::KivdProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::KivdPrintWorkingDirectoryProperties";

    ~KivdPrintWorkingDirectoryProperties() override = default;
    virtual bool isLogical() const { return logical_; }
    virtual bool isPhysical() const { return physical_; }

    // LuzoNullPointerException without a session manager.
    void setup(session::KivdPrintWorkingDirectorySessionManager* sessionManager,
               const ::_kiv::node::KivnProperties& nodeProperties, ::_kiv::driver::KivdStringConverter* converter);

private:
    bool logical_ = false;
    bool physical_ = false;
};

}  // namespace _kiv::driver::pwd
