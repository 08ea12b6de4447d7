// Transport benchmark: data chunk messages over the TCP message end point (plain, encrypted with
// each negotiable cipher, compressed at the session's levels) and over the loop-back channel,
// each set against a raw socket pair and, for ciphers, against OpenSSL's own EVP rate, measured
// in the same run. Every section runs in a child process, so its CPU time, page faults and peak
// memory are its own. Not a test: nothing here is run by ctest.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_compression_filter.h"
#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
#include "protocol/messages/filter/kivp_message_encryption_filter.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"
#include "protocol/session/filter/kivp_filter_message_queue.h"
#include "protocol/session/filter/kivp_session_filter_util.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace {

namespace msg = ::_kiv::proto::msg;
namespace mf = ::_kiv::proto::msg::filter;
using ::_kiv::proto::filter::KivpFilterMessageQueue;
using ::_kiv::proto::filter::KivpSessionFilterUtil;
using ::_kiv::transport::KivtEndPoint;
using ::_kiv::transport::KivtLocalLoopback;
using ::_kiv::transport::KivtLocalLoopbackQueue;
using ::_kiv::transport::KivtTxCtrlEndPoint;

constexpr double MiB = 1024.0 * 1024.0;
constexpr double GiB = 1024.0 * MiB;

struct Options {
    uint64_t volume = 2048ULL << 20;      // bytes per plain, raw and cipher section
    uint64_t slowVolume = 256ULL << 20;   // bytes per compressed section (zlib runs at tens of MB/s)
    std::vector<size_t> sizes = {64 << 10, 256 << 10, 1 << 20};
    std::vector<int> levels = {1, 6, 9};
    std::string only;                     // run sections whose name contains this
    int runs = 3;                         // of each fast section; the median is shown
    int compressedRuns = 3;               // turns of zlib alone and each compressed section
};

// ---- data ----

// Text-like bytes zlib shrinks about threefold, or bytes it cannot shrink at all.
std::vector<uint8_t> makeData(size_t length, bool compressible) {
    std::vector<uint8_t> data(length);
    std::mt19937_64 random(12345);
    if (!compressible) {
        for (size_t i = 0; i + 8 <= length; i += 8) {
            const uint64_t v = random();
            std::memcpy(data.data() + i, &v, 8);
        }
        return data;
    }
    static const char* words[] = {"kiv ", "session ", "chunk ", "data ", "file ", "copy ", "the ", "of ",
                                  "transfer ", "message ", "0123 ", "\n"};
    size_t at = 0;
    while (at < length) {
        const char* w = words[random() % 12];
        const size_t n = std::min(std::strlen(w), length - at);
        std::memcpy(data.data() + at, w, n);
        at += n;
    }
    return data;
}

// ---- faults ----

long childFaults() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

long pageKiB() { return sysconf(_SC_PAGESIZE) / 1024; }

// The pages the process holds now, in KiB.
long residentKiB() {
    long total = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    if (std::fscanf(statm, "%ld %ld", &total, &resident) != 2) {
        resident = 0;
    }
    std::fclose(statm);
    return resident * pageKiB();
}

// ---- sockets ----

void connectedPair(int& client, int& server) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("listen");
    }
    client = socket(AF_INET, SOCK_STREAM, 0);
    if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        throw std::runtime_error("connect");
    }
    server = accept(listener, nullptr, nullptr);
    close(listener);
    if (server < 0) {
        throw std::runtime_error("accept");
    }
}

