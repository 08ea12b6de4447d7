#include "protocol/messages/struct/body/kivp_struct_data_chunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_buffer_pool.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/struct/body/kivp_struct_data_chunk_extension_bodies.h"
#include "protocol/messages/struct/body/kivp_struct_data_chunk_slice_extension_bundle.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "testing/runtime/kiv_cached_payload_buffer.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::_struct::body::KivpStructDataChunk;
using _kiv::proto::msg::_struct::body::KivpStructDataChunkExtraInfo;
using _kiv::proto::msg::_struct::body::KivpStructDataChunkExtraInfoExtensionBody;
using _kiv::proto::msg::_struct::body::KivpStructDataChunkSliceExtensionBody;
using _kiv::proto::msg::_struct::body::KivpStructDataChunkSliceExtensionBundle;
using _kiv::proto::msg::_struct::body::KivpStructDataChunkSourceInfoExtensionBody;
using _kiv::transport::io::KivtIOException;
using Bytes = std::vector<uint8_t>;

void* heapCopy(const Bytes& bytes) {
    void* p = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) {
        std::memcpy(p, bytes.data(), bytes.size());
    }
    return p;
}

Bytes pattern(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// Counts the receive blocks asked for, and can refuse them.
struct AllocatorProbe {
    static std::atomic<int> calls;
    static std::atomic<bool> refuse;
    static void* allocate(size_t size) {
        ++calls;
        return refuse ? nullptr : std::malloc(size);
    }
};
std::atomic<int> AllocatorProbe::calls{0};
std::atomic<bool> AllocatorProbe::refuse{false};

class KivpStructDataChunkTest : public ::testing::Test {
protected:
    void SetUp() override {
        AllocatorProbe::calls = 0;
        AllocatorProbe::refuse = false;
        KivpStructDataChunk::_set_allocator(&AllocatorProbe::allocate);
    }
    void TearDown() override {
        KivpStructDataChunk::_set_allocator(nullptr);
    }

    static Bytes sendBundle(KivpStructDataChunkSliceExtensionBundle& bundle, uint8_t next = 0) {
        bundle.setNextMessageBody(next);
        bundle._fix2send();
        kiv_testing::KivpMemoryFilter out;
        bundle.s_send(out.filter.get());
        return out.stage->sent;
    }

    // A multiple data chunk message around the given slices, so that the receiver knows its bound.
    static Bytes inMessage(const Bytes& slices, uint32_t declaredTotal = 0) {
        const uint32_t total = declaredTotal != 0 ? declaredTotal : static_cast<uint32_t>(12 + 8 + slices.size());
        const uint8_t head[] = {0x13, 0x20, 0x00, 0x00, 0xD2, 0x00, static_cast<uint8_t>(total >> 8),
                                static_cast<uint8_t>(total), 0x00, 0x00, 0x00, 0x00, 71, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00};
        Bytes wire(sizeof(head) + slices.size());
        std::copy(std::begin(head), std::end(head), wire.begin());
        std::copy(slices.begin(), slices.end(), wire.begin() + sizeof(head));
        return wire;
    }

    // Reads the message header and the fixed part, leaving the filter at the first slice.
    static void openMessage(kiv_testing::KivpMemoryFilter& in, const Bytes& wire) {
        in.feed(wire);
        std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
        bool eos = false;
        header->s_recv(in.filter.get(), &eos);
        uint8_t fixed[8];
        ASSERT_EQ(in.filter->s_recv(fixed, sizeof(fixed), 0, false), 8U);
    }
};

TEST_F(KivpStructDataChunkTest, LimitsOfASlice) {
    EXPECT_EQ(KivpStructDataChunkSliceExtensionBody::getMaximumPayloadLength(), 65380);
    EXPECT_EQ(KivpStructDataChunkSliceExtensionBody::getMaximumHeaderLength(), 156);
    EXPECT_EQ(KivpStructDataChunk::getMaximumHeaderLength(), 15);
    EXPECT_EQ(KivpStructDataChunk::getMaximumDigestPayloadLength(), 128);
    EXPECT_EQ(KivpStructDataChunkExtraInfo::getMaximumLength(), 8);

    // The largest payload still fits a slice; one byte more than the 16-bit mean length does not.
    KivpStructDataChunkSliceExtensionBody largest;
    const Bytes data(KivpStructDataChunkSliceExtensionBody::getMaximumPayloadLength());
    largest._set_data(0, data.size(), data.data());
    EXPECT_NO_THROW(largest._fix2send());
    KivpStructDataChunkSliceExtensionBody tooLong;
    const Bytes more(0xFFF8 - 20 + 1);
    tooLong._set_data(0, more.size(), more.data());
    kiv_testing::KivpLogCapture log;
    EXPECT_THROW(tooLong._fix2send(), KivpStructException);
}

TEST_F(KivpStructDataChunkTest, PlainSliceRoundTrips) {
    const Bytes data = pattern(4096);
    KivpStructDataChunkSliceExtensionBundle bundle;
    bundle.setFileSequence(0x11223344);
    bundle.setData(0x0000000100000200ULL, data.size(), heapCopy(data), 0, false, 0);
    const Bytes wire = sendBundle(bundle);
    EXPECT_EQ(bundle.getSlice()._mean_length(), 4116);
    EXPECT_EQ(bundle.getSlice()._get_pad_length(), 4);
    ASSERT_EQ(wire.size(), 4120U);
    const Bytes head = {0x00, 0x04, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x11, 0x22,
                        0x33, 0x44, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00};
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 20), head);
    EXPECT_EQ(Bytes(wire.begin() + 20, wire.begin() + 4116), data);
    EXPECT_EQ(Bytes(wire.begin() + 4116, wire.end()), Bytes(4, 0));

    kiv_testing::KivpMemoryFilter in;
    openMessage(in, inMessage(wire));
    KivpStructDataChunkSliceExtensionBundle back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 4120U);
    EXPECT_EQ(back.getNextMessageBody(), 0);
    EXPECT_EQ(back.getFileSequence(), 0x11223344U);
    EXPECT_EQ(back.getDataOffset(), 0x0000000100000200ULL);
    ASSERT_EQ(back.getDataLength(), 4096U);
    EXPECT_EQ(Bytes(back.getDataPtr(), back.getDataPtr() + 4096), data);
    // Without a digest the data begins the receive block, which the caller can take over.
    EXPECT_EQ(back.getDigestPtr(), nullptr);
    void* block = back.takeBufferPtr();
    EXPECT_EQ(block, back.getDataPtr());
    std::free(block);
    EXPECT_EQ(AllocatorProbe::calls, 1);
}

