#include "cli/kivmv/kiv_cli_rename_command_properties.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"

namespace {

using _kiv::_cli::kivmv::KivCLIRenameCommandProperties;
using Options = KivCLIRenameCommandProperties;

TEST(KivmvOptions, OptionsTheModelRefuses) {
    std::unique_ptr<Options> options(Options::createInstance());
    EXPECT_THROW(options->update(nullptr, nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(options->update("host", nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(options->update("port", nullptr), luzo::_rt::LuzoNullPointerException);
    // kivln's own options and inexact names are not kivmv's (common options such as access-hash
    // are refused by the option table, before the model).
    for (const char* name : {"no-dereference", "symbolic", "forc", "Force"}) {
        EXPECT_THROW(options->update(name, "1"), luzo::_rt::LuzoIllegalArgumentException) << name;
    }
    // A port read wide: a value that a 32-bit read would wrap into range stays out of it.
    for (const char* port : {"65536", "-1", "4294967376"}) {
        EXPECT_THROW(options->update("remoteport", port), luzo::_rt::LuzoIllegalArgumentException) << port;
    }
    EXPECT_FALSE(options->hasRemotePort());
    options->update("remoteport", "65535");
    EXPECT_EQ(options->getRemotePort(), 65535);
    EXPECT_THROW(options->getRemoteHost(), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivmvOptions, FillingTheCommandRefusesOperandsThatAreNotRemote) {
    struct Case {
        std::vector<std::string> sources;
        std::string destination;  // empty: none
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, ":b", "No source specified is found."},
        {{"LOCAL:a"}, "b", "The source path is not remote."},
        {{"srv:a"}, "", "The destination path is not remote."},
        {{"srv:a"}, "LOCAL:b", "The destination path is not remote."},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Options> options(Options::createInstance());
        options->setupSourceList();
        for (const auto& source : c.sources) options->addSource(source, true);
        if (!c.destination.empty()) options->setDestination(c.destination, true);
        std::unique_ptr<kiv::command::KivRenameCommandProperties> properties(
            kiv::command::KivRenameCommandProperties::createInstance());
        try {
            options->setupCommandProperties(*properties);
            ADD_FAILURE() << c.message;
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getMessage(), c.message);
        }
    }
}

}  // namespace
