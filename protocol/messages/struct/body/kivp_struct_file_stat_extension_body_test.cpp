#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/messages/struct/body/kivp_struct_file_stat_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_body_wire.h"
#include "testing/kivp_log_capture.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::_struct::body::KivpStructFileStatExtensionBody;
using kiv_testing::kivpBodyReceived;
using kiv_testing::kivpBodySent;
using kiv_testing::kivpStructFailure;
using Bytes = std::vector<uint8_t>;
using Stat = KivpStructFileStatExtensionBody;

const uint8_t* text(const char* s) { return reinterpret_cast<const uint8_t*>(s); }
std::string str(const uint8_t* p, size_t n) {
    return p == nullptr ? std::string("<null>") : std::string(reinterpret_cast<const char*>(p), n);
}

TEST(KivpStructFileStatBodyTest, DeleteResultReasonTravelsLittleEndian) {
    Stat body;
    body.setDeleteResultReason(0x2C03);
    EXPECT_EQ(body._mean_length(), 10);
    const Bytes wire = kivpBodySent(body);
    EXPECT_EQ(wire, (Bytes{0x00, 0x06, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x03, 0x2C, 0, 0, 0, 0, 0, 0}));
    Stat back;
    EXPECT_EQ(kivpBodyReceived(back, wire), 16u);
    EXPECT_TRUE(back.hasFlags(Stat::FLAGS_DELETE_RESULT_REASON_));
    EXPECT_EQ(back.getDeleteResultReason(), 0x2C03);
}

TEST(KivpStructFileStatBodyTest, ElementsTravelInFlagOrder) {
    Bytes record(40);
    for (size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<uint8_t>(i);
    }
    Stat only;
    only.setFileAttributes(2, 40, record.data());
    EXPECT_EQ(only._mean_length(), 52);
    EXPECT_EQ(kivpBodySent(only).size(), 56u);

    Stat body;
    // Set out of wire order: the wire order is the flag order.
    body.setFileAnalysisInformation(7, 3, text("abc"));
    body.setDeleteResultReason(0x0102);
    body.setFileAttributes(1, 2, text("RR"));
    body.setDestination('\\', 4, text("d\\st"));
    body.setSpecifier('/', 5, text("s/pec"));
    EXPECT_EQ(body._mean_length(), 8 + 16 + 5 + 4 + 2 + 3 + 2);
    const Bytes wire = kivpBodySent(body, 0x46);
    const Bytes expected = {0x46, 0x00, 0x00, 0x05, 0xF8, 0x00, 0x00, 0x00, '/',  0x00, 0x00, 0x05, '\\', 0x00,
                            0x00, 0x04, 0x01, 0x00, 0x00, 0x02, 0x07, 0x00, 0x00, 0x03, 's',  '/',  'p',  'e',
                            'c',  'd',  '\\', 's',  't',  'R',  'R',  'a',  'b',  'c',  0x02, 0x01};
    EXPECT_EQ(wire, expected);

    Stat back;
    kivpBodyReceived(back, wire);
    EXPECT_EQ(back.getNextMessageBody(), 0x46);
    EXPECT_EQ(back.getSpecifierSeparator(), '/');
    EXPECT_EQ(str(back.getSpecifierPtr(), back.getSpecifierLength()), "s/pec");
    EXPECT_EQ(back.getDestinationSeparator(), '\\');
    EXPECT_EQ(str(back.getDestinationPtr(), back.getDestinationLength()), "d\\st");
    EXPECT_EQ(back.getFileAttributesType(), 1);
    EXPECT_EQ(str(back.getFileAttributesPtr(), back.getFileAttributesLength()), "RR");
    EXPECT_EQ(back.getFileAnalysisInformationType(), 7);
    EXPECT_EQ(str(back.getFileAnalysisInformationPtr(), back.getFileAnalysisInformationLength()), "abc");
    EXPECT_EQ(back.getDeleteResultReason(), 0x0102);
}

