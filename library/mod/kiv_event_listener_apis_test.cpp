#include "library/mod/kiv_event_listener_apis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/evt/kiv_operation_events.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_text_block_messages.h"

namespace {

using namespace ::kiv::evt::session;
using namespace ::kiv::evt::transfer;
using ::kiv::_mod::KivdtiEventListenerAPI;
using ::kiv::_mod::KivdtrEventListenerAPI;
using ::kiv::_mod::KivpAuthenticationEventListenerAPI;
using ::kiv::_mod::KivpConnectionEventListenerAPI;
using ::kiv::_mod::KivpOperationEventListenerAPI;
using ::kiv::_mod::KivpSessionEventListenerAPI;
namespace pi = ::_kiv::proto::interaction;
namespace msg = ::_kiv::proto::msg;
using RunEvent = ::_kiv::driver::transfer::KivdtEvent;
using IFile = ::_kiv::driver::transfer::initiator::KivdtiFileEvent;
using ISync = ::_kiv::driver::transfer::initiator::KivdtiSyncFileEvent;
using RFile = ::_kiv::driver::transfer::responder::KivdtrFileEvent;
using RSync = ::_kiv::driver::transfer::responder::KivdtrSyncFileEvent;

// Each public call as "operation fields", in order.
using Calls = std::vector<std::string>;

std::string fields(const KivTransferEvent& e) { return std::to_string(e.getReason()); }

template <class FileEvent>
std::string fileFields(const FileEvent& e, int64_t progress) {
    return std::to_string(e.getSourceIndex()) + "/" + std::to_string(e.getSequence()) + "/" +
           std::to_string(e.getOperationType()) + "/" + std::to_string(e.getPerformAsLink()) + "/" +
           std::to_string(e.getFileReferentType()) + "/" + e.getPath() + "/" + e.getSourcePath() + "/" +
           e.getDestinationPath() + "/" + std::to_string(e.getReason()) + "/" + std::to_string(e.getSize()) + "/" +
           std::to_string(progress) + "/" + std::to_string(e.getResumePosition());
}
std::string fields(const KivTransferInitiatorFileEvent& e) { return fileFields(e, e.getSizeReadOrWritten()); }
std::string fields(const KivTransferResponderFileEvent& e) { return fileFields(e, e.getSizeWritten()); }
std::string fields(const KivTransferInitiatorFileSyncEvent& e) {
    return std::to_string(e.getSequence()) + "/" + e.getPath() + "/" + std::to_string(e.getReason());
}
std::string fields(const KivTransferResponderFileSyncEvent& e) {
    return std::to_string(e.getSequence()) + "/" + e.getPath() + "/" + std::to_string(e.isDeleted()) + "/" +
           std::to_string(e.getReason());
}
std::string fields(const KivConnectionEvent& e) {
    return e.getHostname() + "/" + std::to_string(e.getPortNumber()) + "/" + std::to_string(e.getErrno()) + "/" +
           e.getWssCipherName() + "/" + e.getWssCipherDescription();
}
std::string fields(const KivSessionEvent& e) {
    return std::to_string(e.getReason()) + "/" + e.getServerKeyAlgorithm() + "/" + e.getServerKeyFingerPrint() + "/" +
           e.getEncryptionCipher();
}
std::string fields(const KivOperationEvent& e) {
    return std::to_string(e.getSequence()) + "/" + std::to_string(e.getType()) + "/" +
           std::to_string(e.getPayloadLength()) + "/" + std::to_string(e.getTextLength()) + "/" +
           std::to_string(e.getReason());
}

#define KIV_RECORD(op, Record) \
    void op(const Record& e) override { calls.push_back(std::string(#op) + " " + fields(e)); }

class InitiatorRecorder : public KivTransferInitiatorEventListener {
public:
    Calls calls;
    KIV_RECORD(transferBegun, KivTransferEvent)
    KIV_RECORD(filesListed, KivTransferEvent)
    KIV_RECORD(transferCompleted, KivTransferEvent)
    KIV_RECORD(transferFailed, KivTransferEvent)
    KIV_RECORD(fileWaiting, KivTransferInitiatorFileEvent)
    KIV_RECORD(filePreConfirming, KivTransferInitiatorFileEvent)
    KIV_RECORD(filePreConfirmed, KivTransferInitiatorFileEvent)
    KIV_RECORD(fileConfirming, KivTransferInitiatorFileEvent)
    KIV_RECORD(fileAccepted, KivTransferInitiatorFileEvent)
    KIV_RECORD(fileTransferring, KivTransferInitiatorFileEvent)
    KIV_RECORD(fileRead, KivTransferInitiatorFileEvent)
    KIV_RECORD(fileReadFinished, KivTransferInitiatorFileEvent)
    KIV_RECORD(fileSupplyFinished, KivTransferInitiatorFileEvent)
    KIV_RECORD(fileWriteStartReceived, KivTransferInitiatorFileEvent)
    KIV_RECORD(fileWrittenReceived, KivTransferInitiatorFileEvent)
    KIV_RECORD(fileWriteFinishReceived, KivTransferInitiatorFileEvent)
    KIV_RECORD(fileCompleted, KivTransferInitiatorFileEvent)
    KIV_RECORD(fileRejected, KivTransferInitiatorFileEvent)
    KIV_RECORD(fileFailed, KivTransferInitiatorFileEvent)
    KIV_RECORD(syncFileWaiting, KivTransferInitiatorFileSyncEvent)
    KIV_RECORD(syncFileConfirming, KivTransferInitiatorFileSyncEvent)
    KIV_RECORD(syncFileConfirmed, KivTransferInitiatorFileSyncEvent)
    KIV_RECORD(syncFileCompleted, KivTransferInitiatorFileSyncEvent)
    KIV_RECORD(syncFileRejected, KivTransferInitiatorFileSyncEvent)
    KIV_RECORD(syncFileFailed, KivTransferInitiatorFileSyncEvent)
};

class ResponderRecorder : public KivTransferResponderEventListener {
public:
    Calls calls;
    KIV_RECORD(transferBegun, KivTransferEvent)
    KIV_RECORD(filesListed, KivTransferEvent)
    KIV_RECORD(transferCompleted, KivTransferEvent)
    KIV_RECORD(transferFailed, KivTransferEvent)
    KIV_RECORD(fileWaiting, KivTransferResponderFileEvent)
    KIV_RECORD(filePreConfirming, KivTransferResponderFileEvent)
    KIV_RECORD(filePreConfirmed, KivTransferResponderFileEvent)
    KIV_RECORD(fileConfirming, KivTransferResponderFileEvent)
    KIV_RECORD(fileAccepted, KivTransferResponderFileEvent)
    KIV_RECORD(fileTransferring, KivTransferResponderFileEvent)
    KIV_RECORD(fileWritten, KivTransferResponderFileEvent)
    KIV_RECORD(fileFinReceived, KivTransferResponderFileEvent)
    KIV_RECORD(fileWriteFinished, KivTransferResponderFileEvent)
    KIV_RECORD(fileCompleted, KivTransferResponderFileEvent)
    KIV_RECORD(fileRejected, KivTransferResponderFileEvent)
    KIV_RECORD(fileFailed, KivTransferResponderFileEvent)
    KIV_RECORD(syncFileWaiting, KivTransferResponderFileSyncEvent)
    KIV_RECORD(syncFileConfirming, KivTransferResponderFileSyncEvent)
    KIV_RECORD(syncFileAccepted, KivTransferResponderFileSyncEvent)
    KIV_RECORD(syncFileCompleted, KivTransferResponderFileSyncEvent)
    KIV_RECORD(syncFileRejected, KivTransferResponderFileSyncEvent)
    KIV_RECORD(syncFileFailed, KivTransferResponderFileSyncEvent)
};

class ConnectionRecorder : public KivConnectionEventListener {
public:
    Calls calls;
    KIV_RECORD(hostnameResolving, KivConnectionEvent)
    KIV_RECORD(hostnameResolved, KivConnectionEvent)
    KIV_RECORD(hostnameResolutionFailed, KivConnectionEvent)
    KIV_RECORD(connectionPreparing, KivConnectionEvent)
    KIV_RECORD(connectionPrepared, KivConnectionEvent)
    KIV_RECORD(connectionConnecting, KivConnectionEvent)
    KIV_RECORD(connectionConnected, KivConnectionEvent)
    KIV_RECORD(connectionConnectFailed, KivConnectionEvent)
    KIV_RECORD(connectionClosed, KivConnectionEvent)
    KIV_RECORD(connectionAborted, KivConnectionEvent)
};

class SessionRecorder : public KivSessionEventListener {
public:
    Calls calls;
    KIV_RECORD(sessionNegotiating, KivSessionEvent)
    KIV_RECORD(sessionNegotiated, KivSessionEvent)
    KIV_RECORD(sessionNegotiationFailed, KivSessionEvent)
    KIV_RECORD(sessionClosed, KivSessionEvent)
    KIV_RECORD(sessionAborted, KivSessionEvent)
};

class OperationRecorder : public KivOperationEventListener {
public:
    Calls calls;
    KIV_RECORD(operationNegotiating, KivOperationEvent)
    KIV_RECORD(operationNegotiated, KivOperationEvent)
    KIV_RECORD(operationNegotiationFailed, KivOperationEvent)
    KIV_RECORD(operationLoaded, KivOperationEvent)
    KIV_RECORD(operationFinished, KivOperationEvent)
    KIV_RECORD(operationUnloaded, KivOperationEvent)
    KIV_RECORD(dataChunkMessageTaken, KivOperationEvent)
    KIV_RECORD(dataChunkMessageSent, KivOperationEvent)
    KIV_RECORD(dataChunkMessageSendingFailed, KivOperationEvent)
    KIV_RECORD(dataChunkMessageReceived, KivOperationEvent)
    KIV_RECORD(dataChunkMessageNotified, KivOperationEvent)
    KIV_RECORD(textBlockMessageTaken, KivOperationEvent)
    KIV_RECORD(textBlockMessageSent, KivOperationEvent)
    KIV_RECORD(textBlockMessageSendingFailed, KivOperationEvent)
    KIV_RECORD(textBlockMessageReceived, KivOperationEvent)
    KIV_RECORD(textBlockMessageNotified, KivOperationEvent)
};

// Copies what it sees, the pass phrase's address included, for the ownership checks.
class AuthenticationRecorder : public KivAuthenticationEventListener {
public:
    struct Seen {
        std::string operation;
        std::string hostname;
        std::string username;
        const char* passphraseAddress;
        std::string passphrase;
        bool hasPassphrase;
        uint16_t reason;
    };
    std::vector<Seen> seen;

    void authenticationStarted(const KivAuthenticationEvent& e) override { keep("authenticationStarted", e); }
    void authenticationCompleted(const KivAuthenticationEvent& e) override { keep("authenticationCompleted", e); }
    void authenticationFailed(const KivAuthenticationEvent& e) override { keep("authenticationFailed", e); }

private:
    void keep(const char* operation, const KivAuthenticationEvent& e) {
        seen.push_back({operation, e.getHostname(), e.getUsername(), e.getPassphrase(),
                        e.getPassphrase() != nullptr ? e.getPassphrase() : "", e.getPassphrase() != nullptr,
                        e.getReason()});
    }
};

#undef KIV_RECORD

// A file event with distinct values everywhere: directory exit, a link to a device.
IFile initiatorFile() {
    IFile event;
    event.setValues(3, 0x11, false, true, true, false, true, false, "p", "s", "d", 0x8001, 100, 40, 10);
    return event;
}

RFile responderFile() {
    RFile event;
    event.setValues(4, 0x22, true, false, false, true, false, false, "rp", "rs", "rd", 0x8002, 200, 60, 20);
    return event;
}

TEST(KivdtiEventListenerAPITest, EachEngineCallbackReachesItsPublicOperationWithItsFields) {
    // identity of initiatorFile(), then reason / size / size read or written / resume position.
    const std::string id = "3/17/3/1/4/p/s/d/";
    struct Row {
        std::function<void(KivdtiEventListenerAPI&)> raise;
        std::string expected;  // empty: nothing
    };
    IFile file = initiatorFile();
    RunEvent run;
    run.setValues(0x9FFD);
    ISync sync;
    sync.setValues(9, "gone", 0x8003);
    const std::vector<Row> rows = {
        {[&](auto& a) { a.onBegin(run); }, "transferBegun 40957"},
        {[&](auto& a) { a.onListed(run); }, "filesListed 40957"},
        {[&](auto& a) { a.onCompleted(run); }, "transferCompleted 40957"},
        {[&](auto& a) { a.onFailed(run); }, "transferFailed 40957"},
        {[&](auto& a) { a.fileOnWaiting(file); }, "fileWaiting " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnPreConfirming(file); }, "filePreConfirming " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnPreConfirmed(file); }, "filePreConfirmed " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnConfirming(file); }, "fileConfirming " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnAccepted(file); }, "fileAccepted " + id + "0/100/0/10"},
        {[&](auto& a) { a.fileOnTransfer(file); }, "fileTransferring " + id + "0/100/0/10"},
        {[&](auto& a) { a.fileOnRead(file); }, "fileRead " + id + "0/0/40/0"},
        {[&](auto& a) { a.fileOnReadFinished(file); }, "fileReadFinished " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnSupplyFinished(file); }, "fileSupplyFinished " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnWStartReceived(file); }, "fileWriteStartReceived " + id + "0/100/0/0"},
        {[&](auto& a) { a.fileOnWrittenReceived(file); }, "fileWrittenReceived " + id + "0/0/40/0"},
        {[&](auto& a) { a.fileOnWFinReceived(file); }, "fileWriteFinishReceived " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnCompleted(file); }, "fileCompleted " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnRejected(file); }, "fileRejected " + id + "32769/0/0/0"},
        {[&](auto& a) { a.fileOnError(file); }, "fileFailed " + id + "32769/0/0/0"},
        {[&](auto& a) { a.syncFileOnWaiting(sync); }, "syncFileWaiting 9/gone/0"},
        {[&](auto& a) { a.syncFileOnConfirming(sync); }, "syncFileConfirming 9/gone/0"},
        {[&](auto& a) { a.syncFileOnConfirmed(sync); }, "syncFileConfirmed 9/gone/0"},
        {[&](auto& a) { a.syncFileOnSyncing(sync); }, ""},
        {[&](auto& a) { a.syncFileOnCompleted(sync); }, "syncFileCompleted 9/gone/0"},
        {[&](auto& a) { a.syncFileOnRejected(sync); }, "syncFileRejected 9/gone/32771"},
        {[&](auto& a) { a.syncFileOnError(sync); }, "syncFileFailed 9/gone/32771"},
    };
    for (const Row& row : rows) {
        InitiatorRecorder recorder;
        std::unique_ptr<KivdtiEventListenerAPI> adapter(KivdtiEventListenerAPI::createInstance(&recorder));
        row.raise(*adapter);
        EXPECT_EQ(recorder.calls, row.expected.empty() ? Calls {} : Calls {row.expected}) << row.expected;
    }
}

