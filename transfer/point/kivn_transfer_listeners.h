/*
 * Declares the two bundles of callbacks that accompany a transfer, one for listeners that are told
 * about events and one for handlers that answer questions. Each is filled once at creation and
 * afterwards only read through its getters, as there are no setters. The listener bundle owns the
 * wrappers it puts before the caller's event listeners, and the end point reads failure reasons
 * back from those wrappers. The other pointers are borrowed, so their targets must live as long as
 * they are used through a bundle.
 */
#pragma once

#include <memory>

#include "protocol/session/records/kivn_handlers.h"
#include "protocol/session/records/kivn_listeners.h"
#include "transfer/point/kivn_transfer_event_listeners.h"

namespace _kiv::driver::transfer {
// Named only, because the bundles store and return pointers to these types and do not call them
// here. Code that calls through such a pointer has to include the full definition.
class KivdTransferOutputParser;
}  // namespace _kiv::driver::transfer
namespace _kiv::driver::transfer::initiator {
class KivdiTransferOutputListener;
}  // namespace _kiv::driver::transfer::initiator
namespace _kiv::driver::transfer::responder {
class KivdrTransferOutputListener;
}  // namespace _kiv::driver::transfer::responder
namespace _kiv::driver::transfer::interaction {
class KivdtOverwriteConfirmationEventHandler;
class KivdTransferFileFilterEventHandler;
}  // namespace _kiv::driver::transfer::interaction

namespace _kiv::node {

// A transfer caller's listeners. The driver never sees the caller's event listeners directly:
// the bundle always puts a wrapper of each side in front of them (and owns the two wrappers);
// the output listeners and the base's listeners are the caller's.
class KivnTransferListeners : public KivnListeners {
public:
    // Passed to the exception as the place of failure when createInstance runs out of memory.
    static constexpr const char* CLAZZ = "_kiv::node::KivnTransferListeners";
    using InitiatorOutputListener = ::_kiv::driver::transfer::initiator::KivdiTransferOutputListener;
    using ResponderOutputListener = ::_kiv::driver::transfer::responder::KivdrTransferOutputListener;

    // The caller's event listeners may be null; their wrappers are made all the same. The flag
    // directoriesOmittedIsSuccess goes to both wrappers, while each replaceDefault flag concerns
    // one side and has an effect only if that side's listener is given.
    static KivnTransferListeners* createInstance(
        bool directoriesOmittedIsSuccess, ::_kiv::driver::transfer::initiator::KivdtiEventListener* initiatorListener,
        ::_kiv::driver::transfer::responder::KivdtrEventListener* responderListener,
        InitiatorOutputListener* initiatorOutputListener, ResponderOutputListener* responderOutputListener,
        AuthenticationListener* authentication, ConnectionListener* connection,
        HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
        OperationListener* operation, SocketStatisticsListener* socketStatistics,
        QwtpStatisticsListener* qwtpStatistics, WebSocketStatisticsListener* webSocketStatistics,
        KivnApplicationStatisticsListener* applicationStatistics, bool initiatorReplaceDefault,
        bool responderReplaceDefault);

    // Deleting the copy also leaves the class without a move, so the address of a bundle and of
    // its wrappers stays the same for its whole life.
    KivnTransferListeners(const KivnTransferListeners&) = delete;
    KivnTransferListeners& operator=(const KivnTransferListeners&) = delete;
    ~KivnTransferListeners() override;

    // Not null for a bundle from createInstance, and valid until the bundle is destroyed. The
    // return type is the wrapper and not the driver's interface, so that callers can also reach
    // getReasonFile(), getReasons() and setEndBell().
    KivnTransferInitiatorEventListener* getInitiatorEventListener() const { return initiatorEventListener_.get(); }
    KivnTransferResponderEventListener* getResponderEventListener() const { return responderEventListener_.get(); }
    // Null when the caller gave no output listener, unlike the event listeners above, since
    // nothing is put in its place.
    InitiatorOutputListener* getInitiatorOutputListener() const { return initiatorOutputListener_; }
    ResponderOutputListener* getResponderOutputListener() const { return responderOutputListener_; }

private:
    // Private, so that a bundle is made through createInstance, which supplies both wrappers.
    KivnTransferListeners(const KivnListeners& base, std::unique_ptr<KivnTransferInitiatorEventListener> initiator,
                          std::unique_ptr<KivnTransferResponderEventListener> responder,
                          InitiatorOutputListener* initiatorOutputListener,
                          ResponderOutputListener* responderOutputListener);

