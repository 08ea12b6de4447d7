#include "library/mod/kiv_event_apis.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ::kiv::_mod::evt::KivAuthenticationEventAPI;

TEST(KivAuthenticationEventAPITest, RecordOwnsACopyOfThePassPhrase) {
    std::string passphrase = "correct horse";
    KivAuthenticationEventAPI record;
    record.setValues("h", "u", passphrase.c_str(), 0x8010);
    ASSERT_NE(record.getPassphrase(), nullptr);
    EXPECT_NE(record.getPassphrase(), passphrase.c_str());
    EXPECT_STREQ(record.getPassphrase(), "correct horse");
    EXPECT_EQ(record.getHostname(), "h");
    EXPECT_EQ(record.getUsername(), "u");
    EXPECT_EQ(record.getReason(), 0x8010);

    // The caller's text may go at once; the record keeps its own.
    passphrase.assign(passphrase.size(), '\0');
    EXPECT_STREQ(record.getPassphrase(), "correct horse");

    // Filled again: the earlier copy is released (the sanitizer sees a leak otherwise).
    record.setValues("h", "u", "other", 1);
    EXPECT_STREQ(record.getPassphrase(), "other");
    record.setValues("h", "u", nullptr, 2);
    EXPECT_EQ(record.getPassphrase(), nullptr);
    EXPECT_EQ(record.getReason(), 2);

    KivAuthenticationEventAPI empty;
    empty.setValues("", "", "", 0);
    ASSERT_NE(empty.getPassphrase(), nullptr);
    EXPECT_STREQ(empty.getPassphrase(), "");
}

}  // namespace