struct ReleaserProbe {
    static std::vector<std::pair<void*, size_t>> released;
    static void release(void* block, size_t capacity) {
        released.emplace_back(block, capacity);
        std::free(block);
    }
};
std::vector<std::pair<void*, size_t>> ReleaserProbe::released;

// A receive block goes back where it came from: the seam's releaser when the chunk goes or when a
// consumer hands a taken block back, else the pool, whose block the next chunk then reuses.
TEST_F(KivpStructDataChunkTest, ReceiveBlocksGoBackToTheirSource) {
    const Bytes data = pattern(40000);
    KivpStructDataChunkSliceExtensionBundle bundle;
    bundle.setData(0, data.size(), heapCopy(data), 0, false, 0);
    const Bytes wire = inMessage(sendBundle(bundle));

    ReleaserProbe::released.clear();
    KivpStructDataChunk::_set_allocator(&AllocatorProbe::allocate, &ReleaserProbe::release);
    const void* first = nullptr;
    {
        kiv_testing::KivpMemoryFilter in;
        openMessage(in, wire);
        KivpStructDataChunkSliceExtensionBundle back;
        back.s_recv(in.filter.get());
        first = back.getDataPtr();
        EXPECT_EQ(back.getBufferCapacity(), data.size());
    }
    ASSERT_EQ(ReleaserProbe::released.size(), 1U);
    EXPECT_EQ(ReleaserProbe::released[0].first, first);
    EXPECT_EQ(ReleaserProbe::released[0].second, data.size());
    {
        kiv_testing::KivpMemoryFilter in;
        openMessage(in, wire);
        KivpStructDataChunkSliceExtensionBundle back;
        back.s_recv(in.filter.get());
        const size_t capacity = back.getBufferCapacity();
        void* taken = back.takeBufferPtr();
        EXPECT_EQ(back.getBufferCapacity(), 0U);
        KivpStructDataChunk::releaseReceiveBlock(taken, capacity);
        ASSERT_EQ(ReleaserProbe::released.size(), 2U);
        EXPECT_EQ(ReleaserProbe::released[1].first, taken);
    }
    EXPECT_EQ(ReleaserProbe::released.size(), 2U) << "a taken block is not released again";

    KivpStructDataChunk::_set_allocator(nullptr);
    auto& pool = ::_kiv::proto::msg::filter::KivpMessageBufferPool::shared();
    pool._clear();
    const void* pooled = nullptr;
    for (int round = 0; round < 2; ++round) {
        kiv_testing::KivpMemoryFilter in;
        openMessage(in, wire);
        KivpStructDataChunkSliceExtensionBundle back;
        back.s_recv(in.filter.get());
        ASSERT_EQ(Bytes(back.getDataPtr(), back.getDataPtr() + back.getDataLength()), data);
        if (round == 0) {
            pooled = back.getDataPtr();
        } else {
            EXPECT_EQ(back.getDataPtr(), pooled) << "the second chunk reuses the first one's block";
        }
    }
    EXPECT_EQ(pool._kept_blocks(), 1U);
    pool._clear();
}