TEST(KivdtrEventListenerAPITest, EachEngineCallbackReachesItsPublicOperationWithItsFields) {
    const std::string id = "4/34/2/0/2/rp/rs/rd/";
    struct Row {
        std::function<void(KivdtrEventListenerAPI&)> raise;
        std::string expected;
    };
    RFile file = responderFile();
    RunEvent run;
    run.setValues(5);
    RSync sync;
    sync.setValues(8, "old", true, 0x8004);
    const std::vector<Row> rows = {
        {[&](auto& a) { a.onBegin(run); }, "transferBegun 5"},
        {[&](auto& a) { a.onListed(run); }, "filesListed 5"},
        {[&](auto& a) { a.onCompleted(run); }, "transferCompleted 5"},
        {[&](auto& a) { a.onFailed(run); }, "transferFailed 5"},
        {[&](auto& a) { a.fileOnWaiting(file); }, "fileWaiting " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnPreConfirming(file); }, "filePreConfirming " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnPreConfirmed(file); }, "filePreConfirmed " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnConfirming(file); }, "fileConfirming " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnAccepted(file); }, "fileAccepted " + id + "0/200/0/20"},
        {[&](auto& a) { a.fileOnTransfer(file); }, "fileTransferring " + id + "0/200/0/20"},
        {[&](auto& a) { a.fileOnWritten(file); }, "fileWritten " + id + "0/0/60/0"},
        {[&](auto& a) { a.fileOnFinReceived(file); }, "fileFinReceived " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnWriteFinished(file); }, "fileWriteFinished " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnCompleted(file); }, "fileCompleted " + id + "0/0/0/0"},
        {[&](auto& a) { a.fileOnRejected(file); }, "fileRejected " + id + "32770/0/0/0"},
        {[&](auto& a) { a.fileOnError(file); }, "fileFailed " + id + "32770/0/0/0"},
        {[&](auto& a) { a.syncFileOnWaiting(sync); }, "syncFileWaiting 8/old/0/0"},
        {[&](auto& a) { a.syncFileOnConfirming(sync); }, "syncFileConfirming 8/old/0/0"},
        {[&](auto& a) { a.syncFileOnAccepted(sync); }, "syncFileAccepted 8/old/0/0"},
        {[&](auto& a) { a.syncFileOnSyncing(sync); }, ""},
        // Only a completed sync file says whether it was deleted.
        {[&](auto& a) { a.syncFileOnCompleted(sync); }, "syncFileCompleted 8/old/1/0"},
        {[&](auto& a) { a.syncFileOnRejected(sync); }, "syncFileRejected 8/old/0/32772"},
        {[&](auto& a) { a.syncFileOnError(sync); }, "syncFileFailed 8/old/0/32772"},
    };
    for (const Row& row : rows) {
        ResponderRecorder recorder;
        std::unique_ptr<KivdtrEventListenerAPI> adapter(KivdtrEventListenerAPI::createInstance(&recorder));
        row.raise(*adapter);
        EXPECT_EQ(recorder.calls, row.expected.empty() ? Calls {} : Calls {row.expected}) << row.expected;
    }
}

