#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "driver/_session/kivd_session_operation_handler.h"
#include "foundation/rt/reasons.h"

namespace luzo::_rt {
class LuzoException;
}  // namespace luzo::_rt

namespace _kiv::_rt {
class KivFile;
}  // namespace _kiv::_rt

namespace _kiv::proto {
class KivpString;
}  // namespace _kiv::proto

namespace _kiv::proto::msg {
class KivpMessage;
class KivpRequestMessage;
class KivpResponseMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::driver::_session {

// The operation handler of a single-operation program (link, rename and the later ones), one
// per peer. The client puts the destination and as many sources as fit into the operation
// request, keeps the rest for the trailing requests of the running operation and learns from the
// response whether the operation may run; the serving side reads the request back, checks the
// destination before the response goes out and stamps its reason on it. The outcome is decided
// once, by whichever of request and response is stored second.
//
// Each operation gives its type, option bits, node properties and destination check; the
// exchange itself is the same for all of them.
class KivdSingleOperationSessionOperationHandler : public KivdSessionOperationHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdSingleOperationSessionOperationHandler";

    // Stage of the session hooks: the Hello, and the operation-parameter request and response.
    static constexpr int STAGE_HELLO_ = 1;
    static constexpr int STAGE_OPERATION_ = 2;
    // Source body flag: the source list is complete.
    static constexpr uint8_t SOURCE_FLAGS_COMPLETE_ = 0x80;

    static constexpr uint16_t REASON_FILE_NOT_FOUND_ = ::_kiv::reason::FILE_NOT_FOUND;
    static constexpr uint16_t REASON_FILE_ACCESS_DENIED_ = ::_kiv::reason::FILE_ACCESS_DENIED;
    static constexpr uint16_t REASON_NOT_DIRECTORY_ = ::_kiv::reason::NOT_DIRECTORY;
    static constexpr uint16_t REASON_FILE_OUT_OF_DOC_ROOT_ = ::_kiv::reason::FILE_OUT_OF_DOC_ROOT;
    static constexpr uint16_t REASON_INTERNAL_ERROR_ = ::_kiv::reason::INTERNAL_ERROR;

    ~KivdSingleOperationSessionOperationHandler() override;