TEST_F(KivpStructDataChunkTest, DigestExtraInfoAndOptionalBodiesTravel) {
    const Bytes data = pattern(100);
    const Bytes digest = pattern(32);
    KivpStructDataChunkSliceExtensionBundle bundle;
    bundle.setFileSequence(9);
    bundle.setData(4096, data.size(),
                   kiv_testing::cachedPayloadBuffer(1, 4096, std::string(data.begin(), data.end())), 1, true, 4096);
    bundle.setDigest(6, static_cast<uint16_t>(digest.size()), heapCopy(digest));
    bundle.setExtraInfo(0x80, 4096, 0);
    EXPECT_TRUE(bundle.hasExtraInfoFlags(0xC0));
    EXPECT_EQ(bundle.getDataLengthAligned(), 4096U);
    EXPECT_EQ(bundle.getBufferDataPtrMallocType(), 1);
    EXPECT_TRUE(bundle.getBufferDataPtrMallocCache());
    const Bytes fileDigest = pattern(16);
    bundle.setFin(12345, 3, static_cast<uint16_t>(fileDigest.size()), fileDigest.data());
    bundle.setSourceInfo(777);
    bundle.setFileOperation();
    const Bytes wire = sendBundle(bundle, 71);
    EXPECT_EQ(bundle.getSlice()._mean_length(), 5 + 15 + 8 + 32 + 100);
    // Slice, then source info, file fin, file operation.
    const size_t slice = bundle.getSlice()._length();
    EXPECT_EQ(wire[0], 72);
    EXPECT_EQ(wire[slice], 67);
    EXPECT_EQ(wire[20], 0xC0);

    kiv_testing::KivpMemoryFilter in;
    openMessage(in, inMessage(wire));
    KivpStructDataChunkSliceExtensionBundle back;
    back.s_recv(in.filter.get());
    EXPECT_EQ(back.getNextMessageBody(), 71);
    EXPECT_EQ(back.getDigestAlgorithm(), 6);
    ASSERT_EQ(back.getDigestLength(), 32U);
    EXPECT_EQ(Bytes(back.getDigestPtr(), back.getDigestPtr() + 32), digest);
    EXPECT_EQ(back.getDataPtr(), back.getDigestPtr() + 32);
    EXPECT_EQ(Bytes(back.getDataPtr(), back.getDataPtr() + 100), data);
    EXPECT_EQ(back.getExtraInfoSpecificAlignmentLength(), 4096U);
    EXPECT_TRUE(back.hasExtraInfoFlags(0x80));
    EXPECT_FALSE(back.hasExtraInfoFlags(0x08));
    EXPECT_EQ(back.getSourceInfoSize(), 777U);
    EXPECT_EQ(back.getFinFileSize(), 12345U);
    ASSERT_EQ(back.getFinDigestLength(), 16U);
    EXPECT_EQ(Bytes(back.getFinDigestPtr(), back.getFinDigestPtr() + 16), fileDigest);
    EXPECT_TRUE(back.hasFileOperation());

    // The sent chunk's memory is handed back on request instead of being freed with it.
    void* taken = bundle.takeBufferDataPtr();
    ASSERT_NE(taken, nullptr);
    std::free(taken);
    std::free(bundle.takeBufferDigestPtr());
}