pi::KivpConnectionEvent connectionEvent() {
    pi::KivpConnectionEvent event;
    event.setHostname("h");
    event.setPortNumber(874);
    event.setErrno(113);
    event.setWssCipherName("TLS_AES_128_GCM_SHA256");
    event.setWssCipherDescription("desc");
    return event;
}

TEST(KivpConnectionEventListenerAPITest, EachEngineCallbackReachesItsPublicOperationWithItsFields) {
    const std::string all = "h/874/113/TLS_AES_128_GCM_SHA256/desc";
    pi::KivpConnectionEvent connection = connectionEvent();
    pi::KivpHostnameResolutionEvent resolved;
    resolved.setInput("r", 80);
    pi::KivpHostnameResolutionEvent refused;
    refused.setInput("r", 80);
    refused.setResult(111);
    struct Row {
        std::function<void(KivpConnectionEventListenerAPI&)> raise;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {[&](auto& a) { a.onPerforming(resolved); }, "hostnameResolving r/80/0//"},
        {[&](auto& a) { a.onPerformed(resolved); }, "hostnameResolved r/80/0//"},
        {[&](auto& a) { a.onPerformed(refused); }, "hostnameResolutionFailed r/80/111//"},
        {[&](auto& a) { a.onCreating(connection); }, "connectionPreparing " + all},
        {[&](auto& a) { a.onCreated(connection); }, ""},
        {[&](auto& a) { a.onSettingUp(connection); }, ""},
        {[&](auto& a) { a.onSetUp(connection); }, "connectionPrepared " + all},
        {[&](auto& a) { a.onConnecting(connection); }, "connectionConnecting " + all},
        {[&](auto& a) { a.onConnected(connection); }, "connectionConnected " + all},
        {[&](auto& a) { a.onConnectFailed(connection); }, "connectionConnectFailed " + all},
        {[&](auto& a) { a.onClosed(connection); }, "connectionClosed " + all},
        {[&](auto& a) { a.onAborted(connection); }, "connectionAborted " + all},
        {[&](auto& a) { a.onInputShutdown(connection); }, ""},
        {[&](auto& a) { a.onOutputShutdown(connection); }, ""},
    };
    for (const Row& row : rows) {
        ConnectionRecorder recorder;
        std::unique_ptr<KivpConnectionEventListenerAPI> adapter(
            KivpConnectionEventListenerAPI::createInstance(&recorder));
        row.raise(*adapter);
        EXPECT_EQ(recorder.calls, row.expected.empty() ? Calls {} : Calls {row.expected}) << row.expected;
    }
}