    // Never handed to another process: both log "Internal error." and raise
    // KivInterProcessException.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    // The session hooks; only stage 2 carries the operation's parameters.
    void onNextMessage(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    bool isNextMessageRequired(int stage) override;
    void onComplete(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    void onCompleted(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    void onFail(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    void onFailed(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    void onNotify(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    void onNotified(::_kiv::proto::msg::KivpMessage* message, int stage) override;

    bool isInitiator() const override { return initiator_; }

    // Host encoding: on the client what went into the request, on the serving side what came.
    virtual const std::string& getDestination() const { return destination_; }
    virtual uint16_t getNumberOfSources() const { return static_cast<uint16_t>(sources_.size()); }
    // std::out_of_range at or past the count.
    virtual const std::string& getSource(uint16_t index) const { return sources_.at(index); }
    virtual bool isSourceSupplyFinished() const { return sourceSupplyFinished_; }
    // Client only (LuzoIllegalStateException otherwise): the source that did not fit first, then
    // those the node properties still hold, in command order; LuzoIllegalStateException when none
    // is left.
    virtual bool hasNextSupplyingSource();
    virtual std::string getNextSuppliyingSource();
    // Client only: whether any source path is relative.
    virtual bool hasRelativeSource();

    bool isInputAvailable() const { return inputAvailable_; }

protected:
    // The client: the base takes over both bundles.
    KivdSingleOperationSessionOperationHandler(bool established, uint16_t sequence, uint8_t type,
                                               ::_kiv::proto::KivpSessionProperties* properties,
                                               ::_kiv::proto::KivpSessionHandler* handler,
                                               ::_kiv::driver::KivdStringConverter* converter,
                                               const ::_kiv::node::KivnInitiatorProperties& nodeProperties,
                                               ::_kiv::node::KivnListeners* listeners,
                                               ::_kiv::node::KivnHandlers* handlers);
    // The serving side.
    KivdSingleOperationSessionOperationHandler(bool established, uint16_t sequence, uint8_t type,
                                               ::_kiv::proto::KivpSessionProperties* properties,
                                               ::_kiv::proto::KivpSessionHandler* handler,
                                               ::_kiv::driver::KivdStringConverter* converter,
                                               const ::_kiv::node::KivnResponderProperties& nodeProperties);

    // The client's operand (a path, an owner) in the transfer encoding, the caller owns it; one the
    // encoding cannot carry ends the run as KivpException with the unknown-encoding reason, the
    // failure line naming the operand and the cause.
    ::_kiv::proto::KivpString* _convertOperand(const std::string& operand) const;

    // What each operation gives.
    virtual const char* _className() const = 0;
    // The INFO line of an operation without destination or source.
    virtual const char* _noAvailableInputText() const = 0;
    // The client's clone of its node properties and the walk over its sources.
    virtual bool _hasNodeProperties() const = 0;
    virtual void _resetNodeSources() = 0;
    virtual bool _hasNextNodeSource() = 0;
    virtual std::string _nextNodeSource() = 0;
    // The serving side's check of the destination before the response goes out; it records its
    // reason with _setupAbortReason.
    virtual void _validateDestination() = 0;
    // Whether the destination is checked also when the request brought no usable input.
    virtual bool _validatesWithoutInput() const { return true; }

    // Where the client's paths travel: by default a destination and the source list. An
    // operation of paths only (its targets) has no destination and lists them its own way.
    virtual bool _carriesDestination() const { return true; }
    // Whether the operation runs only with some path; one that lists the working directory
    // without paths has input once its request was filled.
    virtual bool _needsPaths() const { return true; }
    virtual void _addRequestPath(::_kiv::proto::msg::KivpRequestMessage* request, uint16_t length,
                                 const uint8_t* bytes);
    virtual void _markRequestPathsComplete(::_kiv::proto::msg::KivpRequestMessage* request);
    // Called inside the handler of the message exception of a path that no longer fits: by
    // default the rest follows in trailing requests (INFO); `throw;` passes the exception on.
    virtual void _onRequestPathsOverflow();
    // The serving side's reading of the paths in host form; true when the list is complete.
    virtual bool _readRequestPaths(const ::_kiv::proto::msg::KivpRequestMessage& request,
                                   std::vector<std::string>& paths) const;
    // The operation's own records of the request, after the paths.
    virtual void _fillRequestRecords(::_kiv::proto::msg::KivpRequestMessage*) {}
    virtual void _readRequestRecords(::_kiv::proto::msg::KivpRequestMessage&) {}
    // A peer's path in host form.
    std::string _invert(uint16_t length, const uint8_t* bytes) const;

    // LuzoIllegalStateException without node properties (on the serving side).
    void _checkNodeProps(int line) const;
    void _setDestination(const std::string& destination) { destination_ = destination; }
    const std::vector<std::string>& _getSources() const { return sources_; }
    // A failure of a check: its chained messages at INFO, or its whole text at DEBUG when the log
    // shows DEBUG lines.
    void _logCheckFailure(const ::luzo::_rt::LuzoException& e, int line) const;
    // Whether the negotiated protocol version has the feature.
    bool _isSupported(int feature) const;
    // The serving side: 0 when the document areas let the destination be written (every path
    // without areas), else 0xAFFE outside them or 0xA003 refused. Asked before anything probes
    // the destination: the path itself when it is there, else its nearest existing parent.
    uint16_t _acquireDestination(const ::_kiv::_rt::KivFile& destination) const;

private:
    void _checkStage(int stage, bool alsoHello, int line) const;
    void _onNextRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    void _onNextResponse(::_kiv::proto::msg::KivpResponseMessage* response);
    void _requestOnNotified(::_kiv::proto::msg::KivpRequestMessage* request);
    void _responseOnNotified(::_kiv::proto::msg::KivpResponseMessage* response);
    void _onRequestCompleted(::_kiv::proto::msg::KivpRequestMessage* request);
    void _onResponseCompleted(::_kiv::proto::msg::KivpResponseMessage* response);
    // Under the mutex: stores the message and, when the other is there already, reports the
    // outcome.
    void _store(::_kiv::proto::msg::KivpRequestMessage* request, ::_kiv::proto::msg::KivpResponseMessage* response);

    mutable std::mutex mutex_;
    bool serving_ = false;
    bool initiator_ = false;
    bool inputAvailable_ = false;
    ::_kiv::proto::msg::KivpRequestMessage* request_ = nullptr;
    ::_kiv::proto::msg::KivpResponseMessage* response_ = nullptr;
    ::_kiv::proto::msg::KivpMessage* nextMessage_ = nullptr;
    std::string destination_;
    std::vector<std::string> sources_;
    bool sourceSupplyFinished_ = false;
    std::string pendingSource_;
    bool hasPendingSource_ = false;
};

}  // namespace _kiv::driver::_session
