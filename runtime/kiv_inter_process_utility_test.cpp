#include "runtime/kiv_inter_process_utility.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "foundation/rt/exceptions.h"
#include "runtime/kiv_inter_process.h"

namespace {

using _kiv::ipc::KivInterProcessUtility;

TEST(KivInterProcessUtilityTest, CreatedNamesAreBaseAndThirtyTwoUpperCaseHexDigits) {
    const std::string a = KivInterProcessUtility::generateSharedName("", "/kiv_sys_stat_tx", true);
    const std::string b = KivInterProcessUtility::generateSharedName("", "/kiv_sys_stat_tx", true);
    EXPECT_EQ(a.size(), 49u);
    EXPECT_TRUE(std::regex_match(a, std::regex("/kiv_sys_stat_tx_[0-9A-F]{32}"))) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(KivInterProcessUtility::generateSharedName("", "/kiv_mem_man", true).size(), 45u);
}

TEST(KivInterProcessUtilityTest, AttachingKeepsANameThatBeginsWithTheBase) {
    EXPECT_EQ(KivInterProcessUtility::generateSharedName("/KIV_SYS_STAT_TX_0123", "/kiv_sys_stat_tx", false), "");
    struct Case {
        const char* current;
        bool create;
    } refused[] = {
        {"/kiv_sys", false},         // shorter than the base
        {"", false},                 // nothing to attach to
        {"/kiv_mem_man_00", false},  // another base
        {"/kiv_sys_stat_tx_00", true},
    };
    for (const Case& c : refused) {
        EXPECT_THROW(KivInterProcessUtility::generateSharedName(c.current, "/kiv_sys_stat_tx", c.create),
                     luzo::_rt::LuzoIllegalArgumentException)
            << c.current;
    }
}

TEST(KivInterProcessUtilityTest, InterProcessExceptionCarriesItsCause) {
    const luzo::_rt::LuzoIllegalStateException cause("luzo::x::Y", 3, "inner");
    const _kiv::ipc::KivInterProcessException e("_kiv::ipc::Z", 9, &cause);
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("_kiv::ipc::KivInterProcessException @ _kiv::ipc::Z:L9", 0), 0u) << what;
    EXPECT_NE(what.find(" > luzo::_rt::LuzoIllegalStateException @ luzo::x::Y:L3 : inner"), std::string::npos)
        << what;
    std::unique_ptr<luzo::_rt::LuzoException> clone(e.createClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(std::string(clone->what()), what);
}

}  // namespace
