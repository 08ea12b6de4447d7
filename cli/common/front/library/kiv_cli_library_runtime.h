#pragma once

#include <string>

#include "cli/common/front/kiv_cli_front_end.h"
#include "library/evt/kiv_session_events.h"

namespace kiv {
class KivRecordContext;
}

namespace _kiv::_cli::_common {

// The front ends' runtime on the library itself; it holds the record context of the run.
class KivCLILibraryRuntime : public KivCLIRuntime {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::KivCLILibraryRuntime";

    KivCLILibraryRuntime() = default;
    ~KivCLILibraryRuntime() override;
    KivCLILibraryRuntime(const KivCLILibraryRuntime&) = delete;
    KivCLILibraryRuntime& operator=(const KivCLILibraryRuntime&) = delete;

    void init() override;
    void validateDisableOutputLogging(bool kivOutGiven, const std::string& path) override;
    void acquireRecordContext(const KivCLIRecordSettings& settings) override;
    void configureApplicationLogging(const KivCLILoggingSettings& settings) override;
    void startUp(const KivCLIStartUpSettings& settings) override;
    void releaseRecordContext() override;
    void cleanUp() override;

    // Null while no record context is held.
    ::kiv::KivRecordContext* getRecordContext() const { return context_; }

private:
    // Held from acquireRecordContext to releaseRecordContext, which gives it back to the library;
    // an early exit leaves it to the end of the process.
    ::kiv::KivRecordContext* context_ = nullptr;
};

// The connection listener every front end attaches to its command: it remembers the host and
// port of the last attempt and prints a failed connect.
class KivCLIConnectionEventListener : public ::kiv::evt::session::KivConnectionEventListener {
public:
    KivCLIConnectionEventListener(KivCLIConnectionRecord& record, const std::string& program)
        : record_(record), program_(program) {}
    ~KivCLIConnectionEventListener() override;

    void hostnameResolving(const ::kiv::evt::session::KivConnectionEvent&) override {}
    void hostnameResolved(const ::kiv::evt::session::KivConnectionEvent&) override {}
    void hostnameResolutionFailed(const ::kiv::evt::session::KivConnectionEvent& event) override;
    void connectionPreparing(const ::kiv::evt::session::KivConnectionEvent& event) override;
    void connectionPrepared(const ::kiv::evt::session::KivConnectionEvent&) override {}
    void connectionConnecting(const ::kiv::evt::session::KivConnectionEvent& event) override;
    void connectionConnected(const ::kiv::evt::session::KivConnectionEvent&) override {}
    void connectionConnectFailed(const ::kiv::evt::session::KivConnectionEvent& event) override;
    void connectionClosed(const ::kiv::evt::session::KivConnectionEvent&) override {}
    void connectionAborted(const ::kiv::evt::session::KivConnectionEvent&) override {}

private:
    // Borrowed: the front end's record, which outlives the command.
    KivCLIConnectionRecord& record_;
    std::string program_;
};

}  // namespace _kiv::_cli::_common
