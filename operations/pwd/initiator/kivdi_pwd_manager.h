/*
 * Gives the serving half of the working-directory operation its coordinator and the small types it
 * is built from. The shared text manager template takes the concrete types from a traits struct,
 * so this half adds only its setup, the two flags, the numbering of text blocks and a replaceable
 * output listener. Setup fills the properties first and then reports the flags through whichever
 * output listener is current.
 */
#pragma once

#include <cstdint>

#include "driver/kivd_sequence_generator.h"
#include "foundation/log/luzo_output_log.h"
#include "operations/pwd/kivd_pwd_types.h"
#include "operations/pwd/session/kivd_pwd_session_adapters.h"
#include "operations/text/kivd_text_forms.h"

namespace _kiv::driver::pwd::initiator {

class KivdiPrintWorkingDirectoryEvent : public ::_kiv::driver::pwd::KivdPrintWorkingDirectoryEvent {};

class KivdiPrintWorkingDirectoryEventListener : public ::_kiv::driver::pwd::KivdPrintWorkingDirectoryEventListener {};

// The class name can be handed to the base constructor because CLAZZ is a static constant and does
// not wait for this object to be built.
class KivdiPrintWorkingDirectoryEventListenerImpl
    : public ::_kiv::driver::text::KivdTextEventListenerImpl<KivdiPrintWorkingDirectoryEventListener,
                                                             KivdPrintWorkingDirectoryEvent> {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryEventListenerImpl";
    KivdiPrintWorkingDirectoryEventListenerImpl() : KivdTextEventListenerImpl(CLAZZ) {}
};

// Text-block numbers 1 to 0xFFFF, then 1 again.
class KivdiPrintWorkingDirectorySequenceGenerator : public ::_kiv::driver::KivdSequenceGenerator {
public:
    // The limit matches the 16-bit sequence of a text record. The first text of a session goes out
    // with number 1.
    KivdiPrintWorkingDirectorySequenceGenerator() : KivdSequenceGenerator(0xFFFF, 0) {}
    ~KivdiPrintWorkingDirectorySequenceGenerator() override = default;
};

// Adds only its own class name; reading and keeping the flags is left to the shared base.
class KivdiPrintWorkingDirectoryProperties : public ::_kiv::driver::pwd::KivdPrintWorkingDirectoryProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryProperties";
};

class KivdiPrintWorkingDirectoryOutputListener {
public:
    virtual ~KivdiPrintWorkingDirectoryOutputListener() = default;
    virtual void onParametersDetermined(bool logical, bool physical) = 0;
};

// The "OPT" lines in the callback-script parameter log, when there is one.
class KivdiPrintWorkingDirectoryOutputListenerImpl : public KivdiPrintWorkingDirectoryOutputListener {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryOutputListenerImpl";
    // Both handlers are borrowed and may be null. The manager calls this before it reports the
    // flags, as a report made earlier would find no log and be lost.
    void setup(LUZOLogHandler* parameterLog, LUZOLogHandler* callbackOutputLog) {
        parameterLog_ = parameterLog;
        callbackOutputLog_ = callbackOutputLog;
    }
    void onParametersDetermined(bool logical, bool physical) override;

private:
    LUZOLogHandler* parameterLog_ = nullptr;
    LUZOLogHandler* callbackOutputLog_ = nullptr;
};

// Compile-time wiring for KivdTextManager: the template learns from here which base, adapter,
// properties and event types this half uses.
struct KivdiPrintWorkingDirectoryManagerTraits {
    using Base = ::_kiv::driver::pwd::KivdPrintWorkingDirectoryManager;
    using Adapter = session::KivdPrintWorkingDirectoryInitiatorSessionAdapter;
    using Properties = KivdiPrintWorkingDirectoryProperties;
    using Event = KivdiPrintWorkingDirectoryEvent;
    using EventListener = KivdPrintWorkingDirectoryEventListener;
};

// The coordinator of the serving half.
class KivdiPrintWorkingDirectoryManager
    : public ::_kiv::driver::text::KivdTextManager<KivdiPrintWorkingDirectoryManagerTraits> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryManager";

    // The base is constructed before defaultEventListener_, so its constructor may keep this
    // address but must not call through it.
    KivdiPrintWorkingDirectoryManager() : KivdTextManager(CLAZZ, "initiator", &defaultEventListener_) {}
    ~KivdiPrintWorkingDirectoryManager() override = default;

    void setup(session::KivdPrintWorkingDirectorySessionManager* sessionManager,
               const ::_kiv::node::KivnProperties& nodeProperties, ::_kiv::driver::KivdStringConverter* converter);
    void setSessionInitiator(session::KivdPrintWorkingDirectoryInitiatorSessionAdapter* adapter) {
        _bindAdapter(adapter);
    }
    void setResolverState(::_kiv::driver::KivdModuleState* state) { _setModuleState(state); }
    // Null restores the default output.
    void setOutputListener(KivdiPrintWorkingDirectoryOutputListener* listener) {
        // The listener is borrowed and must stay alive for as long as it is installed.
        outputListener_ = listener != nullptr ? listener : &defaultOutputListener_;
    }
    KivdiPrintWorkingDirectoryOutputListenerImpl& getDefaultOutputListener() { return defaultOutputListener_; }

    // Each call uses up a number, so call it once for each text and not to look ahead.
    uint32_t nextSequence() { return sequences_.next(); }
    bool isLogical() const { return properties_.isLogical(); }
    bool isPhysical() const { return properties_.isPhysical(); }
    uint32_t getMaximumNumberOfFileRequestsOnce() const { return 0; }

private:
    KivdiPrintWorkingDirectoryEventListenerImpl defaultEventListener_;
    KivdiPrintWorkingDirectoryOutputListenerImpl defaultOutputListener_;
    KivdiPrintWorkingDirectorySequenceGenerator sequences_;
    // Atomic, so one thread may swap the listener while another loads it. It is never null: it
    // starts at the default, and the setter turns null back into it.
    std::atomic<KivdiPrintWorkingDirectoryOutputListener*> outputListener_ {&defaultOutputListener_};
};

}  // namespace _kiv::driver::pwd::initiator