    // The wrappers' only owners. Each wrapper in turn borrows the caller's listener, which is not
    // deleted with it.
    std::unique_ptr<KivnTransferInitiatorEventListener> initiatorEventListener_;
    std::unique_ptr<KivnTransferResponderEventListener> responderEventListener_;
    // Borrowed from the caller.
    InitiatorOutputListener* initiatorOutputListener_ = nullptr;
    ResponderOutputListener* responderOutputListener_ = nullptr;
};

// A transfer caller's handlers: the overwrite and file-filter questions of each side and the
// parser of an earlier output record file. Owns none of them; a transfer has no WebSocket proxy
// handler of its own.
class KivnTransferHandlers : public KivnHandlers {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnTransferHandlers";
    using OverwriteHandler = ::_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEventHandler;
    using FileFilterHandler = ::_kiv::driver::transfer::interaction::KivdTransferFileFilterEventHandler;
    using OutputParser = ::_kiv::driver::transfer::KivdTransferOutputParser;

    // Returns a new bundle that the caller must release or pass on, for example to the factory,
    // which takes it over.
    static KivnTransferHandlers* createInstance(OverwriteHandler* initiatorOverwrite,
                                                OverwriteHandler* responderOverwrite,
                                                FileFilterHandler* initiatorFilter, FileFilterHandler* responderFilter,
                                                OutputParser* outputParser,
                                                KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation,
                                                PassphraseInputHandler* passphraseInput,
                                                UsernameInputHandler* usernameInput);
    // The last base argument is the WebSocket proxy handler, fixed at null here. This constructor
    // takes what it is given without checks, so a null handler stays null and is returned as such
    // by its getter.
    KivnTransferHandlers(OverwriteHandler* initiatorOverwrite, OverwriteHandler* responderOverwrite,
                         FileFilterHandler* initiatorFilter, FileFilterHandler* responderFilter,
                         OutputParser* outputParser, KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation,
                         PassphraseInputHandler* passphraseInput, UsernameInputHandler* usernameInput)
        : KivnHandlers(knownHostsKeyConfirmation, passphraseInput, usernameInput, nullptr),
          initiatorOverwrite_(initiatorOverwrite),
          responderOverwrite_(responderOverwrite),
          initiatorFilter_(initiatorFilter),
          responderFilter_(responderFilter),
          outputParser_(outputParser) {}
    ~KivnTransferHandlers() override = default;

    // The two sides keep separate handlers, so one can be set while the other is null. A caller
    // that wants the same answer on both sides passes the same pointer twice.
    OverwriteHandler* getInitiatorOverwriteConfirmationEventHandler() const { return initiatorOverwrite_; }
    OverwriteHandler* getResponderOverwriteConfirmationEventHandler() const { return responderOverwrite_; }
    FileFilterHandler* getInitiatorTransferFileFilterEventHandler() const { return initiatorFilter_; }
    FileFilterHandler* getResponderTransferFileFilterEventHandler() const { return responderFilter_; }
    OutputParser* getOutputParser() const { return outputParser_; }

private:
    // Borrowed pointers; the defaulted destructor leaves their targets alone.
    OverwriteHandler* initiatorOverwrite_ = nullptr;
    OverwriteHandler* responderOverwrite_ = nullptr;
    FileFilterHandler* initiatorFilter_ = nullptr;
    FileFilterHandler* responderFilter_ = nullptr;
    OutputParser* outputParser_ = nullptr;
};

}  // namespace _kiv::node
