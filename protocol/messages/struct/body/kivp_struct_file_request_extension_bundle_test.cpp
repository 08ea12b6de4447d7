#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_file_request_extension_bundle.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_body_wire.h"
#include "testing/kivp_memory_filter.h"

namespace {

using namespace _kiv::proto::msg::_struct::body;
using _kiv::proto::msg::_struct::KivpStructException;
using kiv_testing::kivpStructFailure;
using Bytes = std::vector<uint8_t>;
using Bundle = KivpStructFileRequestExtensionBundle;

const uint8_t* text(const char* s) { return reinterpret_cast<const uint8_t*>(s); }
std::string str(const uint8_t* p, size_t n) {
    return p == nullptr ? std::string("<null>") : std::string(reinterpret_cast<const char*>(p), n);
}

// The next-body ids of a run of bodies, read from their heads.
std::vector<uint8_t> chainIds(const Bytes& wire, size_t from = 0) {
    std::vector<uint8_t> ids;
    for (size_t at = from; at + 4 <= wire.size();) {
        ids.push_back(wire[at]);
        const size_t length = ((wire[at + 2] << 8) | wire[at + 3]) * 8u;
        if (length == 0) {
            break;
        }
        at += length;
    }
    return ids;
}

Bytes sent(Bundle& bundle, uint8_t next = 0) {
    kiv_testing::KivpMemoryFilter memory;
    bundle.setNextMessageBody(next);
    bundle._fix2send();
    bundle.s_send(memory.filter.get());
    EXPECT_EQ(memory.stage->sent.size(), bundle._length());
    return memory.stage->sent;
}

size_t received(Bundle& bundle, const Bytes& wire) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(wire);
    const size_t n = bundle.s_recv(memory.filter.get());
    EXPECT_EQ(n, memory.stage->position);
    return n;
}

TEST(KivpStructFileRequestBundleTest, EntryWithoutOperationBodyIsRefused) {
    Bundle bundle;
    bundle.setSequence(7);
    EXPECT_THROW(bundle._fix2send(), KivpStructException);
    kiv_testing::KivpMemoryFilter memory;
    EXPECT_THROW(bundle.s_send(memory.filter.get()), KivpStructException);
    EXPECT_EQ(memory.stage->sent.size(), 8u);  // the file indicator went out first

    for (uint8_t next : {uint8_t{0}, uint8_t{0x44}}) {
        Bundle back;
        const Bytes wire = {next, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07};
        EXPECT_THROW(received(back, wire), KivpStructException) << int(next);
    }
}

TEST(KivpStructFileRequestBundleTest, RenameEntryChainsAndTakesTheNextId) {
    Bundle bundle;
    bundle.setSequence(0x01020304);
    bundle.setRenameFileRequestType(1);
    bundle.setRenameFileRequestPath('/', 3, text("new"));
    const Bytes wire = sent(bundle, 0x44);
    EXPECT_EQ(bundle._length(), 8u + 16u);
    EXPECT_EQ(chainIds(wire), (std::vector<uint8_t>{0x54, 0x44}));
    EXPECT_EQ(Bytes(wire.begin() + 4, wire.begin() + 8), (Bytes{1, 2, 3, 4}));

    // After the fix the bundle's next id reaches the tail body directly.
    kiv_testing::KivpMemoryFilter again;
    Bundle other;
    other.setRenameFileRequestType(1);
    other._fix2send();
    other.setNextMessageBody(0x44);
    other.s_send(again.filter.get());
    EXPECT_EQ(chainIds(again.stage->sent).back(), 0x44);
    EXPECT_EQ(kivpStructFailure([&] { other.setNextMessageBody(0xC4); }), "Invalid next message body type.");
    EXPECT_EQ(other.getNextMessageBody(), 0x44);

    Bundle back;
    received(back, wire);
    EXPECT_EQ(back.getSequence(), 0x01020304u);
    EXPECT_TRUE(back.isRenameFileRequestType(1));
    EXPECT_EQ(str(back.getRenameFileRequestPathPtr(), back.getRenameFileRequestPathLength()), "new");
    EXPECT_EQ(back.getNextMessageBody(), 0x44);
}

TEST(KivpStructFileRequestBundleTest, ResumeAndStatNeedAFileRequestOnlyWhenSending) {
    Bundle bundle;
    bundle.setRenameFileRequestType(1);
    bundle.setResumeRequestFlags(0x80);
    EXPECT_THROW(bundle._fix2send(), KivpStructException);
    Bundle statOnly;
    statOnly.setLinkFileRequestType(1);
    statOnly.setDeleteResultReason(1);
    EXPECT_THROW(statOnly._fix2send(), KivpStructException);

    // Indicator -> rename -> resume, as a peer may send it.
    const Bytes wire = {0x54, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09,  // file indicator
                        0x4B, 0x04, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00, '/',  0x00, 0x00, 0x00,
                        0,    0,    0,    0,    0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00};  // resume request
    Bundle back;
    received(back, wire);
    EXPECT_TRUE(back.hasRenameFileRequest());
    EXPECT_TRUE(back.hasResumeRequestFlags(0x80));
    EXPECT_EQ(back.getSequence(), 9u);
}