TEST_F(KivpStructDataChunkTest, HoleChunkCarriesNoData) {
    KivpStructDataChunkSliceExtensionBundle bundle;
    bundle.setFileSequence(3);
    bundle._set_data(65536, 0, nullptr);
    bundle.setExtraInfo(0, 0, 1 << 20);
    const Bytes wire = sendBundle(bundle);
    EXPECT_EQ(bundle.getSlice()._mean_length(), 5 + 15 + 8);

    kiv_testing::KivpMemoryFilter in;
    openMessage(in, inMessage(wire));
    KivpStructDataChunkSliceExtensionBundle back;
    back.s_recv(in.filter.get());
    EXPECT_EQ(back.getDataLength(), 0U);
    EXPECT_EQ(back.getDataPtr(), nullptr);
    EXPECT_EQ(back.getExtraInfoSparseHoleLength(), 1U << 20);
    EXPECT_TRUE(back.hasExtraInfoFlags(0x08));
    EXPECT_EQ(AllocatorProbe::calls, 0);
}

TEST_F(KivpStructDataChunkTest, ExtraInfoFlagsFollowTheLengths) {
    KivpStructDataChunkExtraInfo extra;
    extra.setSpecificAlignmentLength(512);
    extra.setSparseHoleLength(8);
    EXPECT_EQ(extra.getFlags(), 0x48);
    EXPECT_EQ(extra._length(), 12);
    extra.setSpecificAlignmentLength(0);
    EXPECT_EQ(extra.getFlags(), 0x08);
    extra.setSparseHoleLength(0);
    EXPECT_EQ(extra.getFlags(), 0x00);
    EXPECT_EQ(extra._length(), 4);

    // The extra info body: 8 bytes for flags and one length; a declared length with 8 or more
    // bytes to spare is refused.
    KivpStructDataChunkExtraInfoExtensionBody body;
    body.setFlags(0x80);
    body.setSparseHoleLength(4096);
    body._fix2send();
    kiv_testing::KivpMemoryFilter out;
    body.s_send(out.filter.get());
    EXPECT_EQ(out.stage->sent, (Bytes{0x00, 0x04, 0x00, 0x02, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                      0x00, 0x00, 0x00, 0x00}));
    Bytes forged = out.stage->sent;
    forged[3] = 0x03;
    forged.insert(forged.end(), 8, 0);
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpMemoryFilter in;
    in.feed(forged);
    KivpStructDataChunkExtraInfoExtensionBody back;
    EXPECT_THROW(back.s_recv(in.filter.get()), KivpStructException);
    EXPECT_TRUE(log.contains("Unexpected size to read (12 < 8)."));
}