TEST(KivpConnectionEventListenerAPITest, BothEngineBasesReachTheSameListener) {
    ConnectionRecorder recorder;
    std::unique_ptr<KivpConnectionEventListenerAPI> adapter(KivpConnectionEventListenerAPI::createInstance(&recorder));
    ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener* resolution = adapter.get();
    ::_kiv::proto::interaction::listener::KivpConnectionEventListener* connection = adapter.get();
    pi::KivpHostnameResolutionEvent resolved;
    resolved.setInput("r", 80);
    resolution->onPerformed(resolved);
    connection->onConnected(connectionEvent());
    EXPECT_EQ(recorder.calls, (Calls {"hostnameResolved r/80/0//",
                                      "connectionConnected h/874/113/TLS_AES_128_GCM_SHA256/desc"}));
}

TEST(KivpAuthenticationEventListenerAPITest, PassPhraseIsCopiedIntoTheRecordAndEveryFieldGoesOut) {
    AuthenticationRecorder recorder;
    std::unique_ptr<KivpAuthenticationEventListenerAPI> adapter(
        KivpAuthenticationEventListenerAPI::createInstance(&recorder));
    pi::KivpAuthenticationEvent event;
    event.setHostname("h");
    event.setUsername("alice");
    event.setPassphrase("open sesame");
    event.setReason(0x8042);
    adapter->onStarted(event);
    adapter->onAuthenticated(event);
    adapter->onFailed(event);
    ASSERT_EQ(recorder.seen.size(), 3u);
    const char* operations[] = {"authenticationStarted", "authenticationCompleted", "authenticationFailed"};
    for (size_t i = 0; i < 3; ++i) {
        const auto& seen = recorder.seen[i];
        EXPECT_EQ(seen.operation, operations[i]);
        EXPECT_EQ(seen.hostname, "h");
        EXPECT_EQ(seen.username, "alice");
        ASSERT_TRUE(seen.hasPassphrase);
        EXPECT_EQ(seen.passphrase, "open sesame");
        EXPECT_NE(seen.passphraseAddress, event.getPassphrase());
        EXPECT_EQ(seen.reason, 0x8042);
    }

    pi::KivpAuthenticationEvent withoutPassphrase;
    withoutPassphrase.setReason(7);
    adapter->onFailed(withoutPassphrase);
    ASSERT_EQ(recorder.seen.size(), 4u);
    EXPECT_FALSE(recorder.seen[3].hasPassphrase);
    EXPECT_EQ(recorder.seen[3].reason, 7);
}

