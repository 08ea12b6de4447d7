#pragma once

#include <atomic>
#include <string>

#include "operations/pwd/kivd_pwd_types.h"
#include "operations/pwd/session/kivd_pwd_session_adapters.h"
#include "operations/text/kivd_text_forms.h"

namespace _kiv::driver::pwd::responder {

class KivdrPrintWorkingDirectoryEvent : public ::_kiv::driver::pwd::KivdPrintWorkingDirectoryEvent {};

class KivdrPrintWorkingDirectoryEventListener : public ::_kiv::driver::pwd::KivdPrintWorkingDirectoryEventListener {};

class KivdrPrintWorkingDirectoryEventListenerImpl
    : public ::_kiv::driver::text::KivdTextEventListenerImpl<KivdrPrintWorkingDirectoryEventListener,
                                                             KivdPrintWorkingDirectoryEvent> {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListenerImpl";
    KivdrPrintWorkingDirectoryEventListenerImpl() : KivdTextEventListenerImpl(CLAZZ) {}
};

class KivdrPrintWorkingDirectoryOutputListener {
public:
    virtual ~KivdrPrintWorkingDirectoryOutputListener() = default;
    virtual void onWorkingDirectoryReceived(const std::string& text) = 0;
};

// Prints the text and a newline on standard output; on a terminal control characters other
// than newline and tab show as "?".
class KivdrPrintWorkingDirectoryOutputListenerImpl : public KivdrPrintWorkingDirectoryOutputListener {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryOutputListenerImpl";
    void onWorkingDirectoryReceived(const std::string& text) override;
};

class KivdrPrintWorkingDirectoryProperties : public ::_kiv::driver::pwd::KivdPrintWorkingDirectoryProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryProperties";
};

struct KivdrPrintWorkingDirectoryManagerTraits {
    using Base = ::_kiv::driver::pwd::KivdPrintWorkingDirectoryManager;
    using Adapter = session::KivdPrintWorkingDirectoryResponderSessionAdapter;
    using Properties = KivdrPrintWorkingDirectoryProperties;
    using Event = KivdrPrintWorkingDirectoryEvent;
    using EventListener = KivdPrintWorkingDirectoryEventListener;
};

// The coordinator of the client half: listeners, module finishing and the output call.
class KivdrPrintWorkingDirectoryManager
    : public ::_kiv::driver::text::KivdTextManager<KivdrPrintWorkingDirectoryManagerTraits> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryManager";

    KivdrPrintWorkingDirectoryManager() : KivdTextManager(CLAZZ, "responder", &defaultEventListener_) {}
    ~KivdrPrintWorkingDirectoryManager() override = default;

    void setup(session::KivdPrintWorkingDirectorySessionManager* sessionManager,
               const ::_kiv::node::KivnProperties& nodeProperties, ::_kiv::driver::KivdStringConverter* converter);
    void setSessionResponder(session::KivdPrintWorkingDirectoryResponderSessionAdapter* adapter) {
        _bindAdapter(adapter);
    }
    void setReceiverState(::_kiv::driver::KivdModuleState* state) { _setModuleState(state); }
    // Null restores the default output.
    void setOutputListener(KivdrPrintWorkingDirectoryOutputListener* listener) {
        outputListener_ = listener != nullptr ? listener : &defaultOutputListener_;
    }
    void notifyWorkingDirectory(const std::string& text) { outputListener_.load()->onWorkingDirectoryReceived(text); }

private:
    KivdrPrintWorkingDirectoryEventListenerImpl defaultEventListener_;
    KivdrPrintWorkingDirectoryOutputListenerImpl defaultOutputListener_;
    std::atomic<KivdrPrintWorkingDirectoryOutputListener*> outputListener_ {&defaultOutputListener_};
};

}  // namespace _kiv::driver::pwd::responder
