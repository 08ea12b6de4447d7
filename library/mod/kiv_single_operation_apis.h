#pragma once

#include <exception>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/util/interaction/luzo_interactive_event.h"
#include "library/mod/kiv_mod_create.h"

// The adapters of a single-operation program between its client driver and the caller's public
// interfaces: events, output calls and the driver's confirmation question. Each operation names
// its types and its few own steps in Traits. The caller's objects are never owned and may be
// null, in which case nothing is called. An exception of a public listener passes through to the
// driver's call; only the confirmation adapter catches.
namespace kiv::_mod {

// Traits: CLAZZ, DriverListener, RunEvent, FileEvent, Listener, RunRecord, FileRecord,
// begun/completed/failed(listener, record), done(file event).
template <class Traits>
class KivSingleOperationEventListenerAPI : public Traits::DriverListener {
public:
    static constexpr const char* CLAZZ = Traits::CLAZZ;
    using Listener = typename Traits::Listener;
    using RunEvent = typename Traits::RunEvent;
    using FileEvent = typename Traits::FileEvent;

    explicit KivSingleOperationEventListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivSingleOperationEventListenerAPI() override { listener_ = nullptr; }

    void onBegin(RunEvent& event) override { _run(event, &Traits::begun); }
    void onCompleted(RunEvent& event) override { _run(event, &Traits::completed); }
    void onFailed(RunEvent& event) override { _run(event, &Traits::failed); }
    void fileOnWaiting(FileEvent& event) override { _file(event, &Listener::fileWaiting); }
    void fileOnConfirming(FileEvent& event) override { _file(event, &Listener::fileConfirming); }
    void fileOnAccepted(FileEvent& event) override { _file(event, &Listener::fileAccepted); }
    void fileOnNotifying(FileEvent& event) override { _file(event, &Listener::fileNotifying); }
    void fileOnCompleted(FileEvent& event) override { _file(event, &Listener::fileCompleted); }
    void fileOnRejected(FileEvent& event) override { _file(event, &Listener::fileRejected); }
    void fileOnError(FileEvent& event) override { _file(event, &Listener::fileFailed); }

private:
    void _run(const RunEvent& event, void (*operation)(Listener&, const typename Traits::RunRecord&)) {
        typename Traits::RunRecord record;
        if (listener_ == nullptr) {
            return;
        }
        record.setValues(event.getReason());
        operation(*listener_, record);
    }
    void _file(const FileEvent& event, void (Listener::*operation)(const typename Traits::FileRecordBase&)) {
        typename Traits::FileRecord record;
        if (listener_ == nullptr) {
            return;
        }
        // The reason is the driver's: it tells a rejected or failed file's cause.
        record.setValues(event.getSourceIndex(), event.getSequence(), event.getPath(), Traits::done(event),
                         event.getReason());
        (listener_->*operation)(record);
    }

    Listener* listener_;
};

// Traits: CLAZZ, DriverOutput, Output. The public onFileTransfer is never called from here.
template <class Traits>
class KivSingleOperationOutputListenerAPI : public Traits::DriverOutput {
public:
    static constexpr const char* CLAZZ = Traits::CLAZZ;
    using Listener = typename Traits::Output;

    explicit KivSingleOperationOutputListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivSingleOperationOutputListenerAPI() override { listener_ = nullptr; }

    void onSourceDetermined(uint32_t index, const std::string& host, uint16_t port, const std::string& path) override {
        if (listener_ != nullptr) {
            listener_->sourceDetermined(index, host, port, path);
        }
    }
    void onDestinationDetermined(const std::string& host, uint16_t port, const std::string& path) override {
        if (listener_ != nullptr) {
            listener_->destinationDetermined(host, port, path);
        }
    }
    void onFileCompleted(uint32_t index, uint32_t sequence, const char* result, uint16_t reason,
                         const std::string& path) override {
        if (listener_ != nullptr) {
            listener_->fileCompleted(index, sequence, _text(result), reason, path);
        }
    }
    void onFileRejected(uint32_t index, uint32_t sequence, const char* result, uint16_t reason,
                        const std::string& path) override {
        if (listener_ != nullptr) {
            listener_->fileRejected(index, sequence, _text(result), reason, path);
        }
    }
    void onFileError(uint32_t index, uint32_t sequence, const char* result, uint16_t reason,
                     const std::string& path) override {
        if (listener_ != nullptr) {
            listener_->fileError(index, sequence, _text(result), reason, path);
        }
    }
    void onFileWaiting(uint32_t index, uint32_t sequence, const char* result, const std::string& path) override {
        if (listener_ != nullptr) {
            listener_->fileWaiting(index, sequence, _text(result), path);
        }
    }
    void onFileOmitted(uint64_t count) override {
        if (listener_ != nullptr) {
            listener_->fileOmitted(count);
        }
    }

protected:
    static std::string _text(const char* result) { return result != nullptr ? std::string(result) : std::string(); }

    Listener* listener_;
};

// The same for a driver whose output listener also reports a file in transfer (link).
template <class Traits>
class KivSingleOperationTransferOutputListenerAPI : public KivSingleOperationOutputListenerAPI<Traits> {
public:
    using KivSingleOperationOutputListenerAPI<Traits>::KivSingleOperationOutputListenerAPI;

    void onFileTransfer(uint32_t index, uint32_t sequence, const char* result, const std::string& path) override {
        if (this->listener_ != nullptr) {
            this->listener_->fileTransfer(index, sequence, this->_text(result), path);
        }
    }
};

// Traits: CLAZZ, DriverHandler, Event, Response, Handler, NO_RESPONSE_FORMAT_, exists(event),
// confirm(handler, event).
template <class Traits>
class KivSingleOperationConfirmationEventHandlerAPI : public Traits::DriverHandler {
public:
    static constexpr const char* CLAZZ = Traits::CLAZZ;
    using Handler = typename Traits::Handler;

    explicit KivSingleOperationConfirmationEventHandlerAPI(Handler* handler) noexcept : handler_(handler) {}
    ~KivSingleOperationConfirmationEventHandlerAPI() override { handler_ = nullptr; }

protected:
    // No response (a refusal) for a name that does not exist, without a handler, and when the
    // handler or reading the question throws.
    ::luzo::util::interaction::LuzoInteractiveEventResponse* _createPerform(
        const typename Traits::Event& event) override {
        if (!Traits::exists(event) || handler_ == nullptr) {
            return nullptr;
        }
        bool answer = false;
        try {
            answer = Traits::confirm(*handler_, event);
        } catch (const std::exception& e) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, Traits::NO_RESPONSE_FORMAT_, e.what());
            return nullptr;
        }
        return Traits::Response::createInstance(answer);
    }

private:
    Handler* handler_;
};

}  // namespace kiv::_mod
