/*
 * Guards the reason table in three ways. The first test walks all rows and checks the rules they
 * share, among them the ascending order that rowOf's binary search needs. The second compares
 * chosen rows with texts and exit codes written out again here, so a change to one of them in the
 * table has to be made here as well. The third looks up values that fall between rows.
 */
#include "foundation/rt/reasons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

namespace reason = ::_kiv::reason;

// Every row: one value and one name each, a failure line's text exactly where one is printed,
// and an exit code that reads as success only for success.
TEST(ReasonTable, EveryValueHasOneNameATextAndAnExitCode) {
    std::set<std::string> names;
    // The first row's value is 0, the same as this start value, so a strict comparison would fail
    // there; the flag below skips it once.
    uint32_t previous = 0;
    bool first = true;
    for (const reason::Row& row : reason::rows()) {
        // The trace is built before the name is checked, so it has to cope with a null name
        // itself.
        SCOPED_TRACE(row.name != nullptr ? row.name : "(no name)");
        if (!first) {
            EXPECT_LT(previous, row.value) << "rows out of order or a value twice";
        }
        first = false;
        previous = row.value;

        // An assertion that ends the test, because strlen and the set of names below cannot take a
        // null pointer.
        ASSERT_NE(row.name, nullptr);
        EXPECT_NE(std::strlen(row.name), 0u);
        EXPECT_TRUE(names.insert(row.name).second) << "name used twice";
        // Compares addresses, not contents: the lookup must land on this very row.
        EXPECT_EQ(reason::rowOf(row.value), &row);

        // Holds in one direction only: a failure may be silent too, as CLOSING_SIGNAL is.
        if (!reason::isFailure(row.value)) {
            EXPECT_EQ(row.form, reason::Form::SILENT);
        }
        if (row.form == reason::Form::SILENT) {
            EXPECT_EQ(row.text, nullptr);
        } else {
            ASSERT_NE(row.text, nullptr);
            EXPECT_NE(std::strlen(row.text), 0u);
        }
        if (row.logText != nullptr) {
            EXPECT_NE(std::strlen(row.logText), 0u);
        }

        EXPECT_EQ(reason::exitCodeOf(row.value), row.exitCode);
        // Compares two truth values, so it fails both for another reason with exit code 0 and for
        // NO_ERROR with any other code.
        EXPECT_EQ(row.exitCode == 0, row.value == reason::NO_ERROR);
    }
    EXPECT_FALSE(names.empty());
}

// What the programs print and return for a reason; these are what users and scripts see.
TEST(ReasonTable, TextsAndExitCodesUsersSee) {
    struct Case {
        uint16_t value;
        reason::Form form;
        const char* text;
        const char* logText;
        int exitCode;
    };
    const Case cases[] = {
        {reason::NO_ERROR, reason::Form::SILENT, nullptr, nullptr, 0},
        {reason::NOT_PERMITTED, reason::Form::SILENT, nullptr, nullptr, 90},
        {reason::AUTH_REQUIRED, reason::Form::PLAIN, "Authentication required", "Authentication is required.", 72},
        {reason::AUTH_FAILED, reason::Form::PLAIN, "Authentication failed", "Authentication was failed.", 72},
        {reason::KEY_EXHG_REQUIRED, reason::Form::PLAIN, "Key exchange required",
         "Key exchange between client and server is required.", 79},
        {reason::IDLING_TIMEOUT, reason::Form::SILENT, nullptr, nullptr, 90},
        {reason::APPLICATION_ABORTED, reason::Form::PLAIN, "Application aborted", "Application was aborted.", 99},
        {reason::FILE_ACCESS_DENIED, reason::Form::PLAIN, "Permission denied", nullptr, 90},
        {reason::DIRECTORIES_OMITTED, reason::Form::PLAIN, "Directories omitted", nullptr, 90},
        {reason::FILE_OUT_OF_DOC_ROOT, reason::Form::PLAIN, "Permission denied out of server document area", nullptr,
         90},
        {reason::FILE_SIZE_OVER_LIMIT, reason::Form::PLAIN, "Over file size limitation", nullptr, 90},
        {reason::BUSY, reason::Form::CONNECTION, ": Server busy", "Connecting to a remote server was failed.", 71},
        {reason::CONNECTION_REFUSED, reason::Form::CONNECTION, ": Connection refused",
         "Connecting to a remote server was failed.", 71},
        {reason::BIND_BUSY, reason::Form::SILENT, nullptr, nullptr, 90},
        {reason::INCOMPATIBLE_VERSION, reason::Form::PLAIN, "Protocol version incompatible",
         "Protocol version is incompatible with the server.", 79},
        {reason::SETUP_FAILURE, reason::Form::PLAIN, "Application setup failed", nullptr, 91},
        {reason::NET_UNAVAIL, reason::Form::PLAIN, "Connection unavailable", nullptr, 73},
        {reason::LIBRARY_CLEANUP, reason::Form::SILENT, nullptr, nullptr, 90},
        {reason::GENERAL_ERROR, reason::Form::PLAIN, "Unexplained failure", nullptr, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value);
        const reason::Row* row = reason::rowOf(c.value);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->form, c.form);
        // EXPECT_STREQ takes two null pointers as equal and a null as different from an empty
        // string, so silent rows need no case of their own.
        EXPECT_STREQ(row->text, c.text);
        EXPECT_STREQ(row->logText, c.logText);
        EXPECT_EQ(row->exitCode, c.exitCode);
    }
}

// A value between the rows has none and ends a command with the common exit code.
TEST(ReasonTable, ValuesWithoutARow) {
    // Several values lie right beside a row, where a search off by one would show: 0x0002 follows
    // ALREADY_DONE, 0xA01C follows FILE_TOO_LARGE and 0xFFFC precedes LIBRARY_CLEANUP. 0x8000 is
    // the failure bit alone. A value that gets a row must leave this list.
    for (const uint16_t value : {0x0002, 0x7FFF, 0x8000, 0x9000, 0xA01C, 0xC000, 0xFFFC}) {
        SCOPED_TRACE(testing::Message() << std::hex << value);
        EXPECT_EQ(reason::rowOf(value), nullptr);
        EXPECT_EQ(reason::exitCodeOf(value), reason::EXIT_CODE_OTHER);
    }
}

}  // namespace
