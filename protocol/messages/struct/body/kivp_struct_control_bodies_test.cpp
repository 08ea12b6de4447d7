#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/messages/struct/body/kivp_struct_abort_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_error_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_fin_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_indicator_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_operation_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_resume_request_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_resume_spec_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_source_indicator_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using namespace _kiv::proto::msg::_struct::body;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::transport::io::KivtIOException;
using Bytes = std::vector<uint8_t>;

template <class Body>
Bytes sent(Body& body, uint8_t next = 0) {
    kiv_testing::KivpMemoryFilter memory;
    body._fix2send();
    body.setNextMessageBody(next);
    body.s_send(memory.filter.get());
    body.s_send(memory.filter.get());  // written once
    EXPECT_EQ(memory.stage->sent.size(), body._length());
    return memory.stage->sent;
}

// Reads the body; returns what it reported, and checks that is what it took from the stream.
template <class Body>
size_t received(Body& body, Bytes bytes, size_t* consumed = nullptr) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(std::move(bytes));
    size_t n = 0;
    try {
        n = body.s_recv(memory.filter.get());
    } catch (...) {
        if (consumed != nullptr) {
            *consumed = memory.stage->position;
        }
        throw;
    }
    EXPECT_EQ(memory.stage->position, n);
    EXPECT_EQ(body.s_recv(memory.filter.get()), 0u);  // read once
    return n;
}

TEST(KivpStructControlBodiesTest, WireFormsOfTheFixedBodies) {
    KivpStructAbortExtensionBody abort;
    abort.setReason(0x9FFD);
    EXPECT_EQ(sent(abort, 68), (Bytes{68, 0x00, 0x00, 0x01, 0x9F, 0xFD, 0x00, 0x00}));

    KivpStructErrorExtensionBody error;
    EXPECT_EQ(error.getReason(), KivpStructErrorExtensionBody::REASON_NO_ERROR);
    error.setReason(KivpStructErrorExtensionBody::REASON_FILE_NOT_FOUND);
    EXPECT_EQ(sent(error), (Bytes{0x00, 0x00, 0x00, 0x01, 0xA0, 0x01, 0x00, 0x00}));
    EXPECT_EQ(KivpStructErrorExtensionBody::REASON_GENERAL_ERROR, 0xFFFF);

    KivpStructFileIndicatorExtensionBody indicator;
    indicator.setSequence(0x01020304);
    EXPECT_EQ(sent(indicator, 69), (Bytes{69, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04}));

    KivpStructSourceIndicatorExtensionBody source;
    source.setIndex(7);
    EXPECT_EQ(sent(source), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07}));

    KivpStructFileResumeRequestExtensionBody resume;
    resume.setFlags(KivpStructFileResumeRequestExtensionBody::FLAG_RESUME_);
    EXPECT_EQ(sent(resume), (Bytes{0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00}));

    KivpStructFileResumeSpecExtensionBody resumeAt;
    resumeAt.setPosition(4294967298ULL);
    EXPECT_EQ(sent(resumeAt), (Bytes{0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2}));

    KivpStructFileOperationExtensionBody operation;
    EXPECT_EQ(sent(operation), (Bytes{0x00, 0x04, 0x00, 0x01, 0, 0, 0, 0}));
}

