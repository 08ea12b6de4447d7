#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "cli/common/prop/kiv_cli_application_log_property.h"
#include "cli/common/prop/kiv_cli_boolean_property.h"
#include "cli/common/prop/kiv_cli_identity_files_property.h"
#include "cli/common/prop/kiv_cli_method_list_properties.h"
#include "cli/common/prop/kiv_cli_property_exception.h"

namespace {

using namespace _kiv::_cli::_common::prop;

uint8_t codeOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const KivCLIPropertyException& e) {
        return e.getErrorCode();
    }
    return 0;
}

TEST(KivCLIBooleanPropertyTyped, OnlyYesInAnyCaseIsTrue) {
    const std::pair<const char*, bool> cases[] = {{"YES", true}, {"yes", true}, {"yEs", true}, {"yes ", false},
                                                  {"on", false}, {"true", false}, {"1", false},  {"", false}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(KivCLIBooleanProperty::parseYesNo(text), expected) << text;
        std::unique_ptr<KivCLIBooleanProperty> p(KivCLIBooleanProperty::createInstanceAsYesNo("b", text, true));
        EXPECT_EQ(p->getValue(), expected) << text;
        EXPECT_TRUE(p->hasDefault());
        p->update(expected ? "no" : "Yes");
        EXPECT_EQ(p->getValue(), !expected) << text;
        EXPECT_FALSE(p->hasDefault());
    }
}

struct LogState {
    int32_t level;
    const char* levelText;
    bool enabled;
    bool bySize;
    bool byPattern;
    int64_t size;
    int32_t backups;
    const char* pattern;
    const char* path;
};

void expectLog(const KivCLIApplicationLogProperty& p, const LogState& s, const std::string& text) {
    EXPECT_EQ(p.getLevel(), s.level) << text;
    EXPECT_EQ(p.getLevelAsString(), s.levelText) << text;
    EXPECT_EQ(p.isEnabled(), s.enabled) << text;
    EXPECT_EQ(p.isRollingInFileSize(), s.bySize) << text;
    EXPECT_EQ(p.isRollingInDatePattern(), s.byPattern) << text;
    EXPECT_EQ(p.getRollingFileSize(), s.size) << text;
    EXPECT_EQ(p.getRollingFileSizeNumberOfBackups(), s.backups) << text;
    EXPECT_EQ(p.getRollingDatePattern(), s.pattern) << text;
    EXPECT_EQ(p.getPath(), s.path) << text;
}

