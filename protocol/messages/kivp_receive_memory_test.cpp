// What a hostile peer's numbers can make a receiver allocate, and what building and freeing the
// bundles of many entries allocates. Every heap allocation of this test binary is counted while a
// window is open: through the sanitizer's allocator hooks in a sanitizer build, else by standing
// in front of the C library's allocator.

#include <gtest/gtest.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
#include "protocol/messages/filter/kivp_message_encryption_filter.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_TEST_ASAN 1
#endif
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<int64_t> current{0};
std::atomic<int64_t> peak{0};
std::atomic<int64_t> total{0};
std::atomic<int64_t> allocations{0};

void noteAllocated(size_t size) noexcept {
    if (!counting.load(std::memory_order_relaxed)) {
        return;
    }
    ++allocations;
    total += static_cast<int64_t>(size);
    const int64_t now = current += static_cast<int64_t>(size);
    int64_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void noteFreed(size_t size) noexcept {
    if (counting.load(std::memory_order_relaxed)) {
        current -= static_cast<int64_t>(size);
    }
}

}  // namespace

#if defined(KIV_TEST_ASAN)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                          void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace {
void onMalloc(const volatile void*, size_t size) { noteAllocated(size); }
void onFree(const volatile void* p) { noteFreed(__sanitizer_get_allocated_size(p)); }
const bool HOOKED = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
}  // namespace
#elif defined(__GLIBC__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    if (p != nullptr) {
        noteAllocated(malloc_usable_size(p));
    }
    return p;
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    if (p != nullptr) {
        noteAllocated(malloc_usable_size(p));
    }
    return p;
}
void* realloc(void* old, size_t size) {
    const size_t before = old != nullptr ? malloc_usable_size(old) : 0;
    void* p = __libc_realloc(old, size);
    if (p != nullptr || size == 0) {
        noteFreed(before);
    }
    if (p != nullptr) {
        noteAllocated(malloc_usable_size(p));
    }
    return p;
}
void* memalign(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    if (p != nullptr) {
        noteAllocated(malloc_usable_size(p));
    }
    return p;
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* p = memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}
void free(void* p) {
    if (p != nullptr) {
        noteFreed(malloc_usable_size(p));
        __libc_free(p);
    }
}
}
namespace {
const bool HOOKED = true;
}  // namespace
#else
namespace {
const bool HOOKED = false;
}  // namespace
#endif

namespace {

using namespace _kiv::proto::msg;
using namespace _kiv::proto::msg::filter;
using Bytes = std::vector<uint8_t>;
using StructHeader = _struct::header::KivpStructMessageHeader;

constexpr int64_t MIB = 1 << 20;
constexpr uint32_t HOSTILE_TOTAL = 0xFFFFFFF0U;

// Heap bytes taken while it is open: the most held at once, and all taken.
class AllocationWindow {
public:
    AllocationWindow() {
        current = 0;
        peak = 0;
        total = 0;
        allocations = 0;
        counting = true;
    }
    ~AllocationWindow() { close(); }
    void close() { counting = false; }
    int64_t peakBytes() const { return peak.load(); }
    int64_t totalBytes() const { return total.load(); }
    int64_t allocationCount() const { return allocations.load(); }

private:
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;
};

void report(const char* what, const AllocationWindow& window) {
    std::printf("[ memory   ] %s: peak %lld bytes, %lld bytes allocated\n", what,
                static_cast<long long>(window.peakBytes()), static_cast<long long>(window.totalBytes()));
}

// The bytes of a bare header of the given command type declaring the given total.
Bytes headerDeclaring(uint8_t type, uint32_t declared) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    header->setCommandType(type);
    header->_fix2send();
    const uint32_t jumbo = declared >= 0x10000U ? 4 : 0;
    EXPECT_EQ(header->_fix_length2send(declared - jumbo), declared);
    kiv_testing::KivpMemoryFilter memory;
    header->s_send(memory.filter.get());
    return memory.stage->sent;
}