TEST(KivpStructControlBodiesTest, FixedBodiesReadBackWhatWasSent) {
    KivpStructAbortExtensionBody abort;
    EXPECT_EQ(received(abort, {126, 0x00, 0x00, 0x01, 0x9F, 0xFD, 0x00, 0x00}), 8u);
    EXPECT_EQ(abort.getReason(), 0x9FFD);
    EXPECT_EQ(abort.getNextMessageBody(), 126);

    KivpStructErrorExtensionBody error;
    received(error, {0x00, 0x00, 0x00, 0x01, 0xBF, 0xFF, 0x00, 0x00});
    EXPECT_EQ(error.getReason(), 0xBFFF);

    KivpStructFileIndicatorExtensionBody indicator;
    received(indicator, {78, 0x00, 0x00, 0x01, 0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(indicator.getSequence(), 0xDEADBEEFu);
    EXPECT_EQ(indicator.getNextMessageBody(), 78);

    KivpStructSourceIndicatorExtensionBody source;
    received(source, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00});
    EXPECT_EQ(source.getIndex(), 256u);

    KivpStructFileResumeRequestExtensionBody resume;
    received(resume, {0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00});
    EXPECT_TRUE(resume.hasFlags(0x80));
    resume.clearFlags(0x80);
    EXPECT_FALSE(resume.hasFlags(0x80));

    KivpStructFileResumeSpecExtensionBody resumeAt;
    EXPECT_EQ(received(resumeAt, {0x00, 0x00, 0x00, 0x02, 9, 9, 9, 9, 0, 0, 0, 1, 0, 0, 0, 2}), 16u);
    EXPECT_EQ(resumeAt.getPosition(), 4294967298ULL);

    KivpStructFileOperationExtensionBody operation;
    EXPECT_EQ(received(operation, {67, 0x04, 0x00, 0x01, 0, 0, 0, 0}), 8u);
    EXPECT_EQ(operation.getNextMessageBody(), 67);
}

// A fixed body whose head declares another length is refused: reading on would take the
// next body's bytes as its own, or leave its own as the next body.
TEST(KivpStructControlBodiesTest, FixedBodiesWithAnotherDeclaredLengthAreRefused) {
    const Bytes zero = {0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes two = {0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes one = {0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    {
        kiv_testing::KivpLogCapture log;
        KivpStructSourceIndicatorExtensionBody source;
        size_t consumed = 0;
        EXPECT_THROW(received(source, two, &consumed), KivpStructException);
        EXPECT_EQ(consumed, 4u);  // refused before its index is read
        EXPECT_TRUE(log.contains("Internal error."));
    }
    {
        KivpStructFileIndicatorExtensionBody indicator;
        size_t consumed = 0;
        EXPECT_THROW(received(indicator, zero, &consumed), KivpStructException);
        EXPECT_EQ(consumed, 4u);
    }
    {
        KivpStructFileOperationExtensionBody operation;
        EXPECT_THROW(received(operation, two), KivpStructException);
    }
    {
        KivpStructAbortExtensionBody abort;
        EXPECT_THROW(received(abort, zero), KivpStructException);
        KivpStructErrorExtensionBody error;
        EXPECT_THROW(received(error, two), KivpStructException);
        KivpStructFileResumeRequestExtensionBody resume;
        EXPECT_THROW(received(resume, two), KivpStructException);
        KivpStructFileResumeSpecExtensionBody resumeAt;
        EXPECT_THROW(received(resumeAt, one), KivpStructException);
    }
}

TEST(KivpStructControlBodiesTest, ShortStreamsRaiseTransportErrors) {
    const struct {
        const char* name;
        size_t cut;
    } cuts[] = {{"inside the head", 2}, {"after the head", 4}, {"inside the fields", 6}};
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.name);
        Bytes abortBytes = {0x00, 0x00, 0x00, 0x01, 0x9F, 0xFD, 0x00, 0x00};
        Bytes indicatorBytes = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05};
        Bytes positionBytes = {0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2};
        KivpStructAbortExtensionBody abort;
        EXPECT_THROW(received(abort, Bytes(abortBytes.begin(), abortBytes.begin() + c.cut)), KivtIOException);
        KivpStructFileIndicatorExtensionBody indicator;
        EXPECT_THROW(received(indicator, Bytes(indicatorBytes.begin(), indicatorBytes.begin() + c.cut)),
                     KivtIOException);
        KivpStructFileResumeSpecExtensionBody resumeAt;
        EXPECT_THROW(received(resumeAt, Bytes(positionBytes.begin(), positionBytes.begin() + c.cut + 6)), KivtIOException);
    }
    KivpStructAbortExtensionBody flagged;
    EXPECT_THROW(received(flagged, {0x8A, 0x00, 0x00, 0x01, 0, 0, 0, 0}), KivpStructException);
}

// Each body keeps its own short-read line: the abort body's ends in a newline, the others do not.
TEST(KivpStructControlBodiesTest, ShortReadLinesOfTheFixedBodies) {
    KivpStructAbortExtensionBody abort;
    KivpStructErrorExtensionBody error;
    KivpStructFileIndicatorExtensionBody indicator;
    KivpStructSourceIndicatorExtensionBody source;
    KivpStructFileResumeRequestExtensionBody resume;
    KivpStructFileResumeSpecExtensionBody resumeAt;
    const struct {
        const char* name;
        KivpStructExtensionBody* body;
        Bytes bytes;
        const char* line;
    } cases[] = {
        {"abort", &abort, {0x00, 0x00, 0x00, 0x01}, "Unexpected end of stream (4 < 8).\n"},
        {"error", &error, {0x00, 0x00, 0x00, 0x01}, "Unexpected end of stream (4 < 8)."},
        {"file indicator", &indicator, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, "Unexpected end of stream (2 < 4)."},
        {"source indicator", &source, {0x00, 0x00, 0x00, 0x01, 0x00}, "Unexpected end of stream (1 < 4)."},
        {"file resume request", &resume, {0x00, 0x00, 0x00, 0x01, 0x80, 0x00}, "Unexpected end of stream (2 < 4)."},
        {"file resume spec", &resumeAt, {0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0, 0}, "Unexpected end of stream (5 < 12)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivpLogCapture log;
        EXPECT_THROW(received(*c.body, c.bytes), KivtIOException);
        const std::vector<std::string> lines = log.taken();
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(c.line)), lines.end());
    }
}

