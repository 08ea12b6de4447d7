#include "driver/_session/kivd_session_adapter_support.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/session/kivp_string.h"

namespace {

namespace support = ::_kiv::driver::_session::support;

// Inverts by upper-casing, so that a path that skipped the driver shows.
struct UpperDriver {
    std::string invert(const ::_kiv::proto::KivpString& text) const {
        std::string out(reinterpret_cast<const char*>(text.getBytesPtr()), text.getLength());
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        return out;
    }
};

TEST(SessionAdapterSupport, AHostPathIsInvertedGetsSlashesAndEndsAtItsFirstNul) {
    struct Case {
        std::string bytes;
        char separator;
        std::string expected;
    };
    const Case cases[] = {
        {"dir/file", '/', "DIR/FILE"},
        {"dir\\sub\\file", '\\', "DIR/SUB/FILE"},
        {"dir\\file", '/', "DIR\\FILE"},
        {std::string("a\\b\0c\\d", 7), '\\', "A/B"},
        {std::string("\0rest", 5), '\\', ""},
    };
    UpperDriver driver;
    for (const Case& c : cases) {
        const std::string path = support::hostPath(driver, static_cast<uint16_t>(c.bytes.size()),
                                                   reinterpret_cast<const uint8_t*>(c.bytes.data()), c.separator);
        EXPECT_EQ(path, c.expected) << c.expected;
        EXPECT_EQ(path.size(), c.expected.size());
    }
}

}  // namespace