TEST(KivpStructFileRequestBundleTest, FullEntryChainsInItsFixedOrder) {
    Bundle bundle;
    bundle.setSequence(1);
    bundle.setAbortReason(0x9FFD);
    bundle.setOperationType(1);
    bundle.getTransferFileRequestExtraOptions()->setFlags(0x8000);
    bundle.fixExtraOptions();
    for (const char* dir : {"a", "b", "c"}) {
        bundle.setDirectoryRequestFlags(KivpStructDirectoryRequestExtensionBody::FLAGS_IFMADE_);
        bundle.setDirectoryRequestPath(1, text(dir));
        bundle.fixDirectoryRequest();
    }
    bundle.setDirectoryRequestPath(1, text("z"));  // built but never appended
    bundle.setDeleteResultReason(3);
    bundle.setResumeRequestFlags(0x80);
    bundle.setType(1);
    bundle.setPath('/', 1, text("f"), true, false, false, false);
    bundle.setSourceIndex(2);
    EXPECT_EQ(bundle.getNumberOfDirectoryRequests(), 3u);
    const Bytes wire = sent(bundle);
    EXPECT_EQ(chainIds(wire), (std::vector<uint8_t>{0x4E, 0x42, 0x4B, 0x57, 0x46, 0x46, 0x46, 0x58, 0x7E, 0x00}));

    Bundle back;
    EXPECT_EQ(received(back, wire), wire.size());
    EXPECT_EQ(back.getSourceIndex(), 2u);
    EXPECT_TRUE(back.isType(1));
    EXPECT_TRUE(back.hasResumeRequestFlags(0x80));
    EXPECT_EQ(back.getDeleteResultReason(), 3);
    EXPECT_EQ(back.getAbortReason(), 0x9FFD);
    ASSERT_EQ(back.getNumberOfDirectoryRequests(), 3u);
    std::string order;
    back.resetDirectoryRequestIterator();
    while (back.hasNextDirectoryRequest()) {
        back.nextDirectoryRequest();
        EXPECT_TRUE(back.hasDirectoryRequestFlags(KivpStructDirectoryRequestExtensionBody::FLAGS_IFMADE_));
        order += str(back.getDirectoryRequestPathPtr(), back.getDirectoryRequestPathLength());
    }
    EXPECT_EQ(order, "abc");
    EXPECT_THROW(back.nextDirectoryRequest(), KivpStructException);
    back.resetExtraOptionsIterator();
    ASSERT_TRUE(back.hasNextExtraOptions());
    back.nextExtraOptions();
    EXPECT_EQ(back.getOperationType(), 1);
    EXPECT_TRUE(back.getTransferFileRequestExtraOptions()->hasFlags(0x8000));
    EXPECT_THROW(back.nextExtraOptions(), KivpStructException);
}

TEST(KivpStructFileRequestBundleTest, BodiesOutOfOrderEndTheEntry) {
    // Indicator -> file request -> file stat naming a resume request after it.
    const Bytes wire = {0x42, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x57, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00,
                        0,    0,    0,    0,    0,    0,    0,    0,    0x4B, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    Bundle back;
    EXPECT_EQ(received(back, wire), wire.size());
    EXPECT_TRUE(back.hasFileStat());
    EXPECT_FALSE(back.hasResumeRequest());
    EXPECT_EQ(back.getNextMessageBody(), 0x4B);
}

TEST(KivpStructFileRequestBundleTest, OnlyTheFirstOperationBodyIsChained) {
    Bundle bundle;
    bundle.setRemoveFileRequestPath('/', 4, text("gone"), true, false, false, false);
    bundle.setType(1);
    const Bytes wire = sent(bundle);
    EXPECT_EQ(chainIds(wire), (std::vector<uint8_t>{0x42, 0x00}));
    EXPECT_EQ(bundle._length(), 8u + 16u);
    EXPECT_TRUE(bundle.hasRemoveFileRequest());
}

TEST(KivpStructFileRequestBundleTest, AccessorsOfMissingBodies) {
    Bundle bundle;
    EXPECT_EQ(bundle.getOperationType(), 0);
    EXPECT_FALSE(bundle.hasTransferFileRequestExtraOptions());
    EXPECT_THROW(bundle.getTransferFileRequestExtraOptions(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(bundle.getPathPtr(), nullptr);
    EXPECT_EQ(bundle.getDigestLengthInBytes(), 0);
    EXPECT_FALSE(bundle.hasFileRequestBody());
    bundle.clearResumeRequestFlags(0x80);  // acts only on a present body
    EXPECT_FALSE(bundle.hasResumeRequest());
    bundle.clearRenameFileRequestFlags(0x01);  // creates
    EXPECT_TRUE(bundle.hasRenameFileRequest());
    bundle._fix2send();
    bundle.clearRenameFileRequest();
    // The removed body was the tail: a new next id must not reach it.
    bundle.setNextMessageBody(0x44);
    EXPECT_EQ(bundle.getNextMessageBody(), 0x44);
}

}  // namespace
