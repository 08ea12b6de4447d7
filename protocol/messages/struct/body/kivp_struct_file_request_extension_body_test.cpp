/*
 * Round trips, refusals and cut streams of two message bodies, the file request and its extra
 * options, are checked against exact bytes. kivpBodySent turns a body into wire bytes and
 * kivpBodyReceived reads such bytes into a fresh body, so a test can compare the layout first and
 * the getters of the second body after it. Refusals are checked by message text or exception type
 * and, in several tests, by how many bytes had been consumed. Broken content and a stream that
 * ends early are kept apart: the first gives a struct or argument exception, the second a
 * KivtIOException.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_file_request_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_request_extra_options_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_body_wire.h"
#include "testing/kivp_log_capture.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using namespace _kiv::proto::msg::_struct::body;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::transport::io::KivtIOException;
using kiv_testing::kivpBodyReceived;
using kiv_testing::kivpBodySent;
using kiv_testing::kivpStructFailure;
using Bytes = std::vector<uint8_t>;
using FileRequest = KivpStructFileRequestExtensionBody;

// Only casts; the bytes stay in the caller's literal, and the closing zero is left out because
// callers pass the length themselves.
const uint8_t* text(const char* s) { return reinterpret_cast<const uint8_t*>(s); }
// Building a std::string from a null pointer with a length is undefined, so a missing buffer
// becomes the text <null> and shows up as a plain mismatch in the test output.
std::string str(const uint8_t* p, size_t n) {
    return p == nullptr ? std::string("<null>") : std::string(reinterpret_cast<const char*>(p), n);
}

// Pins the byte layout of a body with a path, a file length and a modification time, then reads
// the same bytes back.
TEST(KivpStructFileRequestBodyTest, PreConfirmWithPathSizeAndTimeIs37BytesSentAs40) {
    FileRequest body;
    body.setType(FileRequest::TYPE_PRE_CONFIRM_);
    body.setPath('/', 5, text("a/b.c"), true, false, false, true);
    body.setFileLength(0x0102030405060708ULL);
    body.setLastModified(-2);
    // 4 bytes of head, 12 of fixed fields, 8 of file length, 8 of last modified and 5 of path make
    // 37. The length on the wire is rounded up to a multiple of 8, so _length() gives 40 and the
    // pad byte holds 3.
    EXPECT_EQ(body._mean_length(), 37);
    EXPECT_EQ(body._length(), 40);
    // The second argument is the id of the body that follows; it lands in the first byte of the
    // head.
    const Bytes wire = kivpBodySent(body, 0x58);
    // The flags byte 0x8B is 0x80 for a file, 0x08 for a relative path, 0x02 for last modified and
    // 0x01 for the file length. The setters raised these bits; the test sets no flag itself.
    const Bytes expected = {0x58, 0x03, 0x00, 0x05,              // head: next 'X', pad 3, 5 units
                            0x01, 0x8B, 0x00, 0x00, '/',  0x00,  // type, flags, digest, separator, attr type
                            0x00, 0x00, 0x00, 0x05, 0x00, 0x00,  // attr, path, link lengths
                            0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // file length
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,  // last modified
                            'a',  '/',  'b',  '.',  'c',  0x00, 0x00, 0x00};
    EXPECT_EQ(wire, expected);

    // A fresh body, so each value below can only have come from the wire. Parts that were not sent
    // read as null pointers.
    FileRequest back;
    EXPECT_EQ(kivpBodyReceived(back, wire), 40u);
    EXPECT_EQ(back.getNextMessageBody(), 0x58);
    EXPECT_TRUE(back.isType(FileRequest::TYPE_PRE_CONFIRM_));
    EXPECT_TRUE(back.hasFlags(FileRequest::FLAGS_FILE_ | FileRequest::FLAGS_RELATIVE_));
    EXPECT_FALSE(back.hasFlags(FileRequest::FLAGS_DIRECTORY_));
    EXPECT_EQ(back.getFileLength(), 0x0102030405060708ULL);
    EXPECT_EQ(back.getLastModified(), -2);
    EXPECT_EQ(back.getPathSeparator(), '/');
    EXPECT_EQ(str(back.getPathPtr(), back.getPathLength()), "a/b.c");
    EXPECT_EQ(back.getFileAttributesPtr(), nullptr);
    EXPECT_EQ(back.getLinkTargetNamePtr(), nullptr);
    EXPECT_EQ(back.getDigestPtr(), nullptr);
}

// The body has 4 + 12 + 8 + 5 = 29 bytes, padded by 3 to 32, which is where the 4 units and PAD(3)
// in the expected trace come from.
TEST(KivpStructFileRequestBodyTest, FieldTraceGoesToTheVerboseLog) {
    kiv_testing::KivpLogCapture log;
    LUZOLogEnableVerbose();
    LUZOLogSetVerboseLevel(LUZO_LOG_LEVEL_TRACE);
    FileRequest body;
    body.setType(FileRequest::TYPE_PRE_CONFIRM_);
    body.setPath('/', 5, text("a/b.c"), true, false, false, false);
    body.setFileLength(0x10);
    FileRequest back;
    kivpBodyReceived(back, kivpBodySent(body));
    // Switched off before the checks, which work on the lines captured up to here.
    LUZOLogDisableVerbose();
    const std::string fields = "[00][0004][0081][00][00][00][0000][2f][0005][0000][0000000000000010]...";
    EXPECT_TRUE(log.contains(fields + "[PAD(3)]"));  // written
    size_t traces = 0;
    for (const std::string& line : log.taken()) {
        traces += line.find(fields) != std::string::npos ? 1 : 0;
    }
    // The sending and the receiving body trace the same field text, so one round trip gives two
    // matching lines. The pad is left out of the text searched for here.
    EXPECT_EQ(traces, 2u);  // and read
}

// With no optional part the body is the 4-byte head and the 12 fixed bytes, 2 units without
// padding. Apart from the unit count, the type byte 0x04 is the only one that is not zero.
TEST(KivpStructFileRequestBodyTest, AbortRequestIsSixteenBytes) {
    FileRequest body;
    body.setType(FileRequest::TYPE_ABORT_);
    EXPECT_EQ(kivpBodySent(body), (Bytes{0x00, 0x00, 0x00, 0x02, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Places a record and a digest in one body to pin their order: the record comes first and the
// digest closes the content.
TEST(KivpStructFileRequestBodyTest, ConfirmCarriesRecordAndDigest) {
    // Rising values from 0xA0 to 0xBF make a digest that is shifted or cut by one byte fail the
    // comparison.
    Bytes digest(32);
    for (size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<uint8_t>(0xA0 + i);
    }
    const Bytes record = {1, 2, 3, 4, 5, 6, 7};
    FileRequest body;
    body.setType(FileRequest::TYPE_CONFIRM_);
    body.setFileAttributes(1, static_cast<uint16_t>(record.size()), record.data());
    body.setFileLength(10);
    // The length is given minus one, so 31 announces 32 bytes and a single byte can express
    // lengths from 1 to 256.
    body.setDigest(6, 31, digest.data());
    // setDigest raises the flag on its own; the reader depends on it to look for a digest at all.
    EXPECT_TRUE(body.hasFlags(FileRequest::FLAGS_DIGEST_));
    // Head 4, fixed fields 12, file length 8, record 7 and digest 32 give 63 bytes, so the digest
    // fills bytes 31 to 62 and one pad byte follows.
    EXPECT_EQ(body._mean_length(), 4 + 12 + 8 + 7 + 32);
    const Bytes wire = kivpBodySent(body);
    EXPECT_EQ(wire[6], 6);   // digest algorithm
    EXPECT_EQ(wire[7], 31);  // digest length minus one
    EXPECT_EQ(wire[9], 1);   // record type
    EXPECT_EQ(Bytes(wire.begin() + 31, wire.begin() + 63), digest);

    FileRequest back;
    kivpBodyReceived(back, wire);
    EXPECT_EQ(back.getDigestAlgorithm(), 6);
    // Three views of one wire value: the raw byte 31, the byte count 31 + 1 = 32, and the bit
    // count 32 * 8 = 256.
    EXPECT_EQ(back.getDigestLength(), 31);
    EXPECT_EQ(back.getDigestLengthInBytes(), 32);
    EXPECT_EQ(back.getDigestLengthInBits(), 256);
    EXPECT_EQ(Bytes(back.getDigestPtr(), back.getDigestPtr() + 32), digest);
    EXPECT_EQ(back.getFileAttributesType(), 1);
    EXPECT_EQ(Bytes(back.getFileAttributesPtr(), back.getFileAttributesPtr() + back.getFileAttributesLength()), record);
}

// Algorithms 0 and 1 carry no digest even when bytes are given, and a null pointer stores none
// under algorithm 3. Only algorithm 2 with bytes raises the flag. The algorithm and the length are
// kept in all four cases, so neither of them tells whether a digest is present.
TEST(KivpStructFileRequestBodyTest, DigestIsStoredOnlyForAHashWithBytes) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    struct Case {
        uint8_t algorithm;
        const uint8_t* bytes;
        bool stored;
    } cases[] = {{0, bytes, false}, {1, bytes, false}, {3, nullptr, false}, {2, bytes, true}};
    for (const Case& c : cases) {
        FileRequest body;
        body.setDigest(c.algorithm, 3, c.bytes);
        EXPECT_EQ(body.hasFlags(FileRequest::FLAGS_DIGEST_), c.stored) << int(c.algorithm);
        EXPECT_EQ(body.getDigestPtr() != nullptr, c.stored);
        EXPECT_EQ(body.getDigestAlgorithm(), c.algorithm);
        EXPECT_EQ(body.getDigestLengthInBytes(), 4);
        // Without a digest the 16 bytes of head and fixed fields remain; the stored one adds its 4
        // bytes.
        EXPECT_EQ(body._mean_length(), c.stored ? 20 : 16);
    }
    // A later call without digest drops the one stored before.
    FileRequest body;
    // The second call names algorithm 1, so the digest of the first must go together with its
    // flag; otherwise the body would send bytes that no longer match its algorithm.
    body.setDigest(2, 3, bytes);
    body.setDigest(1, 3, bytes);
    EXPECT_FALSE(body.hasFlags(FileRequest::FLAGS_DIGEST_));
    EXPECT_EQ(body.getDigestPtr(), nullptr);
}

// A body of 1-byte path and 32-byte digest whose head is shortened by one unit: 31 digest
// bytes are left where 32 are announced.
TEST(KivpStructFileRequestBodyTest, DigestLongerThanTheBodyIsRefused) {
    Bytes digest(32, 0x5A);
    FileRequest body;
    body.setType(FileRequest::TYPE_CONFIRM_);
    body.setPath('/', 1, text("x"), true, false, false, false);
    body.setDigest(6, 31, digest.data());
    Bytes wire = kivpBodySent(body);
    // 4 + 12 + 1 + 32 = 49 bytes are padded to 56, that is 7 units. The edits below count on this
    // layout, so the test stops here if it differs.
    ASSERT_EQ(wire[3], 7);
    wire[3] = 6;
    // The removed unit held the last digest byte and the 7 pad bytes. With the pad set to 0, the
    // 48 bytes left count as content, and 48 - 4 - 12 - 1 leaves 31 for the digest.
    wire[1] = 0;
    wire.resize(48);
    FileRequest back;
    EXPECT_EQ(kivpStructFailure([&] { kivpBodyReceived(back, wire); }), "Insufficient buffer length to read a digest.");
}

// The wire names algorithm 6 and length byte 0x1F, but the flags byte is 0. The reader passes over
// both fields and still takes the separator 0x2F behind them.
TEST(KivpStructFileRequestBodyTest, DigestFlagClearLeavesWireDigestFieldsUnread) {
    Bytes wire = {0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x06, 0x1F, 0x2F, 0x00, 0, 0, 0, 0, 0, 0};
    FileRequest back;
    kivpBodyReceived(back, wire);
    EXPECT_EQ(back.getDigestAlgorithm(), 0);
    EXPECT_EQ(back.getDigestLength(), 0);
    EXPECT_EQ(back.getDigestPtr(), nullptr);
    // The raw length 0 means one byte by the minus-one rule, so this getter gives 1 even without a
    // digest. Presence has to be read from the flag or the pointer.
    EXPECT_EQ(back.getDigestLengthInBytes(), 1);
    EXPECT_EQ(back.getPathSeparator(), '/');
}

// Whether an entry is a link is told by the flag and not by the pointer: a null target of length 0
// raises FLAGS_LINK_, and after the round trip the flag is there while the pointer is null.
TEST(KivpStructFileRequestBodyTest, LinkWithoutTargetTravelsAsEmptyLink) {
    FileRequest body;
    body.setType(FileRequest::TYPE_PRE_CONFIRM_);
    body.setLinkTargetName(0, nullptr);
    EXPECT_TRUE(body.hasFlags(FileRequest::FLAGS_LINK_));
    FileRequest back;
    kivpBodyReceived(back, kivpBodySent(body));
    EXPECT_TRUE(back.hasFlags(FileRequest::FLAGS_LINK_));
    EXPECT_EQ(back.getLinkTargetNameLength(), 0);
    EXPECT_EQ(back.getLinkTargetNamePtr(), nullptr);

    // The counterpart with a real target. No type is set here, which neither sending nor reading
    // objects to.
    FileRequest linked;
    linked.setLinkTargetName(6, text("target"));
    FileRequest linkedBack;
    kivpBodyReceived(linkedBack, kivpBodySent(linked));
    EXPECT_EQ(str(linkedBack.getLinkTargetNamePtr(), linkedBack.getLinkTargetNameLength()), "target");
}

// Covers three rules of the setters: path kind flags add up over calls, a null buffer with a
// length over zero is refused, and clearing an optional number resets both its presence and its
// value.
TEST(KivpStructFileRequestBodyTest, SettersCopyOrRefuseAndPathKindsAccumulate) {
    FileRequest body;
    char path[] = "dir";
    body.setPath('/', 3, reinterpret_cast<uint8_t*>(path), false, true, false, false);
    path[0] = 'X';  // the body holds its own copy
    body.setPath('/', 3, text("dir"), false, false, true, true);
    EXPECT_EQ(str(body.getPathPtr(), 3), "dir");
    // The directory flag comes from the first setPath and the other two from the second. A false
    // switch therefore leaves an earlier flag standing, and changing the kind of a path takes an
    // explicit clearFlags.
    EXPECT_TRUE(body.hasFlags(FileRequest::FLAGS_DIRECTORY_ | FileRequest::FLAGS_PATH_ | FileRequest::FLAGS_RELATIVE_));
    EXPECT_FALSE(body.hasFlags(FileRequest::FLAGS_FILE_));

    // Path and link target share this one message, so the text alone does not tell which setter
    // refused.
    const std::string nullPath = "The given length of a path is over zero, but the given buffer for that is null.";
    // isFile is true in this refused call, which lets the check below prove that the buffer is
    // tested before a flag is raised.
    EXPECT_EQ(kivpStructFailure([&] { body.setPath('/', 2, nullptr, true, false, false, false); }), nullPath);
    EXPECT_EQ(kivpStructFailure([&] { body.setLinkTargetName(2, nullptr); }), nullPath);
    EXPECT_EQ(kivpStructFailure([&] { body.setFileAttributes(1, 2, nullptr); }),
              "The given length of a file attribute is over zero, but the given buffer for that is null.");
    // Refused calls change nothing.
    EXPECT_FALSE(body.hasFlags(FileRequest::FLAGS_FILE_));
    EXPECT_FALSE(body.hasFlags(FileRequest::FLAGS_LINK_));
    EXPECT_EQ(str(body.getPathPtr(), body.getPathLength()), "dir");

    // After clearing, the getters give 0, the same as a real zero would; hasFileLength and
    // hasLastModified tell the two apart.
    body.setFileLength(5);
    body.clearFileLength();
    body.setLastModified(9);
    body.clearLastModified();
    EXPECT_FALSE(body.hasFileLength());
    EXPECT_FALSE(body.hasLastModified());
    EXPECT_EQ(body.getFileLength(), 0u);
    EXPECT_EQ(body.getLastModified(), 0);
}

TEST(KivpStructFileRequestBodyTest, ShortOrOverlongContentIsRefused) {
    // Each wire announces more than its declared length can hold. In the file length and last
    // modified rows a flag promises 8 bytes although the 16 declared bytes are used up by head and
    // fixed fields. The record and path rows announce 9 bytes where 24 - 16 = 8 are left, and the
    // link row announces 0xFFFF. A declared length of 0 is refused right after the 4-byte head, so
    // the trailing 0xEE stays unread; the others have consumed their whole declared length by
    // then.
    struct Case {
        const char* name;
        Bytes wire;
        std::string message;
        size_t consumed;
    } cases[] = {
        {"declared 0", {0x00, 0x00, 0x00, 0x00, 0xEE}, "Insufficient buffer length to read.", 4},
        {"declared 8", {0x00, 0x04, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00}, "Insufficient buffer length to read.", 8},
        {"file length",
         {0x00, 0x00, 0x00, 0x02, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "Insufficient buffer length to read.",
         16},
        {"last modified",
         {0x00, 0x00, 0x00, 0x02, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "Insufficient buffer length to read.",
         16},
        {"record",
         {0x00, 0x00, 0x00, 0x03, 0x01, 0x00, 0, 0, 0, 1, 0x00, 0x09, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
         "Insufficient buffer length to read a file attribute.",
         24},
        {"path",
         {0x00, 0x00, 0x00, 0x03, 0x01, 0x00, 0,   0,   '/', 0,   0,   0,
          0x00, 0x09, 0,    0,    'a',  'b',  'c', 'd', 'e', 'f', 'g', 'h'},
         "Insufficient buffer length to read a path.",
         24},
        {"link",
         {0x00, 0x00, 0x00, 0x03, 0x01, 0x20, 0,   0,   '/', 0,   0,   0,
          0,    0,    0xFF, 0xFF, 'a',  'b',  'c', 'd', 'e', 'f', 'g', 'h'},
         "Insufficient buffer length to read a link target name.",
         24},
    };
    for (const Case& c : cases) {
        FileRequest back;
        size_t consumed = 0;
        // SIZE_MAX sets no earlier end to the stream, so the refusal comes from the content alone.
        // The count is filled in although the read throws.
        EXPECT_EQ(kivpStructFailure([&] { kivpBodyReceived(back, c.wire, SIZE_MAX, &consumed); }), c.message) << c.name;
        EXPECT_EQ(consumed, c.consumed) << c.name;
    }
}

// The body is 4 + 12 + 5 = 21 bytes, sent as 24. After the head 20 bytes are expected, but a
// stream cut at 10 delivers 10 - 4 = 6, hence the numbers in the log line.
TEST(KivpStructFileRequestBodyTest, StreamEndingInsideTheContentIsAnIOFailure) {
    FileRequest body;
    body.setPath('/', 5, text("a/b.c"), true, false, false, false);
    const Bytes wire = kivpBodySent(body);
    kiv_testing::KivpLogCapture log;
    FileRequest back;
    EXPECT_THROW(kivpBodyReceived(back, wire, 10), KivtIOException);
    EXPECT_TRUE(log.contains("Unexpected end of stream (6 < 20)."));
    // Three bytes do not even complete the head; this gives the same exception type as a cut in
    // the content.
    FileRequest headOnly;
    EXPECT_THROW(kivpBodyReceived(headOnly, wire, 3), KivtIOException);
}

// The body grows from 8 to 16 bytes once it holds an option set, which takes 8 bytes of its own
// behind the operation type.
TEST(KivpStructFileRequestExtraOptionsTest, TransferOptionsTravelInSixteenBytes) {
    KivpStructFileRequestExtraOptionsExtensionBody body;
    EXPECT_EQ(body._mean_length(), 8);
    // This call creates the option set, so it has to come before
    // getTransferFileRequestExtraOptions.
    body.setOperationType(KivpStructFileRequestExtraOptionsExtensionBody::OPERATION_TYPE_TRANSFER_);
    body.getTransferFileRequestExtraOptions()->setFlags(
        KivpStructTransferFileRequestExtraOptions::FLAGS_DIRECTORY_ENTER_ |
        KivpStructTransferFileRequestExtraOptions::FLAGS_DIRECTORY_EXIT_);
    const Bytes wire = kivpBodySent(body, 0x44);
    EXPECT_EQ(wire, (Bytes{0x44, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0xC0, 0x00, 0, 0, 0, 0, 0, 0}));

    KivpStructFileRequestExtraOptionsExtensionBody back;
    EXPECT_EQ(kivpBodyReceived(back, wire), 16u);
    EXPECT_EQ(back.getOperationType(), 1);
    ASSERT_TRUE(back.hasTransferFileRequestExtraOptions());
    const auto* options = back.getTransferFileRequestExtraOptions();
    EXPECT_TRUE(options->hasFlags(0x8000));
    EXPECT_TRUE(options->hasFlags(0xC000));
    // hasFlags asks for all the given bits at once: 0xC000 is set, but 0x0400 is not, so 0xC400
    // gives false.
    EXPECT_FALSE(options->hasFlags(0xC400));
}

// The operation type is checked both by the setter and on reading, and the declared length must
// fit the option set exactly.
TEST(KivpStructFileRequestExtraOptionsTest, BadOperationTypesAndLengthsAreRefused) {
    KivpStructFileRequestExtraOptionsExtensionBody body;
    EXPECT_THROW(body.setOperationType(2), luzo::_rt::LuzoIllegalArgumentException);
    // The refused type 2 left no trace, so type 1 is still accepted. From then on the type is
    // fixed, and even the same value again is an illegal state.
    body.setOperationType(1);
    EXPECT_THROW(body.setOperationType(1), luzo::_rt::LuzoIllegalStateException);

    KivpStructFileRequestExtraOptionsExtensionBody empty;
    {
        kiv_testing::KivpLogCapture log;
        EXPECT_THROW(empty.getTransferFileRequestExtraOptions(), luzo::_rt::LuzoIllegalStateException);
        EXPECT_TRUE(log.contains("Internal error."));
    }

    // A wrong type on the wire ends in the argument exception of the setter and not in a
    // KivpStructException, so a caller that reads bodies meets both kinds.
    KivpStructFileRequestExtraOptionsExtensionBody typeTwo;
    EXPECT_THROW(kivpBodyReceived(typeTwo, Bytes{0x00, 0x00, 0x00, 0x02, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                 luzo::_rt::LuzoIllegalArgumentException);

    // Declared as 8 bytes: nothing past the head is read out of the bytes that follow.
    kiv_testing::KivpLogCapture log;
    KivpStructFileRequestExtraOptionsExtensionBody shortBody;
    size_t consumed = 0;
    EXPECT_THROW(kivpBodyReceived(shortBody, Bytes{0x00, 0x00, 0x00, 0x01, 0x01, 0, 0, 0, 0x44, 0, 0, 0, 0, 0, 0, 0},
                                  SIZE_MAX, &consumed),
                 KivpStructException);
    EXPECT_TRUE(log.contains("Unexpected size to read ("));
    // Only the head was taken: the declared 8 bytes are rejected before the operation type is
    // read, and the 0x44 behind them stays in the stream.
    EXPECT_EQ(consumed, 4u);

    KivpStructFileRequestExtraOptionsExtensionBody longBody;
    Bytes longWire(24, 0x00);
    longWire[3] = 0x03;  // 3 units: 8 bytes more than an option set needs
    longWire[4] = 0x01;
    EXPECT_THROW(kivpBodyReceived(longBody, longWire), KivpStructException);
}

// 10 of the 16 declared bytes arrive. Head and operation type take 8, so the option set gets 2 of
// the 8 bytes it reads on its own, as the log line says.
TEST(KivpStructFileRequestExtraOptionsTest, OptionSetStreamCutIsAnIOFailure) {
    kiv_testing::KivpLogCapture log;
    KivpStructFileRequestExtraOptionsExtensionBody body;
    EXPECT_THROW(kivpBodyReceived(body, Bytes{0x00, 0x00, 0x00, 0x02, 0x01, 0, 0, 0, 0xC0, 0x00}), KivtIOException);
    EXPECT_TRUE(log.contains("Unexpected end of stream (2 < 8)."));
}

}  // namespace
