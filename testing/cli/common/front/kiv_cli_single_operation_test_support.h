/*
 * Runs a front end in-process and gathers what a test can check afterwards. The caller supplies
 * the program and a runtime whose counters outlive the run; runFrontEnd turns the arguments into a
 * C style argv, captures the terminal around the call, and returns status, output and the argument
 * bytes as the run left them.
 */
#pragma once

// A recording library runtime and one front-end run over a writable copy of the arguments, for
// the tests of the single-operation programs' front ends.

#include <string>
#include <vector>

#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "foundation/rt/exceptions.h"
#include "testing/cli/common/kiv_cli_utility_test_support.h"
#include "testing/kiv_scoped_working_directory.h"

namespace kiv_cli_testing {

// Records the library calls; startUp fails when asked to.
class RecordingRuntime : public ::_kiv::_cli::_common::KivCLIRuntime {
public:
    void init() override { ++inits; }
    void validateDisableOutputLogging(bool, const std::string&) override { ++validations; }
    void acquireRecordContext(const ::_kiv::_cli::_common::KivCLIRecordSettings&) override { ++acquired; }
    void configureApplicationLogging(const ::_kiv::_cli::_common::KivCLILoggingSettings& settings) override {
        logPath = settings.path;
    }
    void startUp(const ::_kiv::_cli::_common::KivCLIStartUpSettings&) override {
        // The throw comes before the count, so startUps holds successful starts only.
        if (failStartUp) throw luzo::_rt::LuzoIllegalStateException("kiv::KivLibrary", __LINE__, "no runtime here");
        ++startUps;
    }
    void releaseRecordContext() override { ++released; }
    void cleanUp() override { ++cleanUps; }

    bool failStartUp = false;
    int inits = 0, validations = 0, acquired = 0, startUps = 0, released = 0, cleanUps = 0;
    std::string logPath;
};

struct FrontEndOutcome {
    int status = -1;
    std::string out, err;
    std::vector<std::string> argvAfter;
};

inline FrontEndOutcome runFrontEnd(::_kiv::_cli::_common::KivCLISingleOperationProgram& program,
                                   RecordingRuntime& runtime, const std::vector<std::string>& arguments) {
    std::vector<std::vector<char>> storage;
    for (const auto& a : arguments) storage.emplace_back(a.begin(), a.end()), storage.back().push_back('\0');
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    // The closing null is not part of the count passed to run: two arguments give a count of 2 and
    // three pointers.
    argv.push_back(nullptr);
    FrontEndOutcome run;
    {
        Terminal terminal;
        const kiv_testing::ScopedWorkingDirectory ownDirectory;
        ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd frontEnd(program, runtime);
        run.status = frontEnd.run(static_cast<int>(arguments.size()), argv.data());
        // Ends the capture before out and err are read, since Terminal fills them only here; later
        // output is not in the outcome.
        terminal.finish();
        run.out = terminal.out;
        run.err = terminal.err;
    }
    // Read from the storage, not through argv, so reordered pointers do not show but overwritten
    // bytes do. The size less one drops the terminator: "abc" takes 4 bytes and gives 3 back.
    for (auto& s : storage) run.argvAfter.emplace_back(s.data(), s.size() - 1);
    return run;
}

}  // namespace kiv_cli_testing
