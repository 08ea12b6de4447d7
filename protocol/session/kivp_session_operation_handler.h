#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_message_slots.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/kfmp_sess_driver.h"
#include "protocol/session/records/kivd_document_root.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::driver {
class KivdStringConverter;
}  // namespace _kiv::driver

namespace _kiv::proto::msg {
class KivpMessage;
class KivpNopMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::proto {

class KivpSessionHandler;
class KivpSessionProperties;

// One operation of a session: sequence 0 for the one negotiated with the session, else joined
// over it. Keeps its identity, negotiation result, FIN exchange and abort state, a reference count
// that lets the session's threads use it while the registry may remove it, and the driver table
// through which every message and event kind reaches the driver. Three independent locks guard
// the negotiation result, the abort state and the references; none is held while a driver entry
// runs.
class KivpSessionOperationHandler : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionOperationHandler";

    static constexpr uint16_t REASON_CLOSING_SIGNAL_ = ::_kiv::reason::CLOSING_SIGNAL;

    static bool s_supportsMultipleConnection(uint8_t type) { return type == 1 || type == 126; }
    static bool s_hasSequence(uint16_t sequence) { return sequence != 0; }

    KivpSessionOperationHandler();
    KivpSessionOperationHandler(bool negotiated, uint16_t sequence, uint8_t type, bool responder,
                                KivpSessionProperties* properties, KivpSessionHandler* handler,
                                ::_kiv::driver::KivdStringConverter* converter);
    KivpSessionOperationHandler(const KivpSessionOperationHandler&) = delete;
    KivpSessionOperationHandler& operator=(const KivpSessionOperationHandler&) = delete;
    ~KivpSessionOperationHandler() override;

    virtual bool hasSequence() const { return sequence_ != 0; }
    virtual bool isLastSequence() const { return sequence_ != 0 && type_ == 127; }
    virtual uint16_t getSequence() const { return sequence_; }
    virtual uint8_t getType() const { return type_; }
    virtual void applySequence(::_kiv::proto::msg::KivpMessage* message);
    virtual void setSessionHandler(KivpSessionHandler* handler);
    virtual void setStringConverter(::_kiv::driver::KivdStringConverter* converter);
    virtual bool canJoin(uint16_t sequence) const { return sequence == sequence_; }
    virtual bool canJoin(const KivpSessionOperationHandler* other) const {
        return other != nullptr && other->sequence_ == sequence_;
    }
    virtual bool isNegotiated() const { return negotiated_.load(); }
    virtual uint16_t getNegotiationFailureReason() const { return negotiationFailureReason_.load(); }
    virtual bool isEstablished() const { return established_.load(); }
    virtual bool isSessionLevel() const { return sessionLevel_.load(); }
    virtual bool isStarted() const { return started_.load(); }
    virtual void onStarted() { started_.store(true); }
    virtual bool isFinished() const { return finRespReceived_.load() && finSent_.load() && finRespSent_.load(); }
    virtual bool isFinRequested() const { return finRequested_.load(); }
    virtual void onFinRequest(::_kiv::proto::msg::KivpMessage* request);
    virtual void onFinRequested(::_kiv::proto::msg::KivpMessage* request);
    virtual bool isFinSent() const { return finSent_.load(); }
    virtual void onFinSent(::_kiv::proto::msg::KivpMessage* request);
    virtual bool isFinRespRequested() const { return finRespRequested_.load(); }
    virtual void onFinRespRequest(::_kiv::proto::msg::KivpMessage* response);
    virtual void onFinRespRequested(::_kiv::proto::msg::KivpMessage* response);
    virtual bool isFinRespSent() const { return finRespSent_.load(); }
    virtual void onFinRespSent(::_kiv::proto::msg::KivpMessage* response);
    virtual bool isFinReceived() const { return finReceived_.load(); }
    virtual void onNotifyFinReceived(::_kiv::proto::msg::KivpMessage* request);
    virtual bool isFinRespReceived() const { return finRespReceived_.load(); }
    virtual void onNotifyFinRespReceived(::_kiv::proto::msg::KivpMessage* response);
    virtual bool isAborted() const { return aborted_.load(); }
    virtual bool isAbortRequested() const { return abortRequested_.load(); }
    virtual uint16_t getAbortReason() const { return abortReason_.load(); }
    virtual ::_kiv::driver::KivdDocumentRoot::DOC_ACC getDocAcc() const { return docAcc_; }
    virtual void prepareCallbackResources();
    virtual const std::string& getCallbackScriptParametersSavedPath() const { return callbackParametersPath_; }
    virtual const std::string& getCallbackScriptOutputSavedPath() const { return callbackOutputPath_; }
    virtual LUZOLogHandler* getCallbackScriptParameterOutputLogHandler() const { return parameterOutput_; }
    virtual LUZOLogHandler* getCallbackScriptOutputOutputLogHandler() const { return resultOutput_; }