// Reads one header from the filter, then the message its type names; the failure it raises
// passes on.
void receiveOne(KivpMessageIOFilter* filter) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(filter, &eos);
    ASSERT_FALSE(eos);
    if (header->isCompressed()) {
        std::unique_ptr<KivpCompressedMessage> message(KivpCompressedMessage::createInstance(header.release(), nullptr));
        message->s_recv(filter);
    } else if (header->isSecure()) {
        std::unique_ptr<KivpSecureMessage> message(KivpSecureMessage::createInstance(header.release(), nullptr));
        message->s_recv(filter);
    } else if (header->isSingleDataChunk()) {
        std::unique_ptr<KivpSingleDataChunkMessage> message(
            KivpSingleDataChunkMessage::createInstance(header.release()));
        message->s_recv(filter);
    } else {
        FAIL() << "no such message in this test";
    }
}

// The three messages whose payload a peer sizes by the total alone: each declares 0xFFFFFFF0
// bytes, and the stream ends after its fixed head (24 to 32 bytes).
struct Hostile {
    const char* name;
    uint8_t type;
    size_t headLength;
};
const Hostile HOSTILE[] = {
    {"compressed message", StructHeader::CMD_TYPE_COMPRESSED_, 8},
    {"secure message", StructHeader::CMD_TYPE_SECURE_, 8},
    {"single data chunk", StructHeader::CMD_TYPE_FDCHUNK_, 1 + 15},
};

Bytes hostileWire(const Hostile& hostile) {
    Bytes wire = headerDeclaring(hostile.type, HOSTILE_TOTAL);
    wire.resize(wire.size() + hostile.headLength, 0);
    return wire;
}

TEST(KivpReceiveMemoryTest, DeclaredTotalsDoNotAllocateBeforeTheBytesArrive) {
    if (!HOOKED) {
        GTEST_SKIP() << "no way to count allocations in this build";
    }
    kiv_testing::KivpLogCapture log;
    for (const Hostile& hostile : HOSTILE) {
        SCOPED_TRACE(hostile.name);
        const Bytes wire = hostileWire(hostile);
        EXPECT_GE(wire.size(), 24U);
        EXPECT_LE(wire.size(), 32U);
        kiv_testing::KivpMemoryFilter in;
        in.feed(wire);
        AllocationWindow window;
        EXPECT_ANY_THROW(receiveOne(in.filter.get()));
        window.close();
        report(hostile.name, window);
        EXPECT_LT(window.peakBytes(), MIB);
        EXPECT_LT(window.totalBytes(), MIB);
    }
}

// A data chunk header declaring 0xFFFFFFF0 bytes and its head, padded to length bytes.
Bytes hostileChunk(size_t length) {
    Bytes bytes = hostileWire(HOSTILE[2]);
    bytes.resize(std::max(bytes.size(), length), 0);
    return bytes;
}