TEST(KivpSessionEventListenerAPITest, EachEngineCallbackCarriesTheSessionValues) {
    pi::KivpSessionEvent event;
    event.setReason(0xBFF9);
    event.setServerKeyAlgorithm("ssh-ed25519");
    event.setServerKeyFingerPrint("SHA256:abc");
    event.setEncryptionCipher("AES256/GCM");
    SessionRecorder recorder;
    std::unique_ptr<KivpSessionEventListenerAPI> adapter(KivpSessionEventListenerAPI::createInstance(&recorder));
    adapter->onNegotiating(event);
    adapter->onNegotiated(event);
    adapter->onNegotiationFailed(event);
    adapter->onClosed(event);
    adapter->onAborted(event);
    const std::string values = " 49145/ssh-ed25519/SHA256:abc/AES256/GCM";
    EXPECT_EQ(recorder.calls, (Calls {"sessionNegotiating" + values, "sessionNegotiated" + values,
                                      "sessionNegotiationFailed" + values, "sessionClosed" + values,
                                      "sessionAborted" + values}));
}

void* heapBytes(size_t length) {
    void* bytes = std::malloc(length == 0 ? 1 : length);
    std::memset(bytes, 'x', length);
    return bytes;
}

std::unique_ptr<msg::KivpMultipleDataChunkMessage> chunks(const std::vector<size_t>& lengths, uint16_t sequence) {
    std::unique_ptr<msg::KivpMultipleDataChunkMessage> message(msg::KivpMultipleDataChunkMessage::createInstance());
    message->setOperationSequence(sequence);
    uint64_t offset = 0;
    for (size_t length : lengths) {
        message->setFileSequence(1);
        message->setData(offset, length, heapBytes(length), 0, false, 0);
        message->fixDataChunkSlice();
        offset += length;
    }
    return message;
}