    // Negotiation hooks, called by the negotiation interceptor; the int names the message.
    virtual void onNextMessage(::_kiv::proto::msg::KivpMessage* message, int phase) = 0;
    virtual bool isNextMessageRequired(int phase) = 0;
    virtual void onComplete(::_kiv::proto::msg::KivpMessage* message, int phase) = 0;
    virtual void onCompleted(::_kiv::proto::msg::KivpMessage* message, int phase) = 0;
    virtual void onFail(::_kiv::proto::msg::KivpMessage* message, int phase) = 0;
    virtual void onFailed(::_kiv::proto::msg::KivpMessage* message, int phase) = 0;
    virtual void onNotify(::_kiv::proto::msg::KivpMessage* message, int phase) = 0;
    virtual void onNotified(::_kiv::proto::msg::KivpMessage* message, int phase) = 0;

    bool isResponder() const { return responder_; }
    void queryMaxBufferSizeLimitParameters(bool& managed, int& factor, bool& encrypted, bool& compressed,
                                           unsigned int& limit);

    // References: a session thread retains before it calls in and releases afterwards.
    bool retain();
    void release();
    // Refuses every later retain and waits until no reference is held.
    void waitForUnloading();

    void loadDriver(_KFMP_SESS_DRIVER* table);
    void unloadDriver();
    _KFMP_SESS_DRIVER* getDriverHandle() const { return table_.load(std::memory_order_acquire); }
    bool isDriverLoaded() const;

    // The forwards to the table; the status as in the table's statuses.
    bool isNotAnyMoreRequestesPerformed(int& status);
    bool isNotAnyMoreNotificationArizes(int& status);
    void noTransportWorkAnyMore(int& status);
    void noFurtherNotification(int& status);
    void nextMessage(const ::_kiv::proto::msg::KivpMessageSlots& slots, int& status);
    void waitForNextMessage(int microseconds, int& status);
    void nextEvent(::_kiv::proto::evt::KivpEvent** event, int& status);

    void completeWelcome(::_kiv::proto::msg::KivpWelcomeMessage* item, int& status);
    void failWelcome(::_kiv::proto::msg::KivpWelcomeMessage* item, int& status);
    void notifyWelcome(::_kiv::proto::msg::KivpWelcomeMessage* item, int& status);
    void completeHello(::_kiv::proto::msg::KivpHelloMessage* item, int& status);
    void failHello(::_kiv::proto::msg::KivpHelloMessage* item, int& status);
    void notifyHello(::_kiv::proto::msg::KivpHelloMessage* item, int& status);
    void completeRequest(::_kiv::proto::msg::KivpRequestMessage* item, int& status);
    void failRequest(::_kiv::proto::msg::KivpRequestMessage* item, int& status);
    void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* item, int& status);
    void completeResponse(::_kiv::proto::msg::KivpResponseMessage* item, int& status);
    void failResponse(::_kiv::proto::msg::KivpResponseMessage* item, int& status);
    void notifyResponse(::_kiv::proto::msg::KivpResponseMessage* item, int& status);
    void completeFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* item, int& status);
    void failFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* item, int& status);
    void notifyFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* item, int& status);
    void completeDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* item, int& status);
    void failDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* item, int& status);
    void notifyDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* item, int& status);
    void completeFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* item, int& status);
    void failFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* item, int& status);
    void notifyFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* item, int& status);
    void completeFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* item, int& status);
    void failFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* item, int& status);
    void notifyFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* item, int& status);
    void completeFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* item, int& status);
    void failFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* item, int& status);
    void notifyFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* item, int& status);
    void completeTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* item, int& status);
    void failTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* item, int& status);
    void notifyTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* item, int& status);
    void completeSignal(::_kiv::proto::msg::KivpSignalMessage* item, int& status);
    void failSignal(::_kiv::proto::msg::KivpSignalMessage* item, int& status);
    void notifySignal(::_kiv::proto::msg::KivpSignalMessage* item, int& status);
    void completeEvent(::_kiv::proto::evt::KivpEvent* item, int& status);
    void failEvent(::_kiv::proto::evt::KivpEvent* item, int& status);
    void notifyEvent(::_kiv::proto::evt::KivpEvent* item, int& status);

    // Never raises; false when signals of an earlier abort are still pending.
    bool abort(uint16_t reason);
    // The pending abort signal, else the pending closing signal; the caller owns it.
    bool nextSignalMessage(::_kiv::proto::msg::KivpSignalMessage** signal);

