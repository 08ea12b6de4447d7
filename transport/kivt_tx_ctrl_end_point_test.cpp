#include "transport/kivt_tx_ctrl_end_point.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "runtime/kiv_inter_process.h"
#include "testing/kivp_log_capture.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_tcp_pair_test.h"
#include "transport/kivt_transport_pairs_test.h"
#include "transport/kivt_tx_ctrl_end_point_util.h"

namespace {

namespace msg = _kiv::proto::msg;
using _kiv::transport::KivtSocketUtil;
using _kiv::transport::KivtTxCtrlEndPoint;
using _kiv::transport::KivtTxCtrlEndPointUtil;

// Everything receiveNextMessage can fill, with every holder given.
struct Received {
    msg::KivpRequestMessage* request = nullptr;
    msg::KivpResponseMessage* response = nullptr;
    msg::KivpFileRequestMessage* fileRequest = nullptr;
    msg::KivpFileResponseMessage* fileResponse = nullptr;
    msg::KivpFileSyncRequestMessage* fileSyncRequest = nullptr;
    msg::KivpFileSyncResponseMessage* fileSyncResponse = nullptr;
    msg::KivpDataChunkMessage* dataChunk = nullptr;
    msg::KivpTextBlockMessage* textBlock = nullptr;
    msg::KivpSignalMessage* signal = nullptr;
    msg::KivpNopMessage* nop = nullptr;
    msg::KivpCompressedMessage* compressed = nullptr;
    msg::KivpSecureMessage* secure = nullptr;
    bool endOfStream = false;