TEST(KivpStructFileFinTest, WithoutDigest) {
    KivpStructFileFinExtensionBody fin;
    fin.setFileInfo(5000);
    EXPECT_EQ(fin._mean_length(), 14);
    const Bytes wire = sent(fin, 79);
    EXPECT_EQ(wire, (Bytes{79, 0x02, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0x13, 0x88, 0, 0, 0, 0}));
    EXPECT_EQ(fin.getDigestLengthInBytes(), 0);

    KivpStructFileFinExtensionBody back;
    EXPECT_EQ(received(back, wire), 16u);
    EXPECT_EQ(back.getFileInfoSize(), 5000u);
    EXPECT_EQ(back.getDigestAlgorithm(), 0);
    EXPECT_EQ(back.getDigestPtr(), nullptr);
}

TEST(KivpStructFileFinTest, WithDigest) {
    Bytes digest(32);
    for (size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<uint8_t>(0xA0 + i);
    }
    KivpStructFileFinExtensionBody fin;
    fin.setFileInfo(0x0102030405060708ULL);
    fin.setDigest(6, 32, digest.data());
    EXPECT_EQ(fin.getFileFin()._length(), 42u);
    EXPECT_EQ(fin._mean_length(), 46);
    const Bytes wire = sent(fin);
    ASSERT_EQ(wire.size(), 48u);
    EXPECT_EQ(wire[1], 2);   // pad length
    EXPECT_EQ(wire[3], 6);   // length in units
    EXPECT_EQ(wire[4 + 8], 6);
    EXPECT_EQ(wire[4 + 9], 31);
    EXPECT_EQ(Bytes(wire.begin() + 14, wire.begin() + 46), digest);

    KivpStructFileFinExtensionBody back;
    EXPECT_EQ(received(back, wire), 48u);
    EXPECT_EQ(back.getFileInfoSize(), 0x0102030405060708ULL);
    EXPECT_EQ(back.getDigestAlgorithm(), 6);
    EXPECT_EQ(back.getDigestLengthInBytes(), 32);
    EXPECT_EQ(back.getDigestLengthInBits(), 256u);
    ASSERT_NE(back.getDigestPtr(), nullptr);
    EXPECT_EQ(Bytes(back.getDigestPtr(), back.getDigestPtr() + 32), digest);
}

TEST(KivpStructFileFinTest, DigestLengthLimits) {
    KivpStructFileFin record;
    Bytes bytes(257, 0x5A);
    EXPECT_THROW(record.setDigest(7, 257, bytes.data()), KivpStructException);
    EXPECT_THROW(record.setDigest(7, 0, bytes.data()), KivpStructException);
    EXPECT_THROW(record.setDigest(7, 16, nullptr), KivpStructException);
    record.setDigest(7, 256, bytes.data());
    EXPECT_EQ(record.getDigestLength(), 255);
    EXPECT_EQ(record._length(), 266u);
    // A digest of a non-hash id is kept but not sent.
    KivpStructFileFin none;
    none.setDigest(1, 4, bytes.data());
    EXPECT_EQ(none._length(), 10u);
    EXPECT_EQ(none.getDigestLengthInBytes(), 0);
}

TEST(KivpStructFileFinTest, NonHashAlgorithmConsumesAndDropsItsBytes) {
    // Algorithm 1 with length code 3: four bytes are read and no digest is kept.
    KivpStructFileFinExtensionBody fin;
    EXPECT_EQ(received(fin, {0x00, 0x02, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 9, 1, 3, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0,
                             0, 0, 0, 0}),
              24u);
    EXPECT_EQ(fin.getFileInfoSize(), 9u);
    EXPECT_EQ(fin.getDigestLengthInBytes(), 0);
    EXPECT_EQ(fin.getDigestPtr(), nullptr);
}

// The record and its digest are held to the bytes the body declares.
TEST(KivpStructFileFinTest, ReceivedLengthsMustFitTheBody) {
    const struct {
        const char* name;
        Bytes bytes;
        size_t consumedAtMost;
    } cases[] = {
        // 8 bytes declared: no room for the 10-byte record; nothing of it is read.
        {"record longer than the body", {0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, 4},
        // 16 bytes declared, but a 256-byte digest announced: refused before it is read.
        {"digest longer than the body",
         {0x00, 0x02, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 1, 7, 0xFF, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
         14},
        // 32 bytes declared around a 16-byte body: a remainder of 8 or more.
        {"remainder of a unit or more",
         {0x00, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KivpStructFileFinExtensionBody fin;
        size_t consumed = 0;
        EXPECT_THROW(received(fin, c.bytes, &consumed), KivpStructException);
        EXPECT_LE(consumed, c.consumedAtMost);
    }
    KivpStructFileFinExtensionBody cut;
    EXPECT_THROW(received(cut, {0x00, 0x02, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0x13, 0x88, 0, 0, 0}), KivtIOException);
}

}  // namespace