TEST(KivCLIApplicationLogPropertyTyped, Texts) {
    struct Case {
        const char* text;
        LogState state;
    };
    const Case cases[] = {
        {"debug yes FileSize 10MB 5 /var/log/x", {2, "debug", true, true, false, 10485760, 5, "", "/var/log/x"}},
        {"WARNING no", {4, "WARNING", false, false, false, 0, 0, "", ""}},
        {"verbose", {3, "INFO", true, false, false, 0, 0, "", ""}},
        {"", {3, "INFO", true, false, false, 0, 0, "", ""}},
        {"WARN", {3, "INFO", true, false, false, 0, 0, "", ""}},
        {"emerg /l", {8, "emerg", true, false, false, 0, 0, "", "/l"}},
        {"Alert datepattern yyyy-MM-dd /d extra", {7, "Alert", true, false, true, 0, 0, "yyyy-MM-dd", "/d"}},
        {"crit NO /c", {6, "crit", false, false, false, 0, 0, "", "/c"}},
        {"ERR filesize 1k 2", {5, "ERR", true, true, false, 1024, 2, "", ""}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KivCLIApplicationLogProperty> p(KivCLIApplicationLogProperty::createInstance("l", c.text, true));
        expectLog(*p, c.state, c.text);
        EXPECT_TRUE(p->hasDefault());
    }
}

TEST(KivCLIApplicationLogPropertyTyped, UpdatesKeepWhatTheTextDoesNotName) {
    std::unique_ptr<KivCLIApplicationLogProperty> p(
        KivCLIApplicationLogProperty::createInstance("l", "DEBUG no FileSize 1MB 3 /p", true));
    p->update("ERR");
    expectLog(*p, {5, "ERR", false, true, false, 1048576, 3, "", "/p"}, "ERR");
    EXPECT_FALSE(p->hasDefault());

    std::unique_ptr<KivCLIApplicationLogProperty> clone(p->createClone());
    p->update("INFO yes DatePattern x /q");
    expectLog(*clone, {5, "ERR", false, true, false, 1048576, 3, "", "/p"}, "clone");
    EXPECT_EQ(clone->getName(), "l");
    EXPECT_FALSE(clone->hasDefault());

    // Without a name the path starts at the default diagnostic log file.
    KivCLIApplicationLogProperty unnamed;
    EXPECT_EQ(unnamed.getPath(), ".kiv.diag");
    EXPECT_THROW(unnamed.getLevel(), ::luzo::_rt::LuzoIllegalStateException);
}

TEST(KivCLIApplicationLogPropertyTyped, MissingRollingWordsAreRefused) {
    for (const char* text : {"ERR DatePattern", "INFO FileSize 10MB", "INFO yes FileSize", "DEBUG FileSize 0 1 /x"}) {
        EXPECT_EQ(codeOf([&] { delete KivCLIApplicationLogProperty::createInstance("l", text, true); }), 54) << text;
    }
    // The level before the failing word is already taken.
    std::unique_ptr<KivCLIApplicationLogProperty> p(KivCLIApplicationLogProperty::createInstance("l", "INFO", true));
    EXPECT_EQ(codeOf([&] { p->update("DEBUG no DatePattern"); }), 54);
    EXPECT_EQ(p->getLevel(), 2);
    EXPECT_FALSE(p->isEnabled());
    EXPECT_TRUE(p->hasDefault());
}

TEST(KivCLIIdentityFilesPropertyTyped, DefaultsAddingAndReset) {
    std::unique_ptr<KivCLIIdentityFilesProperty> p(KivCLIIdentityFilesProperty::createInstance("IdentityFile"));
    ASSERT_EQ(p->getNumberOfIdentityFiles(), 6u);
    EXPECT_EQ(p->getDescription(),
              "~/.ssh/id_rsa ~/.ssh/id_ecdsa ~/.ssh/id_ed25519 ~/.kiv/id_rsa ~/.kiv/id_ecdsa ~/.kiv/id_ed25519");
    EXPECT_TRUE(p->hasDefault());

    p->update("/a");
    EXPECT_EQ(p->getDescription(), "/a");
    EXPECT_FALSE(p->hasDefault());
    const char* second[] = {"~/b", nullptr};
    p->addIdentityFiles(second);
    EXPECT_EQ(p->getDescription(), "/a ~/b");
    std::unique_ptr<KivCLIIdentityFilesProperty> clone(p->createClone());

    p->resetAdding();
    p->update("/c");
    EXPECT_EQ(p->getDescription(), "/c");
    EXPECT_EQ(clone->getDescription(), "/a ~/b");
    EXPECT_THROW(p->getIdentityFile(1), std::out_of_range);
    p->clearIdentityFiles();
    EXPECT_EQ(p->getDescription(), "");
}

TEST(KivCLIIdentityFilesPropertyTyped, RefusedArrays) {
    std::unique_ptr<KivCLIIdentityFilesProperty> p(KivCLIIdentityFilesProperty::createInstance("IdentityFile"));
    const char* two[] = {"/a", "/b", nullptr};
    const char* none[] = {nullptr};
    const char* empty[] = {"", nullptr};
    EXPECT_THROW(p->addIdentityFiles(two), ::luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(p->addIdentityFiles(none), ::luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(p->addIdentityFiles(empty), ::luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(p->update(""), ::luzo::_rt::LuzoIllegalArgumentException);
    p->addIdentityFiles(nullptr);
    EXPECT_EQ(p->getNumberOfIdentityFiles(), 6u);
    EXPECT_TRUE(p->hasDefault());
}

TEST(KivCLIAcceptableCryptMethodPropertyTyped, CanonicalNamesAndRefusals) {
    const char* values[] = {"aes128/gcm", "PLAIN", "Aes256/Ctr/Vmac64", "aes128/gcm", nullptr};
    std::unique_ptr<KivCLIAcceptableCryptMethodProperty> p(
        KivCLIAcceptableCryptMethodProperty::createInstance("AcceptableCryptMethod", values, false));
    ASSERT_EQ(p->getNumberOfMethods(), 4u);
    EXPECT_EQ(p->getMethod(0), "AES128/GCM");
    EXPECT_EQ(p->getMethod(1), "PLAIN");
    EXPECT_EQ(p->getMethod(2), "AES256/CTR/VMAC64");
    EXPECT_EQ(p->getMethod(3), "AES128/GCM");
    EXPECT_TRUE(p->hasMethod("plain"));
    EXPECT_FALSE(p->hasMethod("AES192/GCM"));
    EXPECT_THROW(p->getMethod(4), std::out_of_range);

    const char* bad[] = {"AES192/GCM", "AES128/OFB", "AES256/GCM", nullptr};
    EXPECT_EQ(codeOf([&] { p->addMethods(bad); }), 54);
    EXPECT_EQ(p->getNumberOfMethods(), 5u);  // the name before the refused one stays
    EXPECT_EQ(p->getMethod(4), "AES192/GCM");

    EXPECT_THROW(p->update("AES128/GCM"), ::luzo::_rt::LuzoRuntimeException);

    std::unique_ptr<KivCLIAcceptableCryptMethodProperty> clone(p->createClone());
    p->resetAdding();
    const char* one[] = {"AES256/CBC/HMAC", nullptr};
    p->addMethods(one);
    EXPECT_EQ(p->getNumberOfMethods(), 1u);
    EXPECT_EQ(clone->getNumberOfMethods(), 5u);
}

}  // namespace