TEST_F(KivpStructDataChunkTest, EntryAcceptsOptionalBodiesInAnyOrder) {
    KivpStructDataChunkSliceExtensionBundle bundle;
    bundle.setFileSequence(1);
    bundle.setFin(10, 0, 0, nullptr);
    bundle.setSourceInfo(20);
    Bytes wire = sendBundle(bundle);
    // Swap them: slice -> fin -> source info -> end.
    const size_t slice = bundle.getSlice()._length();
    const Bytes sourceInfo(wire.begin() + slice, wire.begin() + slice + 8);
    const Bytes fin(wire.begin() + slice + 8, wire.end());
    Bytes swapped(wire.begin(), wire.begin() + slice);
    swapped[0] = 67;
    swapped.insert(swapped.end(), fin.begin(), fin.end());
    swapped[slice] = 72;
    swapped.insert(swapped.end(), sourceInfo.begin(), sourceInfo.end());
    swapped[swapped.size() - 8] = 0;

    kiv_testing::KivpMemoryFilter in;
    openMessage(in, inMessage(swapped));
    KivpStructDataChunkSliceExtensionBundle back;
    back.s_recv(in.filter.get());
    EXPECT_EQ(back.getFinFileSize(), 10U);
    EXPECT_EQ(back.getSourceInfoSize(), 20U);
    EXPECT_FALSE(back.hasFileOperation());

    EXPECT_THROW(back.setNextMessageBody(0x80), KivpStructException);
}

TEST_F(KivpStructDataChunkTest, SourceSizeBeyond32BitsIsRefused) {
    KivpStructDataChunkSliceExtensionBundle bundle;
    kiv_testing::KivpLogCapture log;
    EXPECT_NO_THROW(bundle.setSourceInfo(0xFFFFFFFFULL));
    EXPECT_THROW(bundle.setSourceInfo(0x100000000ULL), KivpStructException);
    EXPECT_EQ(bundle.getSourceInfoSize(), 0xFFFFFFFFULL);
}

TEST_F(KivpStructDataChunkTest, MalformedSlicesAreRefused) {
    kiv_testing::KivpLogCapture log;
    const Bytes data = pattern(64);
    KivpStructDataChunkSliceExtensionBundle bundle;
    bundle._set_data(0, data.size(), data.data());
    const Bytes wire = sendBundle(bundle);
    ASSERT_EQ(wire.size(), 88U);

    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    };
    const Case cases[] = {
        {"pad length 8", 1, 8},
        // A declared length below what head, fixed part and digest already take.
        {"declared length too short", 3, 2},
        // A digest longer than the slice declares.
        {"digest past the slice", 7, 0x70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes forged = wire;
        forged[c.at] = c.value;
        kiv_testing::KivpMemoryFilter in;
        openMessage(in, inMessage(forged));
        KivpStructDataChunkSliceExtensionBundle back;
        EXPECT_THROW(back.s_recv(in.filter.get()), KivpStructException);
        EXPECT_TRUE(log.contains("Unexpected padding in reading data chunk."));
    }
    EXPECT_EQ(AllocatorProbe::calls, 0);

    // Cut inside the data or without slice flags: I/O failures.
    for (size_t cut : {size_t{4}, size_t{40}}) {
        kiv_testing::KivpMemoryFilter in;
        openMessage(in, inMessage(wire));
        in.stage->cut = 20 + cut;
        KivpStructDataChunkSliceExtensionBundle back;
        EXPECT_THROW(back.s_recv(in.filter.get()), KivtIOException);
    }
    EXPECT_TRUE(log.contains("Unexpected end of stream (0 < 1)."));
    EXPECT_TRUE(log.contains("Unexpected end of stream at receiving DataChunk (p3)."));
}