    void from(KivtTxCtrlEndPoint& endPoint) {
        endPoint.receiveNextMessage({.request = &request,
                                     .response = &response,
                                     .fileRequest = &fileRequest,
                                     .dataChunk = &dataChunk,
                                     .fileResponse = &fileResponse,
                                     .fileSyncRequest = &fileSyncRequest,
                                     .fileSyncResponse = &fileSyncResponse,
                                     .textBlock = &textBlock,
                                     .signal = &signal,
                                     .nop = &nop,
                                     .compressed = &compressed,
                                     .secure = &secure},
                                    &endOfStream);
    }
    msg::KivpMessage* taken() const {
        const std::vector<msg::KivpMessage*> all = {request, response, fileRequest, fileResponse, fileSyncRequest, fileSyncResponse,
                                                    dataChunk, textBlock, signal, nop};
        msg::KivpMessage* found = nullptr;
        for (msg::KivpMessage* m : all) {
            if (m != nullptr) {
                EXPECT_EQ(nullptr, found) << "more than one holder filled";
                found = m;
            }
        }
        return found;
    }
};

struct Peers {
    kiv_testing::KivtTcpPair pair;
    std::unique_ptr<KivtTxCtrlEndPoint> client {KivtTxCtrlEndPoint::createWithSocket(pair.takeClient(), false)};
    std::unique_ptr<KivtTxCtrlEndPoint> server {KivtTxCtrlEndPoint::createWithSocket(pair.server(), true)};
};

void* heapCopy(const std::string& bytes) {
    void* p = std::malloc(bytes.size());
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

TEST(KivtTxCtrlEndPointTest, MessagesOfEveryKindArriveWholeInOrder) {
    Peers peers;
    std::vector<std::function<void()>> sends;
    std::vector<std::function<void(const Received&)>> checks;

    std::unique_ptr<msg::KivpNopMessage> nop(msg::KivpNopMessage::createInstance(false));
    nop->_fix2send();
    sends.emplace_back([&] { peers.client->sendNop(nop.get()); });
    checks.emplace_back([](const Received& r) { ASSERT_NE(nullptr, r.nop); });

    std::unique_ptr<msg::KivpSignalMessage> signal(msg::KivpSignalMessage::createInstance(0x1234, true));
    signal->_fix2send();
    sends.emplace_back([&] { peers.client->sendSignal(signal.get()); });
    checks.emplace_back([](const Received& r) {
        ASSERT_NE(nullptr, r.signal);
        EXPECT_EQ(0x1234, r.signal->getResetReason());
    });

    std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(true));
    request->_fix2send();
    sends.emplace_back([&] { peers.client->sendReq(request.get()); });
    checks.emplace_back([](const Received& r) { ASSERT_NE(nullptr, r.request); });

    std::unique_ptr<msg::KivpResponseMessage> response(msg::KivpResponseMessage::createInstance(true));
    response->_fix2send();
    sends.emplace_back([&] { peers.client->sendResp(response.get()); });
    checks.emplace_back([](const Received& r) { ASSERT_NE(nullptr, r.response); });

    std::unique_ptr<msg::KivpMultipleTextBlockMessage> texts(msg::KivpMultipleTextBlockMessage::createInstance());
    texts->setTextBlockSequence(7);
    texts->setTextBlockText(11, "total 12345");
    texts->fixTextBlock();
    texts->_fix2send();
    sends.emplace_back([&] { peers.client->sendTBlock(texts.get()); });
    checks.emplace_back([](const Received& r) {
        auto* m = dynamic_cast<msg::KivpMultipleTextBlockMessage*>(r.textBlock);
        ASSERT_NE(nullptr, m);
        ASSERT_EQ(1u, m->getNumberOfTextBlocks());
        m->resetIterator();
        m->next();
        EXPECT_EQ("total 12345",
                  std::string(reinterpret_cast<const char*>(m->getTextBlockTextPtr()), m->getTextBlockTextLength()));
    });

    const std::string data(70000, 'q');
    std::unique_ptr<msg::KivpSingleDataChunkMessage> chunk(msg::KivpSingleDataChunkMessage::createInstance(42));
    chunk->setData(4096, data.size(), heapCopy(data), 0, false, 0);
    chunk->_fix2send();
    sends.emplace_back([&] { peers.client->sendFDChunk(chunk.get()); });
    checks.emplace_back([&data](const Received& r) {
        auto* m = dynamic_cast<msg::KivpSingleDataChunkMessage*>(r.dataChunk);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(42u, m->getFileSequence());
        EXPECT_EQ(4096u, m->getDataOffset());
        ASSERT_EQ(data.size(), m->getDataLength());
        EXPECT_EQ(0, std::memcmp(data.data(), m->getDataPtr(), data.size()));
    });

    std::unique_ptr<msg::KivpMultipleDataChunkMessage> chunks(msg::KivpMultipleDataChunkMessage::createInstance());
    chunks->_fix2send();
    sends.emplace_back([&] { peers.client->sendFDChunk(chunks.get()); });
    checks.emplace_back([](const Received& r) {
        EXPECT_NE(nullptr, dynamic_cast<msg::KivpMultipleDataChunkMessage*>(r.dataChunk));
    });

    std::unique_ptr<msg::KivpMultipleFileRequestMessage> requests(msg::KivpMultipleFileRequestMessage::createInstance());
    requests->_fix2send();
    sends.emplace_back([&] { peers.client->sendFReq(requests.get()); });
    checks.emplace_back([](const Received& r) {
        EXPECT_NE(nullptr, dynamic_cast<msg::KivpMultipleFileRequestMessage*>(r.fileRequest));
    });

    std::unique_ptr<msg::KivpSingleFileResponseMessage> answer(msg::KivpSingleFileResponseMessage::createInstance(9));
    answer->_fix2send();
    sends.emplace_back([&] { peers.client->sendFResp(answer.get()); });
    checks.emplace_back([](const Received& r) {
        EXPECT_NE(nullptr, dynamic_cast<msg::KivpSingleFileResponseMessage*>(r.fileResponse));
    });

    std::unique_ptr<msg::KivpMultipleFileResponseMessage> answers(msg::KivpMultipleFileResponseMessage::createInstance());
    answers->_fix2send();
    sends.emplace_back([&] { peers.client->sendFResp(answers.get()); });
    checks.emplace_back([](const Received& r) {
        EXPECT_NE(nullptr, dynamic_cast<msg::KivpMultipleFileResponseMessage*>(r.fileResponse));
    });

    std::unique_ptr<msg::KivpMultipleFileSyncRequestMessage> syncs(
        msg::KivpMultipleFileSyncRequestMessage::createInstance());
    syncs->_fix2send();
    sends.emplace_back([&] { peers.client->sendFSReq(syncs.get()); });
    checks.emplace_back([](const Received& r) {
        EXPECT_NE(nullptr, dynamic_cast<msg::KivpMultipleFileSyncRequestMessage*>(r.fileSyncRequest));
    });

    std::unique_ptr<msg::KivpMultipleFileSyncResponseMessage> syncAnswers(
        msg::KivpMultipleFileSyncResponseMessage::createInstance());
    syncAnswers->_fix2send();
    sends.emplace_back([&] { peers.client->sendFSResp(syncAnswers.get()); });
    checks.emplace_back([](const Received& r) {
        EXPECT_NE(nullptr, dynamic_cast<msg::KivpMultipleFileSyncResponseMessage*>(r.fileSyncResponse));
    });

    std::thread sender([&] {
        for (auto& send : sends) {
            send();
        }
        peers.client->notifySenderFinished();
        peers.client->shutdown(false, false);
    });
    for (size_t i = 0; i < checks.size(); ++i) {
        Received r;
        r.from(*peers.server);
        ASSERT_FALSE(r.endOfStream) << "message " << i;
        checks[i](r);
        delete r.taken();
    }
    Received last;
    last.from(*peers.server);
    sender.join();
    EXPECT_TRUE(last.endOfStream);
    EXPECT_EQ(nullptr, last.taken());
    EXPECT_EQ(peers.client->tx(), peers.server->rx());
    EXPECT_GT(peers.server->rx(), 70000);
}

TEST(KivtTxCtrlEndPointTest, WelcomeIsReceivedOnlyByReceiveWelcome) {
    Peers peers;
    std::unique_ptr<msg::KivpWelcomeMessage> welcome(msg::KivpWelcomeMessage::createInstance(false));
    welcome->_fix2send();
    std::unique_ptr<msg::KivpWelcomeMessage> late(msg::KivpWelcomeMessage::createInstance(false));
    late->_fix2send();
    peers.client->sendWelcome(welcome.get());
    peers.client->sendWelcome(late.get());

    msg::KivpWelcomeMessage* received = nullptr;
    peers.server->receiveWelcome(&received);
    ASSERT_NE(nullptr, received);
    EXPECT_TRUE(received->isWelcome());
    peers.server->welcomeOnNotified(received);

    Received next;
    try {
        next.from(*peers.server);
        FAIL() << "a welcome after negotiation was taken";
    } catch (const msg::KivpMessageException& e) {
        EXPECT_EQ("Unknown message.", e.getMessage()) << e.what();
    }
    EXPECT_EQ(nullptr, next.taken());

    // The rest of a refused message stays unread, so the refusal of a NOP needs a fresh connection.
    Peers others;
    std::unique_ptr<msg::KivpNopMessage> nop(msg::KivpNopMessage::createInstance(false));
    nop->_fix2send();
    others.client->sendNop(nop.get());
    received = nullptr;
    try {
        others.server->receiveWelcome(&received);
        FAIL() << "a NOP was taken for a welcome";
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ("The receive message is not a welcome message.", e.getMessage());
    }
    EXPECT_EQ(nullptr, received);
    EXPECT_THROW(peers.server->receiveWelcome(nullptr), ::luzo::_rt::LuzoNullPointerException);
}

TEST(KivtTxCtrlEndPointTest, HelloIsReceivedOnlyByReceiveHello) {
    Peers peers;
    std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(false));
    hello->_fix2send();
    std::unique_ptr<msg::KivpHelloMessage> late(msg::KivpHelloMessage::createInstance(false));
    late->_fix2send();
    peers.client->sendHello(hello.get());
    peers.client->sendHello(late.get());
    msg::KivpHelloMessage* received = nullptr;
    peers.server->receiveHello(&received);
    ASSERT_NE(nullptr, received);
    EXPECT_TRUE(received->isHello());
    peers.server->helloOnNotified(received);
    Received next;
    try {
        next.from(*peers.server);
        FAIL() << "a hello after negotiation was taken";
    } catch (const msg::KivpMessageException& e) {
        EXPECT_EQ("Unknown message.", e.getMessage());
    }

