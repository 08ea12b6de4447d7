#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/struct/body/kivp_struct_directory_request_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_path_request_extension_bodies.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_body_wire.h"

namespace {

using namespace _kiv::proto::msg::_struct::body;
using kiv_testing::kivpBodyReceived;
using kiv_testing::kivpBodySent;
using kiv_testing::kivpStructFailure;
using Bytes = std::vector<uint8_t>;

const uint8_t* text(const char* s) { return reinterpret_cast<const uint8_t*>(s); }
std::string str(const uint8_t* p, size_t n) {
    return p == nullptr ? std::string("<null>") : std::string(reinterpret_cast<const char*>(p), n);
}

TEST(KivpStructPathRequestBodiesTest, LinkQuestionLayout) {
    KivpStructLinkFileRequestExtensionBody body;
    body.setType(1);
    body.setFlags(0x01 | 0x20);
    body.setFlagsExtension(0x01);
    body.setPath('/', 9, text("dir/a.txt"));
    EXPECT_EQ(body._mean_length(), 21);
    const Bytes wire = kivpBodySent(body, 0x44);
    EXPECT_EQ(wire, (Bytes{0x44, 0x03, 0x00, 0x03, 0x01, 0x21, 0x00, 0x01, '/', 0x00, 0x00, 0x09,
                           'd',  'i',  'r',  '/',  'a',  '.',  't',  'x',  't', 0x00, 0x00, 0x00}));
    KivpStructLinkFileRequestExtensionBody back;
    EXPECT_EQ(kivpBodyReceived(back, wire), 24u);
    EXPECT_TRUE(back.isType(1));
    EXPECT_TRUE(back.hasFlags(0x21));
    EXPECT_TRUE(back.hasFlagsExtension(0x01));
    EXPECT_EQ(back.getPathSeparator(), '/');
    EXPECT_EQ(str(back.getPathPtr(), back.getPathLength()), "dir/a.txt");
}

TEST(KivpStructPathRequestBodiesTest, LayoutsOfTheOtherBodies) {
    KivpStructMakeDirectoryRequestExtensionBody mkdir;
    mkdir.setType(3);
    mkdir.setFlags(0x04);
    mkdir.setPath('/', 1, text("d"));
    EXPECT_EQ(kivpBodySent(mkdir),
              (Bytes{0x00, 0x03, 0x00, 0x02, 0x03, 0x04, 0x00, 0x00, '/', 0x00, 0x00, 0x01, 'd', 0, 0, 0}));

    KivpStructChangeFileAttributesRequestExtensionBody chattr;
    chattr.setType(1);
    chattr.setFlags(0x01);
    chattr.setPath('/', 1, text("f"));
    const Bytes chattrWire = kivpBodySent(chattr);
    EXPECT_EQ(chattrWire, (Bytes{0x00, 0x03, 0x00, 0x02, 0x01, 0x01, 0x00, '/', 0x00, 0x01, 0x00, 0x00, 'f', 0, 0, 0}));
    KivpStructChangeFileAttributesRequestExtensionBody chattrBack;
    kivpBodyReceived(chattrBack, chattrWire);
    EXPECT_EQ(str(chattrBack.getPathPtr(), chattrBack.getPathLength()), "f");

    KivpStructRemoveFileRequestExtensionBody remove;
    remove.setPath('/', 1, text("r"), true, false, true, true);
    EXPECT_EQ(remove.getFlags(), 0xB0);
    const Bytes removeWire = kivpBodySent(remove);
    EXPECT_EQ(removeWire[5], 0xB0);
    EXPECT_EQ(removeWire[8], '/');

    KivpStructDirectoryRequestExtensionBody dir;
    dir.setFlags(KivpStructDirectoryRequestExtensionBody::FLAGS_IFMADE_);
    Bytes record(30, 0xAB);
    dir.setPath(10, text("a/b/c/d/ef"));
    dir.setFileAttributes(1, 30, record.data());
    EXPECT_EQ(dir._mean_length(), 52);
    const Bytes dirWire = kivpBodySent(dir);
    ASSERT_EQ(dirWire.size(), 56u);
    EXPECT_EQ(Bytes(dirWire.begin(), dirWire.begin() + 12),
              (Bytes{0x00, 0x04, 0x00, 0x07, 0x80, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x00, 0x1E}));
    EXPECT_EQ(str(dirWire.data() + 12, 10), "a/b/c/d/ef");
    EXPECT_EQ(Bytes(dirWire.begin() + 22, dirWire.begin() + 52), record);
    KivpStructDirectoryRequestExtensionBody dirBack;
    kivpBodyReceived(dirBack, dirWire);
    EXPECT_TRUE(dirBack.hasFlags(KivpStructDirectoryRequestExtensionBody::FLAGS_IFMADE_));
    EXPECT_FALSE(dirBack.hasFlags(KivpStructDirectoryRequestExtensionBody::FLAGS_ALWAYS_));
    EXPECT_EQ(str(dirBack.getPathPtr(), dirBack.getPathLength()), "a/b/c/d/ef");
    EXPECT_EQ(dirBack.getFileAttributesType(), 1);
    EXPECT_EQ(Bytes(dirBack.getFileAttributesPtr(), dirBack.getFileAttributesPtr() + 30), record);
}

TEST(KivpStructPathRequestBodiesTest, EmptyPathReadsBackEmptyOrAbsent) {
    KivpStructLinkFileRequestExtensionBody notice;
    notice.setType(2);
    notice.setFlags(0x02);
    const Bytes wire = kivpBodySent(notice);
    EXPECT_EQ(wire.size(), 16u);
    KivpStructLinkFileRequestExtensionBody back;
    kivpBodyReceived(back, wire);
    EXPECT_EQ(back.getPathLength(), 0);

    KivpStructRenameFileRequestExtensionBody rename;
    kivpBodyReceived(rename, wire);
    EXPECT_NE(rename.getPathPtr(), nullptr);
    KivpStructChangeFileAttributesRequestExtensionBody chattr;
    kivpBodyReceived(chattr, wire);
    EXPECT_EQ(chattr.getPathPtr(), nullptr);
}

TEST(KivpStructPathRequestBodiesTest, ShortContentIsRefusedByEveryBody) {
    const Bytes shortFixed = {0x00, 0x04, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00};
    const Bytes declaredZero = {0x00, 0x00, 0x00, 0x00};
    const std::vector<std::function<std::unique_ptr<KivpStructExtensionBody>()>> makers = {
        [] { return std::make_unique<KivpStructLinkFileRequestExtensionBody>(); },
        [] { return std::make_unique<KivpStructRenameFileRequestExtensionBody>(); },
        [] { return std::make_unique<KivpStructRemoveFileRequestExtensionBody>(); },
        [] { return std::make_unique<KivpStructMakeDirectoryRequestExtensionBody>(); },
        [] { return std::make_unique<KivpStructChangeFileAttributesRequestExtensionBody>(); },
        [] { return std::make_unique<KivpStructDirectoryRequestExtensionBody>(); },
    };
    for (size_t i = 0; i < makers.size(); ++i) {
        for (const Bytes& wire : {shortFixed, declaredZero}) {
            auto body = makers[i]();
            EXPECT_EQ(kivpStructFailure([&] { kivpBodyReceived(*body, wire); }), "Insufficient buffer length to read.")
                << i;
        }
    }
    // Path and record lengths beyond the content.
    KivpStructLinkFileRequestExtensionBody link;
    EXPECT_EQ(
        kivpStructFailure([&] {
            kivpBodyReceived(link, Bytes{0x00, 0x00, 0x00, 0x02, 1, 0, 0, 0, '/', 0, 0x00, 0x05, 'a', 'b', 'c', 'd'});
        }),
        "Insufficient buffer length to read a path.");
    KivpStructDirectoryRequestExtensionBody dir;
    EXPECT_EQ(kivpStructFailure([&] {
                  kivpBodyReceived(
                      dir, Bytes{0x00, 0x00, 0x00, 0x02, 0x80, 0, 0x00, 0x02, 1, 0, 0x00, 0x03, 'a', 'b', 'c', 'd'});
              }),
              "Insufficient buffer length to read an attribute.");
}

TEST(KivpStructPathRequestBodiesTest, SettersRefuseMissingBytes) {
    const std::string given = "The given length of a path is over zero, but the given buffer for that is null.";
    KivpStructLinkFileRequestExtensionBody link;
    EXPECT_EQ(kivpStructFailure([&] { link.setPath('/', 3, nullptr); }), given);
    KivpStructChangeFileAttributesRequestExtensionBody chattr;
    EXPECT_EQ(kivpStructFailure([&] { chattr.setPath('/', 3, nullptr); }), given);
    KivpStructRemoveFileRequestExtensionBody remove;
    EXPECT_EQ(kivpStructFailure([&] { remove.setPath('/', 3, nullptr, true, true, true, true); }), given);
    EXPECT_EQ(remove.getFlags(), 0);
    KivpStructDirectoryRequestExtensionBody dir;
    EXPECT_EQ(kivpStructFailure([&] { dir.setPath(3, nullptr); }),
              "The length of a path is over zero, but the given buffer for that is null.");
    EXPECT_EQ(kivpStructFailure([&] { dir.setFileAttributes(1, 3, nullptr); }),
              "The length of attribute is over zero, but the given buffer for that is null.");
}

}  // namespace
