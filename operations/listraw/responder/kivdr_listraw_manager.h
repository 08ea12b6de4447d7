#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "operations/listraw/kivd_listraw_types.h"
#include "operations/listraw/session/kivd_listraw_session_adapters.h"
#include "operations/text/kivd_text_forms.h"

namespace _kiv::driver::listraw::responder {

class KivdrListRawEvent : public ::_kiv::driver::listraw::KivdListRawEvent {};

class KivdrListRawEventListener : public ::_kiv::driver::listraw::KivdListRawEventListener {};

class KivdrListRawEventListenerImpl
    : public ::_kiv::driver::text::KivdTextEventListenerImpl<KivdrListRawEventListener, KivdListRawEvent> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::responder::KivdrListRawEventListenerImpl";
    KivdrListRawEventListenerImpl() : KivdTextEventListenerImpl(CLAZZ) {}
};

// Where the received texts go.
class KivdrListRawOutputListener {
public:
    virtual ~KivdrListRawOutputListener() = default;
    virtual void onStarted() = 0;
    // Never called by the client driver.
    virtual void onFileDetermined(uint32_t index, const std::string& host, uint16_t port, const std::string& path) = 0;
    virtual void onLineTextReceived(const std::string& text, bool lineBreak) = 0;
    virtual void onEndOfLines() = 0;
    virtual void onExitNotified(uint16_t exitCode) = 0;
    virtual void onExitNotified() = 0;
};

// Prints on standard output. A text is written as received, except that on a terminal control
// characters other than newline and tab show as "?": a server must not drive the user's terminal.
class KivdrListRawOutputListenerImpl : public KivdrListRawOutputListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::responder::KivdrListRawOutputListenerImpl";

    // The name the lines of a run's earlier refusals begin with (the program's argv[0]).
    static void setProgramName(const std::string& name);
    static std::string programName();

    void setQueryCommand(bool query) { queryCommand_ = query; }
    bool isQueryCommand() const { return queryCommand_; }

    void onStarted() override;
    void onFileDetermined(uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void onLineTextReceived(const std::string& text, bool lineBreak) override;
    void onEndOfLines() override {}
    void onExitNotified(uint16_t exitCode) override;
    void onExitNotified() override {}

private:
    std::atomic<bool> queryCommand_ {false};
    std::mutex refusalMutex_;
    bool refused_ = false;
    ::_kiv::reason::FailureDetail refusal_;  // the last refusal, which the run's failure line names
};

class KivdrListRawProperties : public ::_kiv::driver::listraw::KivdListRawProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::responder::KivdrListRawProperties";
    void setup(session::KivdListRawSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter) {
        _setup(sessionManager, nodeProperties, converter);
    }
};

struct KivdrListRawManagerTraits {
    using Base = ::_kiv::driver::listraw::KivdListRawManager;
    using Adapter = session::KivdListRawResponderSessionAdapter;
    using Properties = KivdrListRawProperties;
    using Event = KivdrListRawEvent;
    using EventListener = KivdListRawEventListener;
};

// The coordinator of the client half: listeners, module finishing and the output calls.
class KivdrListRawManager : public ::_kiv::driver::text::KivdTextManager<KivdrListRawManagerTraits> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::responder::KivdrListRawManager";
    // "No such file to process".
    static constexpr unsigned short REASON_LISTING_FAILED_ = ::_kiv::reason::FILE_ENTRY_NOT_FOUND;

    KivdrListRawManager() : KivdTextManager(CLAZZ, "responder", &defaultEventListener_) {}
    ~KivdrListRawManager() override = default;

    void setup(session::KivdListRawSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);
    void setSessionResponder(session::KivdListRawResponderSessionAdapter* adapter) { _bindAdapter(adapter); }
    void setCommandReceiverState(::_kiv::driver::KivdModuleState* state) { _setModuleState(state); }
    void setPathSupplierState(::_kiv::driver::KivdModuleState* state) {
        ::_kiv::driver::link::kivdLinkSetOnce(supplierState_, state, CLAZZ, __LINE__);
    }
    // Null restores the default output.
    void setOutputListener(KivdrListRawOutputListener* listener) {
        outputListener_ = listener != nullptr ? listener : &defaultOutputListener_;
    }
    KivdrListRawOutputListenerImpl& getDefaultOutputListener() { return defaultOutputListener_; }

    void notifyStarts() { outputListener_.load()->onStarted(); }
    void notifyTextLine(const std::string& text, bool lineBreak) {
        outputListener_.load()->onLineTextReceived(text, lineBreak);
    }
    void notifyEndOfLines() { outputListener_.load()->onEndOfLines(); }
    // A listing that failed on the server (a path outside the area, a missing file) fails the
    // operation too, so the program's exit status tells a script.
    void notifyExit(uint16_t exitCode) {
        outputListener_.load()->onExitNotified(exitCode);
        if (exitCode != 0) {
            _setReason(REASON_LISTING_FAILED_);
        }
    }
    void notifyExit() { outputListener_.load()->onExitNotified(); }

private:
    KivdrListRawEventListenerImpl defaultEventListener_;
    KivdrListRawOutputListenerImpl defaultOutputListener_;
    std::atomic<KivdrListRawOutputListener*> outputListener_ {&defaultOutputListener_};
    ::_kiv::driver::KivdModuleState* supplierState_ = nullptr;
};

}  // namespace _kiv::driver::listraw::responder