    Peers others;
    std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(true));
    request->_fix2send();
    others.client->sendReq(request.get());
    received = nullptr;
    try {
        others.server->receiveHello(&received);
        FAIL() << "a request was taken for a hello";
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ("The receive message is not a hello message.", e.getMessage());
    }
    EXPECT_EQ(nullptr, received);
}

TEST(KivtTxCtrlEndPointTest, FileSyncRequestNeedsItsOwnHolder) {
    Peers peers;
    std::unique_ptr<msg::KivpMultipleFileSyncRequestMessage> syncs(
        msg::KivpMultipleFileSyncRequestMessage::createInstance());
    syncs->_fix2send();
    peers.client->sendFSReq(syncs.get());
    msg::KivpFileRequestMessage* fileRequest = nullptr;
    bool eos = false;
    try {
        peers.server->receiveNextMessage({.fileRequest = &fileRequest}, &eos);
        FAIL() << "no exception";
    } catch (const ::luzo::_rt::LuzoNullPointerException& e) {
        EXPECT_EQ("A holder for a file request message is null (multiple message).", e.getMessage());
    }
    EXPECT_EQ(nullptr, fileRequest);
    EXPECT_THROW(peers.server->receiveNextMessage({}, nullptr), ::luzo::_rt::LuzoNullPointerException);
}