std::unique_ptr<msg::KivpMultipleTextBlockMessage> texts(const std::vector<std::string>& blocks, uint16_t sequence) {
    std::unique_ptr<msg::KivpMultipleTextBlockMessage> message(msg::KivpMultipleTextBlockMessage::createInstance());
    message->setOperationSequence(sequence);
    for (const std::string& text : blocks) {
        message->setTextBlockText(static_cast<uint16_t>(text.size()), text.data());
        message->fixTextBlock();
    }
    return message;
}

TEST(KivpOperationEventListenerAPITest, MessagesReachTheDataChunkOrTextBlockOperationByTheirLengths) {
    auto data = chunks({100, 28}, 0x1234);
    auto empty = chunks({0, 0}, 5);
    auto text = texts({"ab", "cde", ""}, 0x77);
    auto single = msg::KivpSingleDataChunkMessage::createInstance(2);
    std::unique_ptr<msg::KivpSingleDataChunkMessage> singleOwner(single);
    single->setOperationSequence(3);
    single->setData(0, 64, heapBytes(64), 0, false, 0);

    struct Row {
        msg::KivpMessage* message;
        void (KivpOperationEventListenerAPI::*callback)(const pi::KivpMessageEvent&);
        std::string expected;
    };
    using A = KivpOperationEventListenerAPI;
    const std::vector<Row> rows = {
        {data.get(), &A::onNextMessage, "dataChunkMessageTaken 4660/0/128/0/0"},
        {data.get(), &A::onSent, "dataChunkMessageSent 4660/0/128/0/0"},
        {data.get(), &A::onSendingFailed, "dataChunkMessageSendingFailed 4660/0/128/0/0"},
        {data.get(), &A::onReceived, "dataChunkMessageReceived 4660/0/128/0/0"},
        {data.get(), &A::onNotified, "dataChunkMessageNotified 4660/0/128/0/0"},
        {single, &A::onSent, "dataChunkMessageSent 3/0/64/0/0"},
        {text.get(), &A::onNextMessage, "textBlockMessageTaken 119/0/0/5/0"},
        {text.get(), &A::onSent, "textBlockMessageSent 119/0/0/5/0"},
        {text.get(), &A::onSendingFailed, "textBlockMessageSendingFailed 119/0/0/5/0"},
        {text.get(), &A::onReceived, "textBlockMessageReceived 119/0/0/5/0"},
        {text.get(), &A::onNotified, "textBlockMessageNotified 119/0/0/5/0"},
        {empty.get(), &A::onSent, ""},
        {nullptr, &A::onReceived, ""},
    };
    for (const Row& row : rows) {
        OperationRecorder recorder;
        std::unique_ptr<A> adapter(A::createInstance(&recorder));
        pi::KivpMessageEvent event;
        event.setMessage(row.message);
        ((*adapter).*row.callback)(event);
        EXPECT_EQ(recorder.calls, row.expected.empty() ? Calls {} : Calls {row.expected}) << row.expected;
    }
    // The walk starts from the first chunk every time.
    OperationRecorder again;
    std::unique_ptr<A> adapter(A::createInstance(&again));
    pi::KivpMessageEvent event;
    event.setMessage(data.get());
    adapter->onSent(event);
    adapter->onSent(event);
    EXPECT_EQ(again.calls, (Calls {"dataChunkMessageSent 4660/0/128/0/0", "dataChunkMessageSent 4660/0/128/0/0"}));
}