TEST_F(KivpStructDataChunkTest, OversizedDeclaredChunkIsRefusedWithoutAllocating) {
    kiv_testing::KivpLogCapture log;
    const Bytes data = pattern(64);
    KivpStructDataChunkSliceExtensionBundle bundle;
    bundle._set_data(0, data.size(), data.data());
    Bytes forged = sendBundle(bundle);
    // The slice claims 65535 units (half a megabyte) inside a message of 108 bytes.
    forged[2] = 0xFF;
    forged[3] = 0xFF;
    {
        kiv_testing::KivpMemoryFilter in;
        openMessage(in, inMessage(forged));
        KivpStructDataChunkSliceExtensionBundle back;
        EXPECT_THROW(back.s_recv(in.filter.get()), KivpStructException);
        EXPECT_EQ(AllocatorProbe::calls, 0);
    }
    {
        // No message bound open, but the receiver takes at most 4 KiB.
        kiv_testing::KivpMemoryFilter in;
        in.filter->setReceiveLimit(4096);
        in.feed(forged);
        KivpStructDataChunkSliceExtensionBundle back;
        EXPECT_THROW(back.s_recv(in.filter.get()), KivpStructException);
        EXPECT_EQ(AllocatorProbe::calls, 0);
    }
    {
        // A message header declaring more than the receiver takes is refused before its payload.
        kiv_testing::KivpMemoryFilter in;
        in.filter->setReceiveLimit(4096);
        in.feed(inMessage(forged, 0xFFFF));
        std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
        bool eos = false;
        EXPECT_ANY_THROW(header->s_recv(in.filter.get(), &eos));
        EXPECT_EQ(AllocatorProbe::calls, 0);
    }
}

class FinishedCallback : public _kiv::proto::msg::filter::KivpMessageIOFilterCallback {
public:
    bool isApplicationFinished() override {
        ++asked;
        return false;
    }
    int asked = 0;
};

TEST_F(KivpStructDataChunkTest, MemoryThatCannotBeHadRefusesTheChunkAtOnce) {
    kiv_testing::KivpLogCapture log;
    const Bytes data = pattern(64);
    KivpStructDataChunkSliceExtensionBundle bundle;
    bundle._set_data(0, data.size(), data.data());
    const Bytes wire = sendBundle(bundle);
    {
        // No waiting on the peer's number: one attempt, no question to the application.
        AllocatorProbe::refuse = true;
        FinishedCallback callback;
        kiv_testing::KivpMemoryFilter in;
        in.filter->setCallback(&callback);
        openMessage(in, inMessage(wire));
        KivpStructDataChunkSliceExtensionBundle back;
        EXPECT_THROW(back.s_recv(in.filter.get()), luzo::_rt::LuzoStdException);
        EXPECT_EQ(AllocatorProbe::calls, 1);
        EXPECT_EQ(callback.asked, 0);
        EXPECT_EQ(back.getDataPtr(), nullptr);
    }
    {
        // Memory that is there is used.
        AllocatorProbe::calls = 0;
        AllocatorProbe::refuse = false;
        kiv_testing::KivpMemoryFilter in;
        openMessage(in, inMessage(wire));
        KivpStructDataChunkSliceExtensionBundle back;
        back.s_recv(in.filter.get());
        EXPECT_EQ(back.getDataLength(), 64U);
        EXPECT_EQ(AllocatorProbe::calls, 1);
    }
}

TEST_F(KivpStructDataChunkTest, SourceInfoBodyIsEightBytes) {
    KivpStructDataChunkSourceInfoExtensionBody body;
    body.setSize(0x01020304);
    body._fix2send();
    kiv_testing::KivpMemoryFilter out;
    body.s_send(out.filter.get());
    EXPECT_EQ(out.stage->sent, (Bytes{0x00, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04}));
    body.s_send(out.filter.get());
    EXPECT_EQ(out.stage->sent.size(), 8U);
}

}  // namespace
