#include "cli/common/front/library/kiv_cli_library_runtime.h"

#include "library/kiv_library.h"
#include "library/spi/kiv_record_context.h"

namespace _kiv::_cli::_common {

// An early exit leaves the record context to the end of the process, as the library expects.
KivCLILibraryRuntime::~KivCLILibraryRuntime() = default;

void KivCLILibraryRuntime::init() { ::kiv::KivLibrary::init(); }

void KivCLILibraryRuntime::validateDisableOutputLogging(bool kivOutGiven, const std::string& path) {
    ::kiv::KivLibrary::validateDisableOutputLogging(kivOutGiven, path);
}

void KivCLILibraryRuntime::acquireRecordContext(const KivCLIRecordSettings& s) {
    releaseRecordContext();
    context_ = ::kiv::KivLibrary::acquireRecordContext(s.multiRun, s.multiRunRecordPath, s.multiRunOutputSwitch,
                                                       s.statLogPath, s.applicationStatLog, s.transportStatLog,
                                                       s.transportStatLogAmountOfCache, s.kivOutGiven, s.kivOutPath,
                                                       s.kivOutTimestamp);
}

void KivCLILibraryRuntime::configureApplicationLogging(const KivCLILoggingSettings& s) {
    ::kiv::KivLibrary::configureApplicationLogging(s.path, s.level, s.rolling, s.investigation, context_,
                                                   s.multiRunOutputSwitchThrough, s.multiRunOutputSwitchSet);
}

void KivCLILibraryRuntime::startUp(const KivCLIStartUpSettings& s) {
    ::kiv::KivLibrary::startUp(static_cast<uint32_t>(s.maxConcurrentThread), s.assignThreadUDPTransport ? 1u : 0u,
                               s.qwtpVerboseLog, s.kivOutGiven, s.investigation, s.logPath, s.getGrRMaxBufferSize,
                               s.getPwRMaxBufferSize);
}

void KivCLILibraryRuntime::releaseRecordContext() {
    ::kiv::KivRecordContext* context = context_;
    context_ = nullptr;
    if (context != nullptr) ::kiv::KivLibrary::releaseRecordContext(context);
}

void KivCLILibraryRuntime::cleanUp() { ::kiv::KivLibrary::cleanUp(); }

KivCLIConnectionEventListener::~KivCLIConnectionEventListener() = default;

void KivCLIConnectionEventListener::connectionPreparing(const ::kiv::evt::session::KivConnectionEvent& event) {
    record_.onConnecting(event.getHostname(), event.getPortNumber());
}

void KivCLIConnectionEventListener::connectionConnecting(const ::kiv::evt::session::KivConnectionEvent& event) {
    record_.onConnecting(event.getHostname(), event.getPortNumber());
}

void KivCLIConnectionEventListener::hostnameResolutionFailed(const ::kiv::evt::session::KivConnectionEvent& event) {
    record_.onResolutionFailed(program_, event.getHostname(), event.getPortNumber(), event.getErrno());
}

void KivCLIConnectionEventListener::connectionConnectFailed(const ::kiv::evt::session::KivConnectionEvent& event) {
    record_.onConnectFailed(program_, event.getHostname(), event.getPortNumber(), event.getErrno());
}

}  // namespace _kiv::_cli::_common