TEST(KivpStructFileStatBodyTest, EmptyBodyAndAnnouncedEmptyElement) {
    Stat empty;
    const Bytes wire = kivpBodySent(empty);
    EXPECT_EQ(wire, (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));
    Stat back;
    kivpBodyReceived(back, wire);
    EXPECT_EQ(back.getFlags(), 0);
    EXPECT_EQ(back.getFileAttributesPtr(), nullptr);
    EXPECT_EQ(back.getDeleteResultReason(), 0);

    // A peer announcing a record of length 0: kept as absent, the flag as received.
    Stat zero;
    kivpBodyReceived(zero, Bytes{0x00, 0x04, 0x00, 0x02, 0x20, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0, 0, 0, 0});
    EXPECT_TRUE(zero.hasFlags(Stat::FLAGS_FILE_ATTRIBUTES_));
    EXPECT_EQ(zero.getFileAttributesType(), 0);
    EXPECT_EQ(zero.getFileAttributesLength(), 0);
    EXPECT_EQ(zero.getFileAttributesPtr(), nullptr);

    // Announcing an element without bytes cannot be sent.
    Stat announced;
    announced.setFileAttributes(1, 0, nullptr);
    announced._fix2send();
    kiv_testing::KivpMemoryFilter memory;
    EXPECT_THROW(announced.s_send(memory.filter.get()), KivpStructException);
    EXPECT_TRUE(memory.stage->sent.empty());
}

TEST(KivpStructFileStatBodyTest, SettersRefuseMissingBytes) {
    Stat body;
    EXPECT_EQ(kivpStructFailure([&] { body.setSpecifier('/', 1, nullptr); }),
              "The given length of a specifier is over zero, but the given buffer for that is null.");
    EXPECT_EQ(kivpStructFailure([&] { body.setDestination('/', 1, nullptr); }),
              "The given length of a destination is over zero, but the given buffer for that is null.");
    EXPECT_EQ(kivpStructFailure([&] { body.setFileAttributes(1, 1, nullptr); }),
              "The given length of a file attribute is over zero, but the given buffer for that is null.");
    EXPECT_EQ(kivpStructFailure([&] { body.setFileAnalysisInformation(1, 1, nullptr); }),
              "The given length of a file analysis information is over zero, but the given buffer for that is null.");
    EXPECT_EQ(body.getFlags(), 0);
}

TEST(KivpStructFileStatBodyTest, ContentThatDoesNotHoldItsElementsIsRefused) {
    const std::string shortRead = "Insufficient buffer length to read.";
    struct Case {
        const char* name;
        Bytes wire;
        std::string message;
    } cases[] = {
        {"declared 0", {0x00, 0x00, 0x00, 0x00}, shortRead},
        {"destination descriptor", {0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0x00, 0x00}, shortRead},
        {"spec",
         {0x00, 0x00, 0x00, 0x02, 0x80, 0, 0, 0, '/', 0, 0x00, 0x05, 'a', 'b', 'c', 'd'},
         "Insufficient buffer length to read a spec."},
        {"destination",
         {0x00, 0x00, 0x00, 0x02, 0x40, 0, 0, 0, '/', 0, 0x00, 0x05, 'a', 'b', 'c', 'd'},
         "Insufficient buffer length to read a destination."},
        {"record",
         {0x00, 0x00, 0x00, 0x02, 0x20, 0, 0, 0, 0x01, 0, 0x00, 0x05, 'a', 'b', 'c', 'd'},
         "Insufficient buffer length to read a file attribute."},
        {"analysis",
         {0x00, 0x00, 0x00, 0x02, 0x10, 0, 0, 0, 0x01, 0, 0xFF, 0xFF, 'a', 'b', 'c', 'd'},
         "Insufficient buffer length to read a file information."},
        {"reason", {0x00, 0x00, 0x00, 0x02, 0x28, 0, 0, 0, 0x01, 0, 0x00, 0x04, 'a', 'b', 'c', 'd'}, shortRead},
    };
    for (const Case& c : cases) {
        Stat back;
        EXPECT_EQ(kivpStructFailure([&] { kivpBodyReceived(back, c.wire); }), c.message) << c.name;
    }
}

TEST(KivpStructFileStatBodyTest, StreamEndingInsideTheContentIsAnIOFailure) {
    kiv_testing::KivpLogCapture log;
    Stat back;
    EXPECT_THROW(kivpBodyReceived(back, Bytes{0x00, 0x06, 0x00, 0x02, 0x08, 0x00, 0x00}),
                 _kiv::transport::io::KivtIOException);
    EXPECT_TRUE(log.contains("Unexpected end of stream (3 < 12)."));
}

}  // namespace