TEST(KivpOperationEventListenerAPITest, OperationEventsCarrySequenceTypeAndReasonAndFinishedReachesNothing) {
    pi::KivpOperationEvent event;
    event.setSequence(12);
    event.setType(0x21);
    event.setReason(0x8005);
    OperationRecorder recorder;
    std::unique_ptr<KivpOperationEventListenerAPI> adapter(KivpOperationEventListenerAPI::createInstance(&recorder));
    adapter->onNegotiating(event);
    adapter->onNegotiated(event);
    adapter->onNegotiationFailed(event);
    adapter->onLoaded(event);
    adapter->onFinished(event);
    adapter->onUnloaded(event);
    const std::string values = " 12/33/0/0/32773";
    EXPECT_EQ(recorder.calls, (Calls {"operationNegotiating" + values, "operationNegotiated" + values,
                                      "operationNegotiationFailed" + values, "operationLoaded" + values,
                                      "operationUnloaded" + values}));
}

TEST(KivEventListenerAPITest, AdaptersMadeOnNullAcceptEveryCallbackAndCallNothing) {
    std::unique_ptr<KivdtiEventListenerAPI> initiator(KivdtiEventListenerAPI::createInstance(nullptr));
    std::unique_ptr<KivdtrEventListenerAPI> responder(KivdtrEventListenerAPI::createInstance(nullptr));
    std::unique_ptr<KivpConnectionEventListenerAPI> connection(KivpConnectionEventListenerAPI::createInstance(nullptr));
    std::unique_ptr<KivpAuthenticationEventListenerAPI> authentication(
        KivpAuthenticationEventListenerAPI::createInstance(nullptr));
    std::unique_ptr<KivpSessionEventListenerAPI> session(KivpSessionEventListenerAPI::createInstance(nullptr));
    std::unique_ptr<KivpOperationEventListenerAPI> operation(KivpOperationEventListenerAPI::createInstance(nullptr));

    RunEvent run;
    IFile iFile = initiatorFile();
    ISync iSync;
    RFile rFile = responderFile();
    RSync rSync;
#define KIV_RAISE_RUN(name) initiator->name(run), responder->name(run);
#define KIV_RAISE_IFILE(name) initiator->name(iFile);
#define KIV_RAISE_ISYNC(name) initiator->name(iSync);
#define KIV_RAISE_RFILE(name) responder->name(rFile);
#define KIV_RAISE_RSYNC(name) responder->name(rSync);
    KIVDT_RUN_EVENT_CALLBACKS(KIV_RAISE_RUN)
    KIVDTI_FILE_EVENT_CALLBACKS(KIV_RAISE_IFILE)
    KIVDTI_SYNC_FILE_EVENT_CALLBACKS(KIV_RAISE_ISYNC)
    KIVDTR_FILE_EVENT_CALLBACKS(KIV_RAISE_RFILE)
    KIVDTR_SYNC_FILE_EVENT_CALLBACKS(KIV_RAISE_RSYNC)
#undef KIV_RAISE_RUN
#undef KIV_RAISE_IFILE
#undef KIV_RAISE_ISYNC
#undef KIV_RAISE_RFILE
#undef KIV_RAISE_RSYNC

    pi::KivpConnectionEvent c = connectionEvent();
    pi::KivpHostnameResolutionEvent r;
    connection->onPerforming(r);
    connection->onPerformed(r);
    connection->onCreating(c);
    connection->onCreated(c);
    connection->onSettingUp(c);
    connection->onSetUp(c);
    connection->onConnecting(c);
    connection->onConnected(c);
    connection->onConnectFailed(c);
    connection->onClosed(c);
    connection->onAborted(c);
    connection->onInputShutdown(c);
    connection->onOutputShutdown(c);

    pi::KivpAuthenticationEvent a;
    a.setPassphrase("secret");
    authentication->onStarted(a);
    authentication->onAuthenticated(a);
    authentication->onFailed(a);

    pi::KivpSessionEvent s;
    session->onNegotiating(s);
    session->onNegotiated(s);
    session->onNegotiationFailed(s);
    session->onClosed(s);
    session->onAborted(s);

    pi::KivpOperationEvent o;
    auto data = chunks({10}, 1);
    pi::KivpMessageEvent m;
    m.setMessage(data.get());
    operation->onNegotiating(o);
    operation->onNegotiated(o);
    operation->onNegotiationFailed(o);
    operation->onLoaded(o);
    operation->onFinished(o);
    operation->onUnloaded(o);
    operation->onNextMessage(m);
    operation->onSent(m);
    operation->onSendingFailed(m);
    operation->onReceived(m);
    operation->onNotified(m);
    SUCCEED();
}

}  // namespace
