/*
 * Lets a test see which command properties a command line leads to, without a real command being
 * run. The scripted program derives from the program under test and overrides its command steps:
 * createCommand copies the parsed properties into seen, and the remaining steps do nothing or
 * report success. runChangeAttribute drives it through the front end, after which the caller reads
 * seen from its own program object and the rest from the returned outcome.
 */
#pragma once

// One front-end run of kivchown's or kivchmod's part with a scripted command in place of the
// library's: the program keeps what the command would have been given.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/cli/common/front/kiv_cli_single_operation_test_support.h"
#include "testing/kiv_scoped_working_directory.h"

namespace kiv_cli_testing {

// Holds copies, so it stays readable once the program's properties have changed or gone.
struct ChangeAttributeCommandSeen {
    bool created = false;
    std::string host, user, modes, uidString, gidString;
    uint16_t port = 0;
    std::vector<std::string> paths;
    bool noDereference = false, ignoreLink = false, recursive = false, followCmdLinkDir = false,
         followAll = false, noFollow = false;
    bool uidNumberUsed = false, gidNumberUsed = false, uidStringUsed = false, gidStringUsed = false;
    uint32_t uidNumber = 0, gidNumber = 0;
};

// Program has to provide getCommandProperties and virtual command steps with these signatures, as
// each one is marked override.
template <class Program>
class ScriptedChangeAttributeProgram : public Program {
public:
    void createCommand(::_kiv::_cli::_common::KivCLIRuntime&, ::_kiv::_cli::_common::KivCLIConnectionRecord&) override {
        const auto* p = this->getCommandProperties();
        // A failed ASSERT returns from this function only, so the run goes on with created still
        // false; a test should check created before trusting the other fields.
        ASSERT_NE(p, nullptr);
        seen.created = true;
        seen.host = p->getHost();
        seen.port = p->getPort();
        seen.user = p->getUsername();
        // Paths are appended, so a second run on the same program object would list them after
        // those of the first.
        for (uint64_t i = 0; i < p->getNumberOfPaths(); ++i) seen.paths.push_back(p->getPath(i));
        seen.modes = p->getModeModifiers();
        seen.noDereference = p->isNoDereference();
        seen.ignoreLink = p->isIgnoreLink();
        seen.recursive = p->isRecursive();
        seen.followCmdLinkDir = p->isFollowCmdLinkDir();
        seen.followAll = p->isFollowAll();
        seen.noFollow = p->isNoFollow();
        seen.uidNumberUsed = p->isUsingOwnerUidNumber();
        seen.gidNumberUsed = p->isUsingOwnerGidNumber();
        seen.uidStringUsed = p->isUsingOwnerUidString();
        seen.gidStringUsed = p->isUsingOwnerGidString();
        seen.uidNumber = p->getUidNumber();
        seen.gidNumber = p->getGidNumber();
        seen.uidString = p->getUidString();
        seen.gidString = p->getGidString();
    }
    void execute() override {}
    // With exit code and reason fixed at 0, a nonzero run status does not stem from the command's
    // result.
    int getExitCode() const override { return 0; }
    uint16_t getReason() const override { return 0; }
    void abortCommand(uint16_t) override {}
    void deleteCommand() override {}

    ChangeAttributeCommandSeen seen;
};

template <class Program>
FrontEndOutcome runChangeAttribute(Program& program, const std::string& name, const std::vector<std::string>& arguments) {
    RecordingRuntime runtime;
    // The program name takes the argv[0] place: "kivchown" with two arguments gives a count of 3
    // and four pointers, the last one null.
    std::vector<std::string> all = {name};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<std::vector<char>> storage;
    for (const auto& a : all) storage.emplace_back(a.begin(), a.end()), storage.back().push_back('\0');
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    FrontEndOutcome run;
    {
        Terminal terminal;
        const kiv_testing::ScopedWorkingDirectory ownDirectory;
        ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd frontEnd(program, runtime);
        run.status = frontEnd.run(static_cast<int>(all.size()), argv.data());
        terminal.finish();
        run.out = terminal.out;
        run.err = terminal.err;
    }
    // Each text keeps its original length, even if the run put zero bytes into it.
    for (auto& s : storage) run.argvAfter.emplace_back(s.data(), s.size() - 1);
    return run;
}

}  // namespace kiv_cli_testing