TEST(KivtTxCtrlEndPointTest, PeerClosingAtABoundaryIsTheEndOfTheStream) {
    Peers peers;
    std::unique_ptr<msg::KivpNopMessage> nop(msg::KivpNopMessage::createInstance(false));
    nop->_fix2send();
    peers.client->sendNop(nop.get());
    peers.client->shutdown(true, false);
    Received first;
    first.from(*peers.server);
    ASSERT_NE(nullptr, first.nop);
    peers.server->nopOnNotified(first.nop);
    Received second;
    second.from(*peers.server);
    EXPECT_TRUE(second.endOfStream);
    EXPECT_EQ(nullptr, second.taken());

    msg::KivpWelcomeMessage* welcome = nullptr;
    peers.server->receiveWelcome(&welcome);
    EXPECT_EQ(nullptr, welcome);
}

TEST(KivtTxCtrlEndPointTest, AbortSendsASessionLayerSignal) {
    Peers peers;
    msg::KivpSignalMessage* sent = peers.client->abort(0x9FFD);
    ASSERT_NE(nullptr, sent);
    EXPECT_TRUE(sent->isSessionLayerMessage());
    delete sent;
    Received r;
    r.from(*peers.server);
    ASSERT_NE(nullptr, r.signal);
    EXPECT_EQ(0x9FFD, r.signal->getResetReason());
    EXPECT_TRUE(r.signal->isSessionLayerMessage());
    peers.server->signalOnNotified(r.signal);

    // An I/O failure is not turned into a null result.
    peers.client->closeTransport();
    EXPECT_THROW(peers.client->abort(0x9FFD), ::_kiv::transport::io::KivtIOException);
}

