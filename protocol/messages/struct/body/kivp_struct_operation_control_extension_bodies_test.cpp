/*
 * Checks the wire form of the bodies byte by byte in both directions, and how malformed input is
 * refused. kivpBodySent turns a body into bytes, with its optional second argument landing in the
 * first byte; kivpBodyReceived feeds bytes to a body and returns how many it took. In the byte
 * lists the first four bytes are the head: next body, pad length, and a big-endian length in units
 * of eight bytes. Two failures are kept apart: KivpStructException for a declared length or
 * padding that does not fit, KivtIOException for a stream that ends too early.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "protocol/messages/struct/body/kivp_struct_no_application_io_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_operation_control_extension_bodies.h"
#include "protocol/messages/struct/body/kivp_struct_text_block_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_body_wire.h"
#include "testing/kivp_log_capture.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using namespace _kiv::proto::msg::_struct::body;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::transport::io::KivtIOException;
using kiv_testing::KivpBytes;
using kiv_testing::kivpBodyReceived;
using kiv_testing::kivpBodySent;

// Every body here declares one unit, that is 8 bytes, and no padding.
TEST(KivpOperationControlBodiesTest, FixedBodiesGoOutInWireOrder) {
    KivpStructOperationIndicatorExtensionBody indicator;
    indicator.setFlags(KivpStructOperationIndicatorExtensionBody::FLAGS_SOURCE_SIDE_);
    indicator.setType(KivpStructOperationIndicatorExtensionBody::TYPE_LINK_);
    indicator.setSequence(0x1234);
    // The 22 is the identifier of the body that follows, not of this one. After the head come
    // flags, type 11 and the sequence high byte first.
    EXPECT_EQ(kivpBodySent(indicator, 22), (KivpBytes{22, 0, 0, 1, 0x01, 11, 0x12, 0x34}));

    KivpStructOperationOptionsExtensionBody options;
    options.setFlagOptions(0x102);
    // 0x102 is chosen because its two low bytes differ, which makes a swapped byte order visible.
    EXPECT_EQ(kivpBodySent(options), (KivpBytes{0, 0, 0, 1, 0x02, 0x01, 0x00, 0x00}));

    KivpStructFinExtensionBody fin;
    fin.setFlags(KivpStructFinExtensionBody::FLAGS_EXIT_CODE_);
    fin.setExitCode(0xBFFD);
    // The byte between the flags and the exit code is a filler, sent as zero.
    EXPECT_EQ(kivpBodySent(fin), (KivpBytes{0, 0, 0, 1, 0x80, 0x00, 0xBF, 0xFD}));

    // Without the flag the exit code still travels; receivers only ignore it.
    KivpStructFinExtensionBody silent;
    silent.setExitCode(7);
    EXPECT_EQ(kivpBodySent(silent), (KivpBytes{0, 0, 0, 1, 0x00, 0x00, 0x00, 0x07}));
}

TEST(KivpOperationControlBodiesTest, FixedBodiesReadBack) {
    KivpStructOperationIndicatorExtensionBody indicator;
    // The sequence 0xFFFE has its top bit set, so a signed or swapped read would show up.
    EXPECT_EQ(kivpBodyReceived(indicator, {21, 0, 0, 1, 0x01, 3, 0xFF, 0xFE}), 8u);
    EXPECT_EQ(indicator.getNextMessageBody(), 21);
    EXPECT_TRUE(indicator.hasFlags(0x01));
    EXPECT_EQ(indicator.getType(), 3);
    EXPECT_EQ(indicator.getSequence(), 0xFFFE);

    // Least significant byte first, the one exception to big-endian.
    KivpStructOperationOptionsExtensionBody options;
    // The 0x80 in the last byte has to land in the top bits, which proves that all four bytes are
    // assembled in reverse order.
    EXPECT_EQ(kivpBodyReceived(options, {0, 0, 0, 1, 0x02, 0x01, 0x00, 0x80}), 8u);
    EXPECT_EQ(options.getFlagOptions(), 0x80000102u);

    KivpStructFinExtensionBody fin;
    // The 0x55 sits in the filler byte and must be ignored on receipt instead of being refused.
    EXPECT_EQ(kivpBodyReceived(fin, {0, 0, 0, 1, 0x80, 0x55, 0x01, 0x02}), 8u);
    EXPECT_TRUE(fin.hasFlags(0x80));
    EXPECT_EQ(fin.getExitCode(), 0x0102);
}

TEST(KivpOperationControlBodiesTest, FixedBodiesRefuseAnotherDeclaredLengthBeforeTheirFields) {
    // Two units declared, 16 bytes in all, and all of them present: the refusal must come from the
    // length and not from a lack of data.
    const KivpBytes sixteen{0, 0, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    kiv_testing::KivpLogCapture log;
    // Carries the count out of a call that throws, when there is no return value to look at.
    size_t consumed = 0;
    KivpStructOperationIndicatorExtensionBody indicator;
    EXPECT_THROW(kivpBodyReceived(indicator, sixteen, SIZE_MAX, &consumed), KivpStructException);
    // Just the head has been taken, so the length is checked before any field is read.
    EXPECT_EQ(consumed, 4u);
    KivpStructOperationOptionsExtensionBody options;
    EXPECT_THROW(kivpBodyReceived(options, sixteen, SIZE_MAX, &consumed), KivpStructException);
    EXPECT_EQ(consumed, 4u);
    KivpStructFinExtensionBody fin;
    EXPECT_THROW(kivpBodyReceived(fin, sixteen, SIZE_MAX, &consumed), KivpStructException);
    EXPECT_EQ(consumed, 4u);
    // The capture spans the three receives above, so this shows that the message was logged at
    // least once among them.
    EXPECT_TRUE(log.contains("Internal error."));
}

// The declared lengths are right here and the bytes run out, which is why the transport exception
// is expected instead of the message one.
TEST(KivpOperationControlBodiesTest, ShortFieldsAreAnEndOfStream) {
    KivpStructOperationIndicatorExtensionBody indicator;
    // The last argument limits what the stream delivers: 6 of 8 bytes, so the sequence is missing.
    EXPECT_THROW(kivpBodyReceived(indicator, {0, 0, 0, 1, 1, 2, 3, 4}, 6), KivtIOException);
    KivpStructModeExtensionBody mode;
    // Seven bytes hold the head and the whole mode word; the failure shows that the two unused
    // bytes after it must arrive as well.
    EXPECT_THROW(kivpBodyReceived(mode, {0, 0, 0, 1, 1, 2, 3, 4}, 7), KivtIOException);
    KivpStructNoApplicationIOExtensionBody io(false);
    // Three units declare 24 bytes but the list holds 23, so the final word is one byte short.
    EXPECT_THROW(kivpBodyReceived(io, {0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x40, 0, 0, 0, 0, 0, 0},
                                  SIZE_MAX),
                 KivtIOException);
}

TEST(KivpModeBodyTest, ModesAreOredIntoTheWord) {
    struct Case {
        // The setModes calls to make in turn on one body, as copy, overwrite and failure action.
        std::vector<std::array<uint8_t, 3>> calls;
        uint16_t word;
    };
    // In order: a plain combination; two calls whose copy modes 4 and 1 merge into 5; an overwrite
    // mode of 0x41 cut to its low six bits; and values of 0x1F cut to four bits at both ends of
    // the word.
    const Case cases[] = {
        {{{4, 0, 2}}, 0x4002},
        {{{4, 0, 2}, {1, 0, 0}}, 0x5002},
        {{{0, 0x41, 0}}, 0x0010},
        {{{0x1F, 0, 0x1F}}, 0xF00F},
    };
    for (const Case& c : cases) {
        // A new body for each case, since the bits of an earlier one would remain in the word.
        KivpStructModeExtensionBody mode;
        for (const auto& call : c.calls) {
            mode.setModes(call[0], call[1], call[2]);
        }
        EXPECT_EQ(mode._get_modes(), c.word);
        // The word travels high byte first and is followed by two zero bytes.
        EXPECT_EQ(kivpBodySent(mode), (KivpBytes{0, 0, 0, 1, static_cast<uint8_t>(c.word >> 8),
                                                 static_cast<uint8_t>(c.word), 0, 0}));
    }
    KivpStructModeExtensionBody mode;
    mode.setModes(4, 3, 1);
    EXPECT_EQ(mode.getModeCopy(), 4);
    EXPECT_EQ(mode.getModeOverwrite(), 3);
    EXPECT_EQ(mode.getModeFaultAction(), 1);
}

// No _fix2send is called before the lengths are read, which the constructor alone must have made
// valid.
TEST(KivpModeBodyTest, LengthsAreValidFromTheStart) {
    KivpStructModeExtensionBody mode;
    // Counted in units of eight bytes, whereas the mean length below is in bytes.
    EXPECT_EQ(mode.getLength(), 1);
    EXPECT_EQ(mode._get_mean_length(), 8);
    EXPECT_EQ(mode._get_pad_length(), 0);
}

TEST(KivpModeBodyTest, ReceivedModesAndDeclaredLength) {
    KivpStructModeExtensionBody mode;
    // 0x4012 splits into copy 4, overwrite 1 and failure action 2. The trailing 0xAA and 0xBB are
    // consumed, giving 8 bytes, but do not affect the modes.
    EXPECT_EQ(kivpBodyReceived(mode, {66, 0, 0, 1, 0x40, 0x12, 0xAA, 0xBB}), 8u);
    EXPECT_EQ(mode.getNextMessageBody(), 66);
    EXPECT_EQ(mode.getModeCopy(), 4);
    EXPECT_EQ(mode.getModeOverwrite(), 1);
    EXPECT_EQ(mode.getModeFaultAction(), 2);

    // A longer declaration would make its remaining bytes pass for the next body.
    KivpStructModeExtensionBody longer;
    EXPECT_THROW(kivpBodyReceived(longer, {0, 0, 0, 2, 0x40, 0x12, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}),
                 KivpStructException);
}

// Tests both sides of each limit: the last supported value and the first one beyond it.
TEST(KivpModeBodyTest, SupportedModes) {
    EXPECT_TRUE(KivpStructModeExtensionBody::isCopyModeSupported(4));
    EXPECT_FALSE(KivpStructModeExtensionBody::isCopyModeSupported(5));
    EXPECT_TRUE(KivpStructModeExtensionBody::isOverwriteModeSupported(4));
    EXPECT_FALSE(KivpStructModeExtensionBody::isOverwriteModeSupported(5));
    EXPECT_TRUE(KivpStructModeExtensionBody::isFaultActionModeSupported(2));
    EXPECT_FALSE(KivpStructModeExtensionBody::isFaultActionModeSupported(3));
}

TEST(KivpModuleControlBodyTest, ShortAndExtendedForms) {
    KivpStructOperationModuleControlExtensionBody plain;
    plain.setFlags(KivpStructOperationModuleControlExtensionBody::FLAGS_MODULE_FINISHED_);
    plain.setModuleNumber(3);
    // No response code was set, so its two bytes are zero, and without flag 0x80 the body ends
    // after 8 bytes.
    EXPECT_EQ(kivpBodySent(plain, 27), (KivpBytes{27, 0, 0, 1, 0x40, 0x03, 0x00, 0x00}));

    KivpStructOperationModuleControlExtensionBody extended;
    // Both flags at once, 0x80 and 0x40. The first of them doubles the length to two units.
    extended.setFlags(0xC0);
    extended.setModuleNumber(3);
    extended.setResponseCode(0x0102);
    EXPECT_EQ(kivpBodySent(extended),
              (KivpBytes{0, 0, 0, 2, 0xC0, 0x03, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}));

    KivpStructOperationModuleControlExtensionBody back;
    // The extension words 1 and 2 are taken from the stream too, hence 16 bytes consumed.
    EXPECT_EQ(kivpBodyReceived(back, {0, 0, 0, 2, 0xC0, 0x05, 0x00, 0x09, 0, 0, 0, 1, 0, 0, 0, 2}), 16u);
    EXPECT_EQ(back.getModuleNumber(), 5);
    EXPECT_EQ(back.getResponseCode(), 9);
    EXPECT_TRUE(back.hasFlags(0xC0));
}

TEST(KivpModuleControlBodyTest, DeclaredLengthMustMatchTheFlags) {
    struct Case {
        KivpBytes bytes;
        // Bytes taken before the exception. It is 8 in all cases, head and fields, because the
        // flag that decides the right length lies in the fields.
        size_t consumedBeforeFailure;
    };
    const Case cases[] = {
        // 16 declared without the extension flag: refused after the 4 field bytes.
        {{0, 0, 0, 2, 0x40, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
        // 8 declared with the extension flag: refused before the extension words.
        {{0, 0, 0, 1, 0x80, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
        // Nothing declared.
        {{0, 0, 0, 0, 0x40, 1, 0, 0}, 8},
    };
    for (const Case& c : cases) {
        KivpStructOperationModuleControlExtensionBody body;
        size_t consumed = 0;
        EXPECT_THROW(kivpBodyReceived(body, c.bytes, SIZE_MAX, &consumed), KivpStructException);
        EXPECT_EQ(consumed, c.consumedBeforeFailure);
    }
}

// Follows one text through the length rules: 12 bytes of head and record fields plus 5 characters
// make 17, the next multiple of eight is 24, and 7 bytes of padding fill the gap.
TEST(KivpTextBlockBodyTest, LsMinusL) {
    KivpStructTextBlockExtensionBody body;
    body.setText(5, "ls -l");
    // Has to run before the three checks below, as the padding depends on the text that was just
    // set.
    body._fix2send();
    EXPECT_EQ(body._mean_length(), 17);
    EXPECT_EQ(body._length(), 24);
    EXPECT_EQ(body._get_pad_length(), 7);
    EXPECT_EQ(kivpBodySent(body), (KivpBytes{0, 7, 0, 3, 0, 0, 0, 0, 0, 0, 0, 5, 'l', 's', ' ', '-', 'l', 0, 0, 0, 0,
                                             0, 0, 0}));
}

TEST(KivpTextBlockBodyTest, SequenceKeepsLowSixteenBitsAndRoundTrips) {
    KivpStructTextBlockExtensionBody body;
    // One digit more than sixteen bits can hold; the leading 1 is dropped, leaving 0x2345.
    body.setSequence(0x12345);
    body.setFlags(0x40);
    body.setHeaderSeparator(1);
    body.setFooterSeparator(0x80);
    body.setText(3, "abc");
    const KivpBytes bytes = kivpBodySent(body, 80);
    // 12 bytes plus 3 characters plus 1 of padding. The assertion stops the test before the
    // indexing below could run off a shorter result.
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[8], 0x23);
    EXPECT_EQ(bytes[9], 0x45);

    KivpStructTextBlockExtensionBody back;
    EXPECT_EQ(kivpBodyReceived(back, bytes), 16u);
    EXPECT_EQ(back.getNextMessageBody(), 80);
    EXPECT_EQ(back.getSequence(), 0x2345);
    EXPECT_TRUE(back.hasFlags(0x40));
    EXPECT_EQ(back.getHeaderSeparator(), 1);
    EXPECT_EQ(back.getFooterSeparator(), 0x80);
    // Asserted, because memcmp below would otherwise read a text of the wrong length.
    ASSERT_EQ(back.getTextLength(), 3);
    EXPECT_EQ(std::memcmp(back.getTextPtr(), "abc", 3), 0);
}

TEST(KivpTextBlockBodyTest, EmptyTextStillCarriesTheRecordHead) {
    KivpStructTextBlockExtensionBody body;
    // The 12 bytes without text are padded by 4 to reach 16, so an empty text still costs two
    // units.
    EXPECT_EQ(kivpBodySent(body), (KivpBytes{0, 4, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(KivpTextBlockBodyTest, PaddingMustMatchTheDeclaredLength) {
    kiv_testing::KivpLogCapture log;
    // Pad length 2 announced, 3 bytes of the declared 16 left after the 13 of head and text.
    KivpStructTextBlockExtensionBody body;
    EXPECT_THROW(kivpBodyReceived(body, {0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 'x', 0, 0, 0}), KivpStructException);
    EXPECT_TRUE(log.contains("Unexpected padding in reading data chunk."));
    // A text running past the declared length is refused before it is read.
    KivpStructTextBlockExtensionBody past;
    // A text of 9 characters after 12 bytes would end at 21, beyond the 16 declared, although the
    // stream does hold all 9.
    EXPECT_THROW(kivpBodyReceived(past, {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 9, 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
                                         'x'}),
                 KivpStructException);
}

TEST(KivpTextBlockBodyTest, TextTooLongForTheBodyIsRefusedWhenFixed) {
    // One character too many for the first body; the second uses the same buffer, less that
    // character. The vector outlives both.
    std::vector<char> text(KivpStructTextBlockExtensionBody::MAX_TEXT_LEN_ + 1, 'a');
    KivpStructTextBlockExtensionBody body;
    body.setText(static_cast<uint16_t>(text.size()), text.data());
    // setText accepts the length; the refusal comes when the lengths are fixed, before anything is
    // sent.
    EXPECT_THROW(body._fix2send(), KivpStructException);

    KivpStructTextBlockExtensionBody longest;
    longest.setText(KivpStructTextBlockExtensionBody::MAX_TEXT_LEN_, text.data());
    longest._fix2send();
    // 65528 is the largest multiple of eight that fits in sixteen bits, so the longest text fills
    // the body to the limit.
    EXPECT_EQ(longest._length(), 65528);
}

TEST(KivpNoApplicationIOBodyTest, ShortAndExtendedForms) {
    KivpStructNoApplicationIOExtensionBody io(false);
    io.setSpecification(10, 1048576);
    EXPECT_EQ(io.getLength(), 2);
    // The number of files takes 4 bytes and the file length 8: 1048576 is 0x100000, which puts
    // 0x10 in the sixth of those eight bytes.
    EXPECT_EQ(kivpBodySent(io), (KivpBytes{0, 0, 0, 2, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0x10, 0, 0}));

    KivpStructNoApplicationIOExtensionBody timed(false);
    timed.setSpecification(10, 1048576);
    // Setting a time is enough to bring in the extension: the length grows from two units to three
    // and the time 0x1E closes the body.
    timed.setTimeToMeasure(30);
    EXPECT_EQ(kivpBodySent(timed), (KivpBytes{0, 0, 0, 3, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0x1E}));

    KivpStructNoApplicationIOExtensionBody flagged(false);
    // Setting no bits must not turn the short form into the extended one.
    flagged.setFlags(0);
    EXPECT_FALSE(flagged.isExtension());
    flagged.setFlags(KivpStructNoApplicationIOExtensionBody::FLAGS_READ_DEV_ZERO_);
    EXPECT_TRUE(flagged.isExtension());
    flagged.clearFlags(KivpStructNoApplicationIOExtensionBody::FLAGS_READ_DEV_ZERO_);
    // The extended form stays once entered, even when its flag has been cleared again.
    EXPECT_TRUE(flagged.isExtension());

    KivpStructNoApplicationIOExtensionBody big(true);
    big.setSpecification(1, 0x123456789ULL);
    const KivpBytes bytes = kivpBodySent(big);
    // The length needs more than 32 bits: the high half, 1, comes first and the low half follows.
    EXPECT_EQ(KivpBytes(bytes.begin() + 8, bytes.begin() + 16), (KivpBytes{0, 0, 0, 1, 0x23, 0x45, 0x67, 0x89}));
}

TEST(KivpNoApplicationIOBodyTest, ReceivedForms) {
    KivpStructNoApplicationIOExtensionBody extended(false);
    // The 1 stands in the high half of the file length, giving 0x100000000. The three 9s after the
    // flag byte are filler and are ignored.
    EXPECT_EQ(kivpBodyReceived(extended, {0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0xE0, 9, 9, 9, 0, 0, 0, 5}),
              24u);
    EXPECT_EQ(extended.getNumberOfFiles(), 2u);
    EXPECT_EQ(extended.getFileLength(), 0x100000000ULL);
    EXPECT_TRUE(extended.hasFlags(0xE0));
    EXPECT_EQ(extended.getTimeToMeasure(), 5u);

    KivpStructNoApplicationIOExtensionBody plain(false);
    // With two units there is no extension to read, so flags and time keep their zero defaults.
    EXPECT_EQ(kivpBodyReceived(plain, {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 9}), 16u);
    EXPECT_FALSE(plain.hasFlags(0x80));
    EXPECT_EQ(plain.getTimeToMeasure(), 0u);
    EXPECT_EQ(plain.getFileLength(), 9u);

    // Neither 16 nor 24 declared: the rest would pass for the next body.
    for (uint8_t units : {0, 1, 4}) {
        KivpStructNoApplicationIOExtensionBody odd(false);
        EXPECT_THROW(kivpBodyReceived(odd, {0, 0, 0, units, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 9}),
                     KivpStructException);
    }
}

}  // namespace