protected:
    void _setSessionLevel(bool on) { sessionLevel_.store(on); }
    void _setDocAcc(::_kiv::driver::KivdDocumentRoot::DOC_ACC access) { docAcc_ = access; }
    KivpSessionProperties* _sessionProperties() const;
    KivpSessionHandler* _sessionHandler() const;
    ::_kiv::driver::KivdStringConverter* _sconv() const;
    bool _hasSessionOptions(uint32_t bits) const;
    void _setSessionOptions(uint32_t bits);
    void _clearSessionOptions(uint32_t bits);
    bool _hasProtocolVersion() const;
    uint8_t _getProtocolVersion() const;
    uint8_t _getPeerProtocolVersion() const;

    bool _abort(uint16_t reason);
    bool _onAborted(uint16_t reason);
    // The caller holds the abort lock.
    bool __setAbort(uint16_t reason, bool requested);
    void _onNegotiated(bool established, uint16_t reason);

private:
    template <class Entry, class... Args>
    int _call(Entry _KFMP_SESS_DRIVER::*slot, int line, bool raise, Args... args);
    template <class Entry, class Item>
    void _notify(Entry _KFMP_SESS_DRIVER::*slot, int line, Item* item, int& status);
    bool _waitForLoadingDriver();
    void _drop();
    void _notifyIfUnloading();
    std::string _prepareCallbackFile(const std::string& directory, const char* suffix, const char* description);

    std::mutex negotiationMutex_;
    std::condition_variable negotiationSignal_;
    std::mutex abortMutex_;
    uint16_t sequence_ = 0;
    uint8_t type_ = 0;
    bool responder_ = false;
    std::atomic<bool> negotiated_ {false};
    std::atomic<uint16_t> negotiationFailureReason_ {0};
    std::atomic<bool> established_ {false};
    std::atomic<bool> sessionLevel_ {false};
    std::atomic<bool> started_ {false};
    std::atomic<bool> finRequested_ {false};
    std::atomic<bool> finSent_ {false};
    std::atomic<bool> finRespRequested_ {false};
    std::atomic<bool> finRespSent_ {false};
    std::atomic<bool> finReceived_ {false};
    std::atomic<bool> finRespReceived_ {false};
    std::atomic<bool> aborted_ {false};
    std::atomic<bool> abortRequested_ {false};
    std::atomic<uint16_t> abortReason_ {0};
    std::unique_ptr<::_kiv::proto::msg::KivpSignalMessage> pendingAbortSignal_;
    std::unique_ptr<::_kiv::proto::msg::KivpSignalMessage> pendingClosingSignal_;
    ::_kiv::driver::KivdDocumentRoot::DOC_ACC docAcc_ = ::_kiv::driver::KivdDocumentRoot::DOC_ACC_NONE;
    KivpSessionProperties* properties_ = nullptr;
    KivpSessionHandler* sessionHandler_ = nullptr;
    ::_kiv::driver::KivdStringConverter* converter_ = nullptr;
    std::mutex referenceMutex_;
    std::condition_variable referenceSignal_;
    std::atomic<uint32_t> references_ {0};
    std::atomic<bool> closing_ {false};
    std::atomic<_KFMP_SESS_DRIVER*> table_ {nullptr};
    std::string callbackParametersPath_;
    std::string callbackOutputPath_;
    LUZOLogHandler* parameterOutput_ = nullptr;
    LUZOLogHandler* resultOutput_ = nullptr;
};

}  // namespace _kiv::proto
