#pragma once

#include <sys/time.h>

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_message_slots.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/kivp_session_operation_handler.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::proto::interaction::listener {
class KivpOperationEventListener;
class KivpMessageEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::proto {

class KivpSessionHandler;
class KivpSessionPauseHandler;
class KivpSessionProperties;

// The registry of one session's operations, under their sequences, with the one being
// negotiated. It answers the session's threads which operation gives the next message, waits, or
// gives the next event, routes completions, failures and arrivals, and makes the few messages
// that belong to the session: the idling Signal, pause Nops, the FIN Request and its ACK Response,
// and the serving side's environment-modifier Response. One mutex guards it all; operations are
// called without it (retained instead), except by the broadcasts.
class KivpSessionOperationManager : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionOperationManager";

    static constexpr uint16_t REASON_IDLING_TIMEOUT_ = ::_kiv::reason::IDLING_TIMEOUT;

    using Operation = KivpSessionOperationHandler;

    KivpSessionOperationManager();
    KivpSessionOperationManager(const KivpSessionOperationManager&) = delete;
    KivpSessionOperationManager& operator=(const KivpSessionOperationManager&) = delete;
    ~KivpSessionOperationManager() override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    void init(KivpSessionProperties* properties, KivpSessionHandler* handler, KivpSessionPauseHandler* pauseHandler,
              ::_kiv::proto::interaction::listener::KivpOperationEventListener* operationListener,
              ::_kiv::proto::interaction::listener::KivpMessageEventListener* messageListener, bool noIdleTimeout);
    void setStringConverter(::_kiv::driver::KivdStringConverter* converter);

    void loadOperationHandlerNegotiating(Operation* op);
    Operation* getOperationHandlerNegotiating();
    bool hasOperationHandlerNegotiating();
    void validateOperationHandlerEstablished(Operation* op);
    void unloadOperationHandler(Operation* op);
    Operation* retainOperationHandler(uint16_t sequence, bool mustExist, bool acceptNegotiating);
    static void operationHandlerOnGracefulFinished(Operation* op);
    Operation* getFinalOperationHandler();
    // Every operation has made its FIN: no driver gives the sender a message any more.
    bool isEveryFinRequested();
    bool hasNoAnyOperationHandlers();
    bool hasWorkingOperationHandlers();
    // Serving side: the negotiating operation (not retained), or null once the session may no
    // longer wait for one.
    Operation* waitForNextOperation();
    bool updateOperationHandlerOnStarted();
    void onPrivilegeSeparationPerformed();
    void onPrivilegeSeparationReverted() {}
    static bool shouldCheckStatus(int status) {
        return status != KFMP_SESS_DRIVER_DONE_ && status != KFMP_SESS_DRIVER_EXCEPTION_;
    }

    void nextMessage(const ::_kiv::proto::msg::KivpMessageSlots& slots, bool aborting, bool* sessionEnding,
                     int& status);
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

    bool isNotAnyMoreRequestesPerformed(int& status);
    bool isNotAnyMoreNotificationArizes(int& status);
    void noTransportWorkAnyMore(int& status);
    void noFurtherNotification(int& status);
    ::_kiv::proto::msg::KivpSignalMessage* takeIdlingTimeoutSignal();
    void completeIdlingTimeoutSignal();

private:
    using Rotation = std::list<Operation*>;
    struct Slots;

    static bool _isSessionLevelReason(uint16_t reason) {
        return reason == reason::IDLING_TIMEOUT || reason == reason::APPLICATION_ABORTED ||
               reason == reason::CONNECTION_REFUSED || reason == reason::NET_UNAVAIL;
    }
    void _registerOperation(Operation* op);
    void _unregisterOperation(Operation* op);
    Operation* _findOperation(uint16_t sequence, bool mustExist, bool acceptNegotiating);
    bool _hasOperation(Operation* op, bool acceptNegotiating);
    Operation* _nextRotation(Rotation& rotation, Rotation::iterator& cursor, Operation* start);
    bool _nextMessage(Operation* op, Slots& slots, bool aborting, bool* sessionEnding, int& status);
    void _nextSessionMessage(Slots& slots);
    void _onFinalize(Operation* op, Slots& slots, bool aborting, bool* sessionEnding);
    void _reportNextMessage(::_kiv::proto::msg::KivpMessage* message);
    bool _canIdling();
    bool _broadcastAnswer(bool requests, int& status);
    template <class Call>
    void _broadcast(int& status, Call call);
    template <class Call>
    void _forward(uint16_t sequence, int& status, Call call);
    void _updateMaxBufferSizeLimitManaged();
    void _logRegistry(int line, const char* format, Operation* op);
    KivpSessionProperties* _checkProps() const;
    KivpSessionPauseHandler* _checkPauseHandler() const;
    KivpSessionHandler* _checkSessHandler() const;
    ::_kiv::driver::KivdStringConverter* _checkSconv() const;

    std::mutex mutex_;
    std::condition_variable operationSignal_;
    uint32_t nextSleep_ = 1;
    std::unordered_map<uint16_t, Operation*> map_;
    std::list<Operation*> operations_;
    Rotation nextMessageRotation_;
    Rotation::iterator nextMessageCursor_;
    Rotation waitRotation_;
    Rotation::iterator waitCursor_;
    Rotation eventRotation_;
    Rotation::iterator eventCursor_;
    uint32_t idleTimeout_ = 0;
    long long idleTimeoutMicroseconds_ = 0;
    struct timeval idleReference_ {};
    std::unique_ptr<::_kiv::proto::msg::KivpSignalMessage> pendingSessionSignal_;
    bool idleTimeoutDetected_ = false;
    bool idleSignalCompleted_ = false;
    uint32_t failureNotices_ = 0;
    uint32_t completionNotices_ = 0;
    KivpSessionHandler* sessionHandler_ = nullptr;
    KivpSessionProperties* properties_ = nullptr;
    KivpSessionPauseHandler* pauseHandler_ = nullptr;
    Operation* negotiating_ = nullptr;
    ::_kiv::proto::interaction::listener::KivpOperationEventListener* operationListener_ = nullptr;
    ::_kiv::proto::interaction::listener::KivpMessageEventListener* messageListener_ = nullptr;
    ::_kiv::driver::KivdStringConverter* converter_ = nullptr;
    std::unique_ptr<::_kiv::proto::msg::KivpResponseMessage> pendingSessionResponse_;
};

}  // namespace _kiv::proto