// ---- sections ----

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs sender and receiver on two threads; returns the seconds from start until both ended.
double both(const std::function<void()>& sender, const std::function<void()>& receiver) {
    const auto start = Clock::now();
    std::exception_ptr failure;
    std::thread send([&] {
        try {
            sender();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        receiver();
    } catch (...) {
        send.detach();
        throw;
    }
    send.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return seconds(start);
}

// Runs each step on a thread of its own; returns the seconds from start until all ended. A step
// that fails closes every hand-off it was given, so the others end too.
double all(const std::vector<std::function<void()>>& steps) {
    const auto start = Clock::now();
    std::vector<std::exception_ptr> failures(steps.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < steps.size(); ++i) {
        threads.emplace_back([&, i] {
            try {
                steps[i]();
            } catch (...) {
                failures[i] = std::current_exception();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::exception_ptr& f : failures) {
        if (f) {
            std::rethrow_exception(f);
        }
    }
    return seconds(start);
}

// The session's own filter queue between two steps, waited on as the stages wait on it (offer or
// poll, else a wait of up to 16 ms or until the other side moved). Each step knows how many
// messages it passes, so the queue needs no end marker; a failing step stops every queue.
class Handoff {
public:
    // False once stopped: the message stays the caller's.
    bool push(msg::KivpMessage* m) {
        try {
            while (!queue_.offer(m)) {
                if (stopped_.load()) {
                    return false;
                }
                queue_.waitForOffer(0);
            }
            return true;
        } catch (const luzo::_rt::LuzoIllegalStateException&) {
            return false;  // stopped while offering
        }
    }
    // Null once stopped.
    msg::KivpMessage* pop() {
        for (;;) {
            msg::KivpMessage* m = queue_.poll();
            if (m != nullptr || stopped_.load()) {
                return m;
            }
            queue_.waitForPoll(0);
        }
    }
    // Wakes both sides and hands what the queue held to drop.
    void stop(const std::function<void(msg::KivpMessage*)>& drop) {
        stopped_.store(true);
        for (msg::KivpMessage* m : queue_.shutdownAndTake()) {
            drop(m);
        }
    }

private:
    KivpFilterMessageQueue queue_;
    std::atomic<bool> stopped_ {false};
};

double rawPair(uint64_t volume, size_t size) {
    int client = -1;
    int server = -1;
    connectedPair(client, server);
    std::vector<uint8_t> out = makeData(size, false);
    std::vector<uint8_t> in(size);
    const uint64_t count = volume / size;
    const double spent = both(
        [&] {
            for (uint64_t i = 0; i < count; ++i) {
                size_t sent = 0;
                while (sent < size) {
                    const ssize_t n = send(client, out.data() + sent, size - sent, MSG_NOSIGNAL);
                    if (n <= 0) {
                        throw std::runtime_error("send");
                    }
                    sent += static_cast<size_t>(n);
                }
            }
        },
        [&] {
            uint64_t left = count * size;
            while (left > 0) {
                const ssize_t n = recv(server, in.data(), std::min<uint64_t>(size, left), 0);
                if (n <= 0) {
                    throw std::runtime_error("recv");
                }
                left -= static_cast<uint64_t>(n);
            }
        });
    close(client);
    close(server);
    return spent;
}

// A chunk over the shared source bytes; the caller takes them back before it deletes the chunk.
msg::KivpSingleDataChunkMessage* makeChunk(std::vector<uint8_t>& data, uint64_t offset) {
    msg::KivpSingleDataChunkMessage* chunk = msg::KivpSingleDataChunkMessage::createInstance(7);
    chunk->setData(offset, data.size(), data.data(), 0, false, 0);
    chunk->_fix2send();
    return chunk;
}

void dropChunk(msg::KivpMessage* message) {
    auto* chunk = dynamic_cast<msg::KivpSingleDataChunkMessage*>(message);
    if (chunk != nullptr) {
        chunk->takeBufferDataPtr();
    }
    delete message;
}

// Deletes a message of the path, taking back the shared source bytes of the chunk it stands for.
void dropMessage(msg::KivpMessage* message) {
    if (auto* secure = dynamic_cast<msg::KivpSecureMessage*>(message)) {
        dropChunk(secure->takeSource());
    } else if (auto* compressed = dynamic_cast<msg::KivpCompressedMessage*>(message)) {
        dropChunk(compressed->takeSource());
    }
    dropChunk(message);
}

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

    void from(KivtEndPoint& endPoint) {
        *this = Received();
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
};

// Every 64th chunk is compared byte by byte with what was sent.
void expectChunk(msg::KivpMessage* message, size_t size, const std::vector<uint8_t>& sent, uint64_t index) {
    auto* chunk = dynamic_cast<msg::KivpSingleDataChunkMessage*>(message);
    if (chunk == nullptr || chunk->getDataLength() != size || chunk->getDataOffset() != index * size) {
        throw std::runtime_error("a data chunk did not arrive whole");
    }
    if (index % 64 == 0 && std::memcmp(chunk->getDataPtr(), sent.data(), size) != 0) {
        throw std::runtime_error("a data chunk arrived with other bytes");
    }
}

struct TcpEndPoints {
    int clientSock = -1;
    int serverSock = -1;
    std::unique_ptr<KivtTxCtrlEndPoint> client;
    std::unique_ptr<KivtTxCtrlEndPoint> server;
    TcpEndPoints() {
        connectedPair(clientSock, serverSock);
        client.reset(KivtTxCtrlEndPoint::createWithSocket(clientSock, false));
        server.reset(KivtTxCtrlEndPoint::createWithSocket(serverSock, false));
    }
};

double plainEndPoint(uint64_t volume, size_t size) {
    TcpEndPoints peers;
    std::vector<uint8_t> data = makeData(size, false);
    const uint64_t count = volume / size;
    return both(
        [&] {
            for (uint64_t i = 0; i < count; ++i) {
                msg::KivpSingleDataChunkMessage* chunk = makeChunk(data, i * size);
                peers.client->sendFDChunk(chunk);
                dropChunk(chunk);
            }
        },
        [&] {
            Received r;
            for (uint64_t i = 0; i < count; ++i) {
                r.from(*peers.server);
                expectChunk(r.dataChunk, size, data, i);
                peers.server->dataChunkOnNotified(r.dataChunk);
            }
        });
}

const uint8_t KEY[64] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                         23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                         43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
const uint8_t AAD[8] = {'k', 'i', 'v', 'b', 'e', 'n', 'c', 'h'};
constexpr uint8_t SHA256_DIGEST = 7;

// One secure message for the written message (which it then holds as its source).
msg::KivpSecureMessage* encrypt(msg::KivpMessage* message, mf::KivpMessageIOFilter* filter) {
    KivpSessionFilterUtil::writeInto(message, filter);
    msg::KivpSecureMessage* secure = filter->getEncryptionFilter()->takeEncrypted();
    if (secure == nullptr) {
        throw std::runtime_error("nothing encrypted");
    }
    secure->_fix2send();
    return secure;
}

msg::KivpMessage* decrypt(msg::KivpSecureMessage* secure, mf::KivpMessageIOFilter* filter, bool compressedAllowed) {
    filter->getDecryptionFilter()->setEncrypted(secure);
    return KivpSessionFilterUtil::rebuild(filter, compressedAllowed, "bench", "end of stream", "unknown");
}

std::unique_ptr<mf::KivpMessageIOFilter> compressionFilter(int level) {
    using Body = msg::_struct::body::KivpStructCompressorExtensionBody;
    static const uint16_t FLAGS[10] = {Body::FLAG_LEVEL_0_, Body::FLAG_LEVEL_1_, Body::FLAG_LEVEL_2_,
                                       Body::FLAG_LEVEL_3_, Body::FLAG_LEVEL_4_, Body::FLAG_LEVEL_5_,
                                       Body::FLAG_LEVEL_6_, Body::FLAG_LEVEL_7_, Body::FLAG_LEVEL_8_,
                                       Body::FLAG_LEVEL_9_};
    return std::unique_ptr<mf::KivpMessageIOFilter>(mf::KivpMessageIOFilter::createCompressionIOFilter(FLAGS[level]));
}

// level < 0: encrypted only; else compressed at that level first (compressed messages always
// travel encrypted).
double securedEndPoint(uint64_t volume, size_t size, uint8_t cipherId, int level, bool compressible) {
    TcpEndPoints peers;
    std::vector<uint8_t> data = makeData(size, compressible);
    const uint64_t count = volume / size;
    std::unique_ptr<mf::KivpMessageIOFilter> encrypter(mf::KivpMessageIOFilter::createEncryptionIOFilter(
        cipherId, KEY, sizeof(KEY), SHA256_DIGEST, false, AAD, sizeof(AAD)));
    std::unique_ptr<mf::KivpMessageIOFilter> decrypter(mf::KivpMessageIOFilter::createDecryptionIOFilter(
        cipherId, KEY, sizeof(KEY), SHA256_DIGEST, false, AAD, sizeof(AAD)));
    std::unique_ptr<mf::KivpMessageIOFilter> compressor;
    std::unique_ptr<mf::KivpMessageIOFilter> decompressor;
    if (level >= 0) {
        compressor = compressionFilter(level);
        decompressor.reset(mf::KivpMessageIOFilter::createDecompressionIOFilter());
    }
    // As in a session, compressing, encrypting, sending, receiving, decrypting and decompressing
    // run on threads of their own, with queues between them bounded as the session bounds them.
    Handoff toEncrypt;
    Handoff toSend;
    Handoff toDecrypt;
    Handoff toDecompress;
    // A failing step stops the others: every hand-off stops and the sockets shut down.
    auto fail = [&] {
        for (Handoff* h : {&toEncrypt, &toSend, &toDecrypt, &toDecompress}) {
            h->stop(dropMessage);
        }
        shutdown(peers.clientSock, SHUT_RDWR);
        shutdown(peers.serverSock, SHUT_RDWR);
    };
    auto guarded = [&fail](const std::function<void()>& step) {
        return [&fail, step] {
            try {
                step();
            } catch (...) {
                fail();
                throw;
            }
        };
    };
    // What the decrypting step read goes on to the decompressing step, or is checked at once.
    uint64_t checked = 0;
    auto check = [&](msg::KivpMessage* inner) {
        expectChunk(inner, size, data, checked++);
        delete inner;
    };
    // Every step passes count messages; one whose queue stopped returns early.
    std::vector<std::function<void()>> steps;
    if (compressor) {
        steps.push_back(guarded([&] {
            for (uint64_t i = 0; i < count; ++i) {
                msg::KivpSingleDataChunkMessage* chunk = makeChunk(data, i * size);
                KivpSessionFilterUtil::writeInto(chunk, compressor.get());
                msg::KivpCompressedMessage* compressed = compressor->getCompressionFilter()->takeCompressed();
                compressed->_fix2send();
                if (!toEncrypt.push(compressed)) {
                    dropMessage(compressed);
                    throw std::runtime_error("the encrypter ended");
                }
            }
        }));
    }
    steps.push_back(guarded([&] {
        for (uint64_t i = 0; i < count; ++i) {
            // The chunk, or the compressed message standing for it.
            msg::KivpMessage* plain = compressor ? toEncrypt.pop() : makeChunk(data, i * size);
            if (plain == nullptr) {
                return;
            }
            msg::KivpSecureMessage* secure = encrypt(plain, encrypter.get());
            if (compressor) {
                // The secure message holds the chunk the compressed message stood for.
                delete plain;
            }
            if (!toSend.push(secure)) {
                dropMessage(secure);
                throw std::runtime_error("the sender ended");
            }
        }
    }));
    steps.push_back(guarded([&] {
        for (uint64_t i = 0; i < count; ++i) {
            auto* secure = static_cast<msg::KivpSecureMessage*>(toSend.pop());
            if (secure == nullptr) {
                return;
            }
            peers.client->sendSecure(secure);
            dropMessage(secure);
        }
    }));
    steps.push_back(guarded([&] {
        Received r;
        for (uint64_t i = 0; i < count; ++i) {
            r.from(*peers.server);
            if (r.secure == nullptr) {
                throw std::runtime_error("no secure message");
            }
            if (!toDecrypt.push(r.secure)) {
                delete r.secure;
                throw std::runtime_error("the decrypter ended");
            }
        }
    }));
    steps.push_back(guarded([&] {
        for (uint64_t i = 0; i < count; ++i) {
            auto* secure = static_cast<msg::KivpSecureMessage*>(toDecrypt.pop());
            if (secure == nullptr) {
                return;
            }
            msg::KivpMessage* inner = decrypt(secure, decrypter.get(), decompressor != nullptr);
            delete secure;
            if (!decompressor) {
                check(inner);
                continue;
            }
            if (dynamic_cast<msg::KivpCompressedMessage*>(inner) == nullptr) {
                delete inner;
                throw std::runtime_error("no compressed message");
            }
            if (!toDecompress.push(inner)) {
                delete inner;
                throw std::runtime_error("the decompressor ended");
            }
        }
    }));
    if (decompressor) {
        steps.push_back(guarded([&] {
            for (uint64_t i = 0; i < count; ++i) {
                auto* compressed = static_cast<msg::KivpCompressedMessage*>(toDecompress.pop());
                if (compressed == nullptr) {
                    return;
                }
                decompressor->getDecompressionFilter()->setCompressed(compressed);
                msg::KivpMessage* inner =
                    KivpSessionFilterUtil::rebuild(decompressor.get(), false, "bench", "end", "unknown");
                delete compressed;
                check(inner);
            }
        }));
    }
    const double spent = all(steps);
    if (checked != count) {
        throw std::runtime_error("messages went missing");
    }
    return spent;
}

double loopback(uint64_t volume, size_t size) {
    KivtLocalLoopbackQueue toServer;
    KivtLocalLoopbackQueue toClient;
    toServer.setCapacity(16ULL << 20);
    toClient.setCapacity(16ULL << 20);
    KivtLocalLoopback client;
    KivtLocalLoopback server;
    client.setQueueToSend(&toServer);
    client.setQueueToRecv(&toClient);
    server.setQueueToSend(&toClient);
    server.setQueueToRecv(&toServer);
    std::vector<uint8_t> data = makeData(size, false);
    const uint64_t count = volume / size;
    return both(
        [&] {
            for (uint64_t i = 0; i < count; ++i) {
                msg::KivpSingleDataChunkMessage* chunk = makeChunk(data, i * size);
                client.sendFDChunk(chunk);
                // The channel holds its own reference; whoever lets go last deletes the chunk.
                if (chunk->release()) {
                    dropChunk(chunk);
                }
            }
        },
        [&] {
            Received r;
            for (uint64_t i = 0; i < count; ++i) {
                // The channel's receive does not block: an empty queue is waited on until the other
                // half offers, as a session's receiver does.
                for (r.from(server); r.dataChunk == nullptr && !r.endOfStream; r.from(server)) {
                    server.waitForNextMessage(-1);
                }
                expectChunk(r.dataChunk, size, data, i);
                static_cast<msg::KivpSingleDataChunkMessage*>(r.dataChunk)->takeBufferDataPtr();
                server.dataChunkOnNotified(r.dataChunk);
            }
        });
}

// The ciphers measured: the session's id, the row's name and OpenSSL's own cipher for the reference.
struct Cipher {
    uint8_t id;
    const char* name;
    const EVP_CIPHER* (*evp)();
};
constexpr Cipher AES256_GCM = {51, "aes256-gcm", EVP_aes_256_gcm};
constexpr Cipher CIPHERS[] = {
    AES256_GCM,
    {49, "aes128-gcm", EVP_aes_128_gcm},
    {23, "aes256-cbc+hmac", EVP_aes_256_cbc},
    {39, "aes256-ctr+hmac", EVP_aes_256_ctr},
};

// OpenSSL's own single-core rate for the cipher, in bytes per second.
double evpRate(const EVP_CIPHER* cipher, size_t size, uint64_t volume) {
    std::vector<uint8_t> in = makeData(size, false);
    std::vector<uint8_t> out(size + 32);
    uint8_t iv[16] = {};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const bool gcm = EVP_CIPHER_get_mode(cipher) == EVP_CIPH_GCM_MODE;
    const auto start = Clock::now();
    const uint64_t count = volume / size;
    for (uint64_t i = 0; i < count; ++i) {
        int n = 0;
        EVP_EncryptInit_ex(context, cipher, nullptr, nullptr, nullptr);
        if (gcm) {
            EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, 16, nullptr);
        }
        EVP_EncryptInit_ex(context, nullptr, nullptr, KEY, iv);
        EVP_EncryptUpdate(context, out.data(), &n, in.data(), static_cast<int>(size));
        EVP_EncryptFinal_ex(context, out.data() + n, &n);
    }
    const double spent = seconds(start);
    EVP_CIPHER_CTX_free(context);
    return static_cast<double>(count * size) / spent;
}

double threadCpu() {
    rusage u {};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The CPU seconds of the compression and decompression stages alone, on one thread: each chunk is
// compressed into a compressed message and read back from it, without a cipher or a socket.
double stagesCpu(uint64_t volume, size_t size, int level, bool compressible) {
    std::vector<uint8_t> data = makeData(size, compressible);
    std::unique_ptr<mf::KivpMessageIOFilter> compressor = compressionFilter(level);
    std::unique_ptr<mf::KivpMessageIOFilter> decompressor(mf::KivpMessageIOFilter::createDecompressionIOFilter());
    const uint64_t count = volume / size;
    const double before = threadCpu();
    for (uint64_t i = 0; i < count; ++i) {
        msg::KivpSingleDataChunkMessage* chunk = makeChunk(data, i * size);
        KivpSessionFilterUtil::writeInto(chunk, compressor.get());
        msg::KivpCompressedMessage* compressed = compressor->getCompressionFilter()->takeCompressed();
        if (compressed == nullptr) {
            throw std::runtime_error("nothing compressed");
        }
        compressed->takeSource();
        dropChunk(chunk);
        decompressor->getDecompressionFilter()->setCompressed(compressed);
        msg::KivpMessage* inner = KivpSessionFilterUtil::rebuild(decompressor.get(), false, "bench", "end", "unknown");
        delete compressed;
        expectChunk(inner, size, data, i);
        delete inner;
    }
    return threadCpu() - before;
}

// zlib's own CPU seconds for deflating and inflating the volume in pieces of size at the level.
double zlibCpu(uint64_t volume, size_t size, int level, bool compressible) {
    std::vector<uint8_t> in = makeData(size, compressible);
    std::vector<uint8_t> packed(compressBound(size));
    std::vector<uint8_t> back(size);
    const double before = threadCpu();
    const uint64_t count = volume / size;
    for (uint64_t i = 0; i < count; ++i) {
        uLongf packedLength = packed.size();
        compress2(packed.data(), &packedLength, in.data(), size, level);
        uLongf backLength = back.size();
        uncompress(back.data(), &backLength, packed.data(), packedLength);
    }
    return threadCpu() - before;
}

// ---- measuring in a child ----

struct Measured {
    bool ok = false;
    double wall = 0;      // seconds of the transfer itself
    double cpu = 0;       // user + system seconds of the whole child
    long faults = 0;      // minor + major
    double refaultsPerGiB = -1;  // beyond the first touch of each page; -1 when not measured
    long peakKiB = 0;
    uint64_t bytes = 0;
    double extra = 0;     // a reference rate or time the section measured beside
};

Measured inChild(uint64_t bytes, const std::function<double(double&)>& work) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        double result[3] = {-1, 0, -1};
        try {
            // Every page the child held at its peak took one fault to come in; faults beyond
            // those are pages given back and taken again, which a message path that reuses its
            // memory does not take, however long it runs and however deep its queues.
            const long startFaults = childFaults();
            const long startKiB = residentKiB();
            result[0] = work(result[1]);
            rusage usage {};
            getrusage(RUSAGE_SELF, &usage);
            const long faults = usage.ru_minflt + usage.ru_majflt - startFaults;
            const long firstTouches = std::max<long>(0, usage.ru_maxrss - startKiB) / pageKiB();
            if (bytes > 0) {
                result[2] = static_cast<double>(std::max<long>(0, faults - firstTouches)) /
                            (static_cast<double>(bytes) / GiB);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "section failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "section failed\n");
        }
        if (write(pipeFds[1], result, sizeof(result)) != sizeof(result)) {
            _exit(2);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    double result[3] = {-1, 0, -1};
    const ssize_t got = read(pipeFds[0], result, sizeof(result));
    close(pipeFds[0]);
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    Measured m;
    m.ok = got == sizeof(result) && result[0] > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.wall = result[0];
    m.extra = result[1];
    m.refaultsPerGiB = result[2];
    m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.faults = usage.ru_minflt + usage.ru_majflt;
    m.peakKiB = usage.ru_maxrss;
    m.bytes = bytes;
    return m;
}

// Bytes per second of a measured transfer.
double rateOf(const Measured& m) { return static_cast<double>(m.bytes) / m.wall; }

// The run of median rate, with the most faults and the highest peak of all runs, so that a
// bimodal slow run shows. A failed run is the result.
Measured medianOf(std::vector<Measured> all) {
    for (const Measured& each : all) {
        if (!each.ok) {
            return each;
        }
    }
    if (all.empty()) {
        return Measured();
    }
    std::sort(all.begin(), all.end(), [](const Measured& a, const Measured& b) { return a.wall < b.wall; });
    Measured m = all[all.size() / 2];
    for (const Measured& each : all) {
        m.faults = std::max(m.faults, each.faults);
        m.refaultsPerGiB = std::max(m.refaultsPerGiB, each.refaultsPerGiB);
        m.peakKiB = std::max(m.peakKiB, each.peakKiB);
    }
    return m;
}

Measured median(int runs, uint64_t bytes, const std::function<double(double&)>& work) {
    std::vector<Measured> all;
    for (int i = 0; i < runs; ++i) {
        all.push_back(inChild(bytes, work));
        if (!all.back().ok) {
            break;
        }
    }
    return medianOf(std::move(all));
}

double middle(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string sizeName(size_t size) {
    return size >= (1 << 20) ? std::to_string(size >> 20) + "M" : std::to_string(size >> 10) + "K";
}

void printHeader() {
    // faults/GiB: the whole child's; refault: those beyond the first touch of each page it held.
    std::printf("%-34s %9s %8s %11s %7s %9s %8s\n", "section", "MB/s", "CPU s/GiB", "faults/GiB", "refault",
                "peak MiB", "x raw");
}

void printRow(const std::string& name, const Measured& m, double raw) {
    if (!m.ok) {
        std::printf("%-34s FAILED\n", name.c_str());
        return;
    }
    const double rate = rateOf(m);
    const double gib = static_cast<double>(m.bytes) / GiB;
    char refaults[32] = "-";
    if (m.refaultsPerGiB >= 0) {
        std::snprintf(refaults, sizeof(refaults), "%.0f", m.refaultsPerGiB);
    }
    std::printf("%-34s %9.1f %8.2f %11.0f %7s %9.1f %8.2f", name.c_str(), rate / 1e6, m.cpu / gib,
                static_cast<double>(m.faults) / gib, refaults, static_cast<double>(m.peakKiB) / 1024.0,
                raw > 0 ? rate / raw : 0.0);
    std::printf("\n");
    std::fflush(stdout);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            o.volume = 256ULL << 20;
            o.slowVolume = 32ULL << 20;
        } else if (a == "--volume" && i + 1 < argc) {
            o.volume = std::strtoull(argv[++i], nullptr, 10) << 20;
            o.slowVolume = std::max<uint64_t>(o.volume / 8, 16ULL << 20);
        } else if (a == "--only" && i + 1 < argc) {
            o.only = argv[++i];
        } else if (a == "--runs" && i + 1 < argc) {
            o.runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--compressed-runs" && i + 1 < argc) {
            o.compressedRuns = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--all-levels") {
            o.levels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        } else if (a == "--levels" && i + 1 < argc) {
            // A comma-separated list of levels, or "none".
            o.levels.clear();
            for (const char* p = argv[++i]; *p != '\0';) {
                char* end = nullptr;
                const long level = std::strtol(p, &end, 10);
                if (end == p) {
                    break;
                }
                if (level >= 0 && level <= 9) {
                    o.levels.push_back(static_cast<int>(level));
                }
                p = *end == ',' ? end + 1 : end;
            }
        } else {
            std::fprintf(stderr,
                         "usage: %s [--quick | --volume MiB] [--only TEXT] [--runs N] [--compressed-runs N]\n"
                         "          [--all-levels | --levels L,L | --levels none]\n"
                         "  --quick       256 MiB per section (32 MiB compressed) instead of 2 GiB (256 MiB)\n"
                         "  --runs N      runs of each uncompressed section, median shown (3)\n"
                         "  --compressed-runs N  turns of zlib alone and each compressed section, median shown (3)\n"
                         "  --levels ...  zlib levels of the compressed sections (1,6,9); none skips them\n",
                         argv[0]);
            std::exit(a == "--help" ? 0 : 2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    auto wanted = [&](const std::string& name) { return o.only.empty() || name.find(o.only) != std::string::npos; };
    std::printf("volume %.0f MiB per section (median of %d runs; faults and peak: the most of them), %.0f MiB per "
                "compressed section (median of %d turns by the side of zlib alone); as in a session, each step "
                "(compress, encrypt, send, receive, decrypt, decompress) runs on a thread of its own; "
                "scripts/bench times the local copy\n",
                static_cast<double>(o.volume) / MiB, o.runs, static_cast<double>(o.slowVolume) / MiB,
                o.compressedRuns);
    printHeader();
    std::map<uint8_t, double> evp;
    for (const size_t size : o.sizes) {
        const std::string s = sizeName(size);
        const Measured raw = median(o.runs, o.volume, [&](double&) { return rawPair(o.volume, size); });
        const double rawRate = raw.ok ? rateOf(raw) : 0;
        printRow("raw socket pair " + s, raw, rawRate);
        if (wanted("plain " + s)) {
            const Measured m = median(o.runs, o.volume, [&](double&) { return plainEndPoint(o.volume, size); });
            printRow("plain " + s, m, rawRate);
        }
        for (const Cipher& c : CIPHERS) {
            const std::string name = std::string(c.name) + " " + s;
            if (!wanted(name)) {
                continue;
            }
            // The plain end point, OpenSSL's rate and the cipher's path run by turns, so that each
            // turn's ratios compare runs that met the machine as it was at the time; the medians of
            // the turns' ratios are shown.
            std::vector<Measured> turns;
            std::vector<double> byEvp;
            std::vector<double> byPlain;
            std::vector<double> byLower;
            for (int turn = 0; turn < o.runs; ++turn) {
                const Measured plain = inChild(o.volume, [&](double&) { return plainEndPoint(o.volume, size); });
                const Measured ref = inChild(0, [&](double& rate) {
                    rate = evpRate(c.evp(), size, std::min<uint64_t>(o.volume, 512ULL << 20));
                    return 1.0;
                });
                turns.push_back(inChild(o.volume, [&](double&) {
                    return securedEndPoint(o.volume, size, c.id, -1, false);
                }));
                if (!plain.ok || !ref.ok || ref.extra <= 0) {
                    turns.back().ok = false;
                }
                if (!turns.back().ok) {
                    break;
                }
                const double rate = rateOf(turns.back());
                const double plainTurn = rateOf(plain);
                evp[c.id] = ref.extra;
                byEvp.push_back(rate / ref.extra);
                byPlain.push_back(rate / plainTurn);
                byLower.push_back(rate / std::min(plainTurn, ref.extra));
            }
            const Measured m = medianOf(turns);
            printRow(name, m, rawRate);
            if (m.ok) {
                std::printf("%-34s x evp %.2f, x plain %.2f, x the lower of the two %.2f (medians of %zu turns)\n",
                            "", middle(byEvp), middle(byPlain), middle(byLower), byLower.size());
            }
        }
        for (const int level : o.levels) {
            for (const bool compressible : {true, false}) {
                const std::string name =
                    "zlib" + std::to_string(level) + (compressible ? " text " : " random ") + s + " +gcm";
                if (!wanted(name)) {
                    continue;
                }
                // zlib alone and the path run by turns, so that both meet the machine as it is at
                // the time; each turn gives one ratio and the median of them is shown.
                // The stages alone (one thread, no cipher, no socket) are timed in the same turns.
                std::vector<double> zlibCpus;
                std::vector<double> ratios;
                std::vector<double> stageRatios;
                std::vector<Measured> paths;
                for (int turn = 0; turn < o.compressedRuns; ++turn) {
                    const Measured zlib = inChild(o.slowVolume, [&](double& cpu) {
                        cpu = zlibCpu(o.slowVolume, size, level, compressible);
                        return cpu;
                    });
                    const Measured stages = inChild(o.slowVolume, [&](double& cpu) {
                        cpu = stagesCpu(o.slowVolume, size, level, compressible);
                        return cpu;
                    });
                    paths.push_back(inChild(o.slowVolume, [&](double&) {
                        return securedEndPoint(o.slowVolume, size, AES256_GCM.id, level, compressible);
                    }));
                    if (!zlib.ok || zlib.extra <= 0 || !stages.ok) {
                        paths.back().ok = false;
                    }
                    if (!paths.back().ok) {
                        break;
                    }
                    zlibCpus.push_back(zlib.extra);
                    ratios.push_back(paths.back().cpu / zlib.extra);
                    stageRatios.push_back(stages.extra / zlib.extra);
                }
                const Measured m = medianOf(paths);
                printRow(name, m, rawRate);
                if (m.ok) {
                    const double gib = static_cast<double>(m.bytes) / GiB;
                    std::printf("%-34s zlib alone %.2f CPU s/GiB, path %.2f (medians); path = %.2f x zlib, stages "
                                "alone = %.2f x zlib (medians of %zu turns",
                                "", middle(zlibCpus) / gib, m.cpu / gib, middle(ratios), middle(stageRatios),
                                ratios.size());
                    // The path also encrypts and decrypts every compressed byte, which zlib alone does not;
                    // its cost is known only where the cipher rows ran.
                    const auto gcm = evp.find(AES256_GCM.id);
                    if (gcm != evp.end() && gcm->second > 0) {
                        std::printf("; gcm both ways at evp rate on uncompressed bytes: %.2f s/GiB",
                                    2.0 * GiB / gcm->second);
                    }
                    std::printf(")\n");
                }
            }
        }
        const std::string name = "loop-back " + s;
        if (wanted(name)) {
            const Measured m = median(o.runs, o.volume, [&](double&) { return loopback(o.volume, size); });
            printRow(name, m, rawRate);
        }
    }
    return 0;
}