TEST(KivtTxCtrlEndPointTest, ShortReceiveModeIsSwitchedOnOnce) {
    Peers peers;
    peers.server->setTimeout(2, 0);
    kiv_testing::KivpLogCapture log;
    peers.server->setNoBlockRecvMessageBoundary();
    peers.server->setNoBlockRecvMessageBoundary();
    size_t lines = 0;
    for (const std::string& line : log.taken()) {
        lines += line.find("set_short_recv_timeout") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(1u, lines);
    Received r;
    EXPECT_THROW(r.from(*peers.server), ::_kiv::transport::io::KivtTimeoutException);
    EXPECT_EQ(2u, peers.server->getTimeout());
}

TEST(KivtTxCtrlEndPointTest, ForwardsSettingsAndDescription) {
    Peers peers;
    KivtTxCtrlEndPoint& ep = *peers.client;
    EXPECT_TRUE(ep.isSocket());
    EXPECT_FALSE(ep.isQwtp());
    EXPECT_FALSE(ep.isWebSocket());
    EXPECT_EQ(-1, ep.getQwtpSock());
    EXPECT_EQ(-1, ep.getWebSock());
    const unsigned short port = KivtSocketUtil::_get_sockport(ep.getSock());
    EXPECT_TRUE(ep.isSocketWithPorts(port));
    EXPECT_FALSE(ep.isQwtpWithPorts(1, 2));
    ep.setQwtpCongestionMode(1);
    ep.notifyQwtpCongestionMode("FAIR");
    EXPECT_THROW(ep.applyQwtpTargetThroughput(), ::luzo::_rt::LuzoIllegalStateException);
    ep.setSignalHandling(true);
    EXPECT_TRUE(ep.isSignalHandlingEnabled());
    ep.setTimeoutMonitorSending(false);
    EXPECT_FALSE(ep.isTimeoutMonitorSendingEnabled());
    ep.setBandwidthManagement(8000000, 4000000, nullptr, nullptr, false, false);
    int64_t send = 0;
    int64_t recv = 0;
    bool load = true;
    bool disable = true;
    ep.queryBandwidthManagement(&send, &recv, &load, &disable);
    EXPECT_EQ(8000000, send);
    EXPECT_EQ(4000000, recv);
    EXPECT_FALSE(load);
    EXPECT_FALSE(disable);
    EXPECT_EQ(8000000, ep.limit_tx());
    EXPECT_EQ(4000000, ep.limit_rx());
    std::string protocol;
    std::string local;
    std::string peer;
    ep.queryTransportEndPointDescription(protocol, local, peer);
    EXPECT_EQ("TCP", protocol);
    EXPECT_EQ("127.0.0.1:" + std::to_string(port), local);
    bool complete = true;
    EXPECT_EQ(0.0, ep.realt_tx(1000000, complete));
    EXPECT_THROW(ep.teardownStatisticsRecording(), ::luzo::_rt::LuzoUnsupportedOperationException);
    EXPECT_THROW(ep.exportViaIPCIOFilter(nullptr), ::_kiv::ipc::KivInterProcessException);
    EXPECT_THROW(ep.importViaIPCIOFilter(nullptr), ::_kiv::ipc::KivInterProcessException);
    ep.onTransportUnavailable();
    EXPECT_EQ(-1, ep.getSock());
}

TEST(KivtTxCtrlEndPointTest, ServingSideEndPointLeavesItsDescriptorOpenUntilAllowed) {
    kiv_testing::KivtTcpPair pair;
    const int fd = pair.takeClient();
    {
        std::unique_ptr<KivtTxCtrlEndPoint> ep(KivtTxCtrlEndPoint::createWithSocket(fd, true));
        ep->closeTransport();
        EXPECT_EQ(fd, ep->getSock());
    }
    std::unique_ptr<KivtTxCtrlEndPoint> ep(KivtTxCtrlEndPoint::createWithSocket(fd, true));
    ep->setCloseProhibited(false);
    ep->closeTransport();
    EXPECT_EQ(-1, ep->getSock());
}

TEST(KivtTxCtrlEndPointUtilTest, HolderAnswersWithoutAUtil) {
    KivtTxCtrlEndPointUtil holder;
    char buffer[4];
    EXPECT_EQ(static_cast<size_t>(-1), holder.s_recv(buffer, sizeof(buffer), 0, true));
    EXPECT_EQ(0u, holder.getTimeout());
    EXPECT_EQ(0, holder.tx());
    EXPECT_EQ(0.0, holder.mean_rx());
    EXPECT_FALSE(holder.isSocket());
    EXPECT_FALSE(holder.isSocketWithPorts(1));
    EXPECT_EQ(-1, holder.getSock());
    EXPECT_FALSE(holder.runStatisticsRecording(nullptr, true));
    int64_t send = 77;
    bool load = true;
    holder.queryBandwidthManagement(&send, nullptr, &load, nullptr);
    EXPECT_EQ(77, send);
    holder.s_send("x", 1, 0);
    holder.s_close(false, false);
    EXPECT_THROW(holder.getStatisticsRecordingDestination(), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(holder.getStatisticsRcordingParameters(), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(holder.applyQwtpTargetThroughput(), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(holder.exportViaIPCIOFilter(nullptr), ::_kiv::ipc::KivInterProcessException);
}

TEST(KivtTxCtrlEndPointUtilTest, CongestionSettingsReachOnlyAQwtpUtil) {
    kiv_testing::KivtQwtpPair pair;
    const int handle = pair.takeServer();
    std::unique_ptr<KivtTxCtrlEndPoint> ep(KivtTxCtrlEndPoint::createWithQwtp(handle, 123456789LL, false));
    EXPECT_TRUE(ep->isQwtp());
    EXPECT_FALSE(ep->isSocket());
    EXPECT_EQ(handle, ep->getQwtpSock());
    EXPECT_EQ(-1, ep->getSock());
    EXPECT_TRUE(ep->isQwtpWithPorts(kiv_testing::KivtQwtpPair::PORT, pair.udpPort()));
    EXPECT_FALSE(ep->isQwtpWithPorts(kiv_testing::KivtQwtpPair::PORT + 1, pair.udpPort()));
    ep->setQwtpCongestionMode(4);
    std::string protocol;
    std::string local;
    std::string peer;
    ep->queryTransportEndPointDescription(protocol, local, peer);
    EXPECT_EQ("QwTP [A]", protocol);
    ep->notifyQwtpCongestionMode("MODEST");
    ep->queryTransportEndPointDescription(protocol, local, peer);
    EXPECT_EQ("QwTP [M]", protocol);
    EXPECT_EQ(123456789LL, ep->applyQwtpTargetThroughput());
    std::unique_ptr<msg::KivpNopMessage> nop(msg::KivpNopMessage::createInstance(false));
    nop->_fix2send();
    ep->sendNop(nop.get());
    std::vector<uint8_t> arrived(static_cast<size_t>(nop->_length()));
    size_t got = 0;
    while (got < arrived.size()) {
        const ssize_t n = qwtp_recv(pair.client(), arrived.data() + got, arrived.size() - got);
        ASSERT_GT(n, 0) << errno;
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(static_cast<int64_t>(arrived.size()), ep->tx());
}

// The negotiation's first two messages over each transport whose util forwards through the holder.
enum class Transport { QWTP, WS, WSS };

class KivtTxCtrlEndPointOverTransport : public ::testing::TestWithParam<Transport> {};

TEST_P(KivtTxCtrlEndPointOverTransport, HelloAndWelcomeCrossBetweenAClientAndAServingSide) {
    std::unique_ptr<kiv_testing::KivtQwtpPair> qwtp;
    std::unique_ptr<kiv_testing::KivtWebSocketPair> ws;
    std::unique_ptr<KivtTxCtrlEndPoint> client;
    std::unique_ptr<KivtTxCtrlEndPoint> server;
    if (GetParam() == Transport::QWTP) {
        qwtp = std::make_unique<kiv_testing::KivtQwtpPair>();
        client.reset(KivtTxCtrlEndPoint::createWithQwtp(qwtp->takeClient(), -1, false));
        server.reset(KivtTxCtrlEndPoint::createWithQwtp(qwtp->takeServer(), -1, false));
    } else {
        const bool secure = GetParam() == Transport::WSS;
        ws = std::make_unique<kiv_testing::KivtWebSocketPair>(secure);
        client.reset(KivtTxCtrlEndPoint::createWithWebSocket(ws->takeClient(), secure, false));
        server.reset(KivtTxCtrlEndPoint::createWithWebSocket(ws->takeServer(), secure, false));
    }
    client->setTimeout(10, 0);
    server->setTimeout(10, 0);

    std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(false));
    hello->_fix2send();
    std::unique_ptr<msg::KivpWelcomeMessage> welcome(msg::KivpWelcomeMessage::createInstance(false));
    welcome->_fix2send();
    std::unique_ptr<msg::KivpHelloMessage> helloSeen;
    std::thread serving([&] {
        msg::KivpHelloMessage* received = nullptr;
        server->receiveHello(&received);
        helloSeen.reset(received);
        server->sendWelcome(welcome.get());
    });
    client->sendHello(hello.get());
    msg::KivpWelcomeMessage* answer = nullptr;
    client->receiveWelcome(&answer);
    std::unique_ptr<msg::KivpWelcomeMessage> welcomeSeen(answer);
    serving.join();
    ASSERT_NE(nullptr, helloSeen);
    EXPECT_TRUE(helloSeen->isHello());
    ASSERT_NE(nullptr, welcomeSeen);
    EXPECT_TRUE(welcomeSeen->isWelcome());
    EXPECT_EQ(client->tx(), server->rx());
    EXPECT_EQ(server->tx(), client->rx());
    client->closeTransport();
    server->closeTransport();
}

INSTANTIATE_TEST_SUITE_P(QwtpWsWss, KivtTxCtrlEndPointOverTransport,
                         ::testing::Values(Transport::QWTP, Transport::WS, Transport::WSS),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return info.param == Transport::QWTP ? "Qwtp" : info.param == Transport::WS ? "Ws" : "Wss";
                         });

}  // namespace