TEST(KivpReceiveMemoryTest, InnerMessagesDeclaringMoreThanTheirStageHoldsAreRefused) {
    if (!HOOKED) {
        GTEST_SKIP() << "no way to count allocations in this build";
    }
    kiv_testing::KivpLogCapture log;
    {
        // Without a MAC a peer chooses the plaintext: AES-CTR lets ciphertext bits flip
        // plaintext bits, so a known message is turned into the hostile one.
        Bytes key(64);
        for (size_t i = 0; i < key.size(); ++i) {
            key[i] = static_cast<uint8_t>(i * 11 + 1);
        }
        constexpr uint8_t AES256_CTR = 39;
        auto* encryption = new KivpMessageEncryptionFilter(AES256_CTR, key.data(), key.size(), 7, true, nullptr, 0);
        std::unique_ptr<KivpMessageIOFilter> encryptor(KivpMessageIOFilter::createStageIOFilter(encryption));
        std::unique_ptr<KivpMessageIOFilter> decryptor(
            KivpMessageIOFilter::createDecryptionIOFilter(AES256_CTR, key.data(), key.size(), 7, true, nullptr, 0));

        std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(true));
        nop->getHeader()->_fix2send();
        nop->getHeader()->_fix_length2send(64);
        nop->getHeader()->s_send(encryptor.get());
        encryptor->msg_payload_start(nop.get());
        const Bytes filler(64 - nop->getHeader()->_length(), 0x5A);
        encryptor->s_send(filler.data(), filler.size(), 0);
        encryptor->msg_payload_end();
        std::unique_ptr<KivpSecureMessage> secure(encryption->takeEncrypted());
        ASSERT_NE(secure, nullptr);
        secure->takeSource();

        kiv_testing::KivpMemoryFilter copy;
        std::unique_ptr<KivpNopMessage> twin(KivpNopMessage::createInstance(true));
        twin->getHeader()->_fix2send();
        twin->getHeader()->_fix_length2send(64);
        twin->getHeader()->s_send(copy.filter.get());
        Bytes plain = copy.stage->sent;
        plain.insert(plain.end(), filler.begin(), filler.end());
        const Bytes forged = hostileChunk(plain.size());
        ASSERT_EQ(forged.size(), plain.size());
        ASSERT_EQ(secure->getEncryptedLength(), 16U + plain.size());
        auto* cipher = static_cast<uint8_t*>(const_cast<void*>(secure->getEncryptedPtr())) + 16;
        for (size_t i = 0; i < plain.size(); ++i) {
            cipher[i] ^= static_cast<uint8_t>(plain[i] ^ forged[i]);
        }

        AllocationWindow window;
        decryptor->getDecryptionFilter()->setEncrypted(secure.get());
        EXPECT_ANY_THROW(receiveOne(decryptor.get()));
        window.close();
        report("data chunk inside a secure message", window);
        EXPECT_LT(window.peakBytes(), MIB);
        EXPECT_TRUE(log.contains("The length of received message is over what its stage holds (4294967264 > 48)."));
    }
    {
        const Bytes forged = hostileChunk(0);
        uLongf size = compressBound(static_cast<uLong>(forged.size()));
        Bytes stream(size);
        ASSERT_EQ(compress2(stream.data(), &size, forged.data(), static_cast<uLong>(forged.size()), 9), Z_OK);
        stream.resize(size);
        std::unique_ptr<KivpCompressedMessage> compressed(
            KivpCompressedMessage::createInstance(KivpMessageHeader::createInstance(true), nullptr));
        void* data = std::malloc(stream.size());
        std::memcpy(data, stream.data(), stream.size());
        compressed->setCompressedBufferPtr(stream.size(), data);
        std::unique_ptr<KivpMessageIOFilter> decompressor(KivpMessageIOFilter::createDecompressionIOFilter());

        AllocationWindow window;
        decompressor->getDecompressionFilter()->setCompressed(compressed.get());
        EXPECT_ANY_THROW(receiveOne(decompressor.get()));
        window.close();
        report("data chunk inside a compressed message", window);
        EXPECT_LT(window.peakBytes(), MIB);
        EXPECT_TRUE(log.contains("The length of received message is over what its stage holds (4294967264 > 16)."));
    }
}

// A zlib stream of a NOP header declaring the given total, followed by zeros up to 1 GiB.
Bytes gigabyteBomb(uint32_t declared) {
    constexpr uint32_t GIB = 1U << 30;
    const Bytes head = headerDeclaring(StructHeader::CMD_TYPE_NOP_, declared);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
    Bytes piece(MIB, 0);
    std::copy(head.begin(), head.end(), piece.begin());
    Bytes stream;
    Bytes out(256 * 1024);
    for (uint32_t fed = 0; fed < GIB; fed += MIB) {
        z.next_in = piece.data();
        z.avail_in = static_cast<uInt>(piece.size());
        const int flush = fed + MIB >= GIB ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            stream.insert(stream.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
        std::fill(piece.begin(), piece.begin() + static_cast<ptrdiff_t>(head.size()), 0);
    }
    EXPECT_EQ(z.total_in, GIB);
    deflateEnd(&z);
    return stream;
}

TEST(KivpReceiveMemoryTest, InflatingStopsOnceTheOutputPassesTheReceiveLimit) {
    if (!HOOKED) {
        GTEST_SKIP() << "no way to count allocations in this build";
    }
    const Bytes declaringAll = gigabyteBomb(1U << 30);
    const Bytes declaringLess = gigabyteBomb((1U << 20) - 64);
    struct Case {
        const char* name;
        const Bytes& stream;
        uint32_t limit;
        const char* line;
    };
    const Case cases[] = {
        // The inner header, once out, already asks for more than the limit.
        {"header past the limit", declaringAll, 1U << 20, "The length of received message is over the limit"},
        // The limit is passed before the inner header could tell anything.
        {"limit below the headers' probe", declaringAll, 2048, "Unexpected length of decompressed data (8192 > 2048)."},
        // A header within the limit, with a gigabyte behind it.
        {"output past the declared length", declaringLess, 1U << 20, "Unexpected length of decompressed data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivpLogCapture log;
        EXPECT_LT(c.stream.size(), 2 * MIB);
        std::unique_ptr<KivpCompressedMessage> compressed(
            KivpCompressedMessage::createInstance(KivpMessageHeader::createInstance(true), nullptr));
        void* data = std::malloc(c.stream.size());
        std::memcpy(data, c.stream.data(), c.stream.size());
        compressed->setCompressedBufferPtr(c.stream.size(), data);
        std::unique_ptr<KivpMessageIOFilter> decompressor(KivpMessageIOFilter::createDecompressionIOFilter());
        decompressor->setReceiveLimit(c.limit);
        EXPECT_EQ(decompressor->getDecompressionFilter()->getMaximumMessageLength(), c.limit);

        AllocationWindow window;
        try {
            decompressor->getDecompressionFilter()->setCompressed(compressed.get());
            ADD_FAILURE() << "a gigabyte was inflated";
        } catch (const _kiv::proto::KivpException& e) {
            EXPECT_EQ(e.getMessage(), "The decompressed message is longer than it may be.");
        }
        window.close();
        report(c.name, window);
        // The limit of output in whole pieces, and the stage's own buffers, nothing more.
        EXPECT_LE(decompressor->getDecompressionFilter()->_get_held(),
                  c.limit + KivpMessageDecompressionFilter::OUTPUT_PIECE_SIZE_);
        EXPECT_LE(window.peakBytes(), c.limit + 192 * 1024);
        EXPECT_TRUE(log.contains(c.line));
        uint8_t byte = 0;
        EXPECT_ANY_THROW(decompressor->s_recv(&byte, 1, 0, true));
    }
}

// A sender's bundles: file entries with a source, attributes, a size and a time, every fourth a
// link, and their answers. Their bodies and names are held in the message, so an entry costs
// no allocation of its own to build nor to free (it took six to nine before).
TEST(KivpReceiveMemoryTest, BuildingAndFreeingABundleTakesFarFewerAllocationsThanEntries) {
    if (!HOOKED) {
        GTEST_SKIP() << "no way to count allocations in this build";
    }
    constexpr uint32_t ENTRIES = 256;
    const std::string attributes(40, 'A');
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < ENTRIES; ++i) {
        paths.push_back("share/doc/package-" + std::to_string(i) + "/changelog.Debian.gz");
    }
    for (int round = 0; round < 3; ++round) {
        AllocationWindow window;
        {
            std::unique_ptr<KivpMultipleFileRequestMessage> request(KivpMultipleFileRequestMessage::createInstance());
            for (uint32_t i = 0; i < ENTRIES; ++i) {
                const std::string& path = paths[i];
                request->setPath('/', static_cast<uint16_t>(path.size()), reinterpret_cast<const uint8_t*>(path.data()),
                                 true, false, false, true);
                request->setFileSequence(i + 1);
                request->setFileRequestType(1);
                request->setFileAttributes(1, static_cast<uint16_t>(attributes.size()),
                                           reinterpret_cast<const uint8_t*>(attributes.data()));
                request->setFileLength(i * 100);
                request->setLastModified(1700000000 + i);
                if (i % 4 == 0) {
                    request->setLinkTargetName(9, reinterpret_cast<const uint8_t*>("../target"));
                }
                request->setSourceIndex(1);
                request->fixFileRequest();
            }
            request->_fix2send();
            std::unique_ptr<KivpMultipleFileResponseMessage> answer(KivpMultipleFileResponseMessage::createInstance());
            for (uint32_t i = 0; i < ENTRIES; ++i) {
                answer->setFileSequence(i + 1);
                answer->setResponseFlags(0x02);
                answer->setError(0x2C08);
                answer->fixFileResponse();
            }
            answer->_fix2send();
        }
        window.close();
        std::printf("[ memory   ] round %d: %lld allocations for %u entries and their answers\n", round,
                    static_cast<long long>(window.allocationCount()), ENTRIES);
        EXPECT_LT(window.allocationCount(), ENTRIES / 4) << "round " << round;
    }
}

}  // namespace
