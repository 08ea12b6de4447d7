#include "library/kiv_library.h"

#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "library/kiv_log_rolling_configuration.h"
#include "library/mod/kiv_library_manager.h"
#include "library/spi/kiv_record_context.h"
#include "runtime/kiv_file.h"
#include "runtime/kiv_system.h"
#include "runtime/kiv_text.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/log/kiv_log.h"

namespace kiv {

std::mutex KivLibrary::MUTEX_;
bool KivLibrary::INITIALIZED_ = false;
int32_t KivLibrary::START_UP_COUNT_ = 0;
KivLibrary* KivLibrary::LIB_ = nullptr;

void KivLibrary::_checkInitialized(int line) {
    if (!INITIALIZED_) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line, "KIV library is not initialized yet.");
    }
}

void KivLibrary::init() {
    std::lock_guard<std::mutex> lock(MUTEX_);
    if (!INITIALIZED_) {
        ::_kiv::_rt::KivSystem::initHostEncoding();
        INITIALIZED_ = true;
    }
}

void KivLibrary::startUp(uint32_t maxConcurrentThreads, uint32_t assignThreadUdpTransport, bool qwtpVerboseLog,
                         bool /*outputLogging*/, bool /*investigation*/, const std::string& /*applicationLogPath*/,
                         unsigned long groupBufferLimit, unsigned long userBufferLimit) {
    std::lock_guard<std::mutex> lock(MUTEX_);
    _checkInitialized(__LINE__);
    if (START_UP_COUNT_ == 0) {
        delete LIB_;
        LIB_ = nullptr;
        try {
            LIB_ = new KivLibrary();
        } catch (const std::bad_alloc& e) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
        }
        LIB_->_startUp(maxConcurrentThreads, assignThreadUdpTransport, qwtpVerboseLog, groupBufferLimit,
                       userBufferLimit);
    }
    ++START_UP_COUNT_;
}

void KivLibrary::_startUp(uint32_t maxConcurrentThreads, uint32_t assignThreadUdpTransport, bool qwtpVerboseLog,
                          unsigned long groupBufferLimit, unsigned long userBufferLimit) {
    ::kiv::_mod::KivLibraryManager::s_startUp();
    if (!::_kiv::_rt::KivUtility::startupLibraries()) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__,
                                            "Starting up standard libraries like OpenSSL, Winsock2 or else was failed.");
    }
    ::_kiv::_rt::KivSystem::init();
    ::_kiv::_rt::KivSystem::setup(maxConcurrentThreads, assignThreadUdpTransport, qwtpVerboseLog, groupBufferLimit,
                                  userBufferLimit);
}

bool KivLibrary::cleanUp() {
    std::lock_guard<std::mutex> lock(MUTEX_);
    _checkInitialized(__LINE__);
    // An unbalanced clean-up is refused rather than driving the count below zero, which would
    // leave the next start-up building nothing.
    if (START_UP_COUNT_ <= 0) {
        START_UP_COUNT_ = 0;
        return false;
    }
    --START_UP_COUNT_;
    if (START_UP_COUNT_ != 0 || LIB_ == nullptr) {
        return false;
    }
    LIB_->_cleanUp();
    delete LIB_;
    LIB_ = nullptr;
    return true;
}

void KivLibrary::_cleanUp() {
    // The commands go first, while the runtime their points use still exists.
    ::kiv::_mod::KivLibraryManager::s_cleanUp();
    ::_kiv::_rt::KivUtility::cleanupLibraries();
    ::_kiv::_rt::KivSystem::teardown();
}

void KivLibrary::abortTransactions(uint16_t reason) {
    std::lock_guard<std::mutex> lock(MUTEX_);
    if (INITIALIZED_ && START_UP_COUNT_ != 0 && LIB_ != nullptr) {
        LIB_->_abortTransactions(reason);
    }
}

void KivLibrary::_abortTransactions(uint16_t reason) { ::kiv::_mod::KivLibraryManager::s_abort(reason); }

KivRecordContext* KivLibrary::acquireRecordContext(bool multiRun, const std::string& recordDirectory,
                                                   const std::string& outputSwitch,
                                                   const std::string& statisticsLogPath, bool statApplication,
                                                   bool statTransport, uint32_t amountOfCache, bool outputLogging,
                                                   const std::string& outputLoggingPath, bool withTimestamp) {
    return ::kiv::_spi::KivRecordContextImpl::createInstance(multiRun, recordDirectory, outputSwitch,
                                                             statisticsLogPath, statApplication, statTransport,
                                                             amountOfCache, outputLogging, outputLoggingPath,
                                                             withTimestamp);
}

void KivLibrary::releaseRecordContext(KivRecordContext* context) { delete context; }

void KivLibrary::configureApplicationLogging(const std::string& path, int level,
                                             const KivLogRollingConfiguration* rolling, bool investigation,
                                             const KivRecordContext* context, bool throughOnApplicationLogging,
                                             bool setOnApplicationLogging) {
    std::string logPath = path;
    if (context != nullptr && context->isMultiRun() &&
        ((throughOnApplicationLogging && !path.empty()) || setOnApplicationLogging)) {
        const std::string name = context->getMultiRunIdentifier() + ".log";
        if (!context->getRecordPath().empty()) {
            std::unique_ptr<::_kiv::_rt::KivFile> file(
                ::_kiv::_rt::KivFile::createInstance(context->getRecordPath(), name));
            logPath = file->getPath();
        } else {
            logPath = "./" + name;
        }
        // A notice, not a result: standard output stays the program's own.
        KIVLogDisableStdout();
        _LUZOLog(CLAZZ, 0, __LINE__, "Logging on multi-running is configured (ID=%s, dir=%s, path=%s).",
                 context->getMultiRunIdentifier().c_str(), context->getRecordPath().c_str(), logPath.c_str());
        _KIV_CLITerminalNotice("Logging on multi-running is configured (ID=%s, dir=%s, path=%s).",
                               context->getMultiRunIdentifier().c_str(), context->getRecordPath().c_str(),
                               logPath.c_str());
    }

    KIVLogSetLevel(static_cast<uint8_t>(level));
    KIVLogSetVerboseLevel(static_cast<uint8_t>(level));
    KIVLogDisableStdout();
    KIVLogDisableVerbose();

    LUZOLogRollingConf conf {};
    const LUZOLogRollingConf* rollingConf = nullptr;
    if (rolling != nullptr) {
        const int32_t kind = rolling->isInFileSize() ? 1 : (rolling->isInDatePattern() ? 2 : 0);
        if (KIVLogLoadRollingConf(&conf, kind, rolling->getFileSize(), rolling->getFileSizeNumberOfBackups(),
                                  rolling->getDatePattern().c_str())) {
            rollingConf = &conf;
        }
    }
    KIVLogSetFileAppender(logPath.empty() ? nullptr : logPath.c_str(), rollingConf, 0, 1, 0);

    if (investigation) {
        KIVLogEnableVerbose();
    } else {
        KIVLogDisableVerbose();
    }
}

// A file that does not exist yet keeps the path as written: made absolute first, so that
// ".kiv.out" and "./.kiv.out" name the same file.
std::string KivLibrary::_absolute(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__, error.message());
    }
    return absolute.lexically_normal().string();
}

void KivLibrary::validateDisableOutputLogging(bool outputLogging, const std::string& resumePath) {
    std::lock_guard<std::mutex> lock(MUTEX_);
    _checkInitialized(__LINE__);
    if (outputLogging || resumePath.empty()) {
        return;
    }
    bool conflict = false;
    try {
        std::unique_ptr<::luzo::io::LuzoFile> output(::luzo::io::LuzoFile::createInstance(_absolute(".kiv.out")));
        std::unique_ptr<::luzo::io::LuzoFile> resume(::luzo::io::LuzoFile::createInstance(_absolute(resumePath)));
        conflict = ::_kiv::_rt::tcscasecmp(output->getCanonicalPath().c_str(), resume->getCanonicalPath().c_str()) == 0;
    } catch (const ::luzo::io::LuzoIOException& e) {
        throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__,
                                                "An I/O exception happened in checking the specified resume info path.",
                                                &e);
    }
    if (conflict) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(
            CLAZZ, __LINE__,
            "The specified file for resuming and .kiv.out for logging the current session output will be conflicted. "
            "So please rename it like .kiv.in.");
    }
}

void KivLibrary::enableOutputLogging() { KIVLogEnableOutput(0); }

void KivLibrary::disableOutputLogging(const char* path, bool truncate, const char* secondPath) {
    KIVLogDisableOutput(path, truncate ? 1 : 0, secondPath, 0);
}

void KivLibrary::enableInvestigationLogging() { KIVLogEnableVerbose(); }

void KivLibrary::disableInvestigationLogging() { KIVLogDisableVerbose(); }

void KivLibrary::queryHostEncoding(std::string& name) {
    std::lock_guard<std::mutex> lock(MUTEX_);
    _checkInitialized(__LINE__);
    ::_kiv::_rt::KivSystem::queryHostEncoding(name);
}

void KivLibrary::setHostEncoding(const std::string& name) {
    std::lock_guard<std::mutex> lock(MUTEX_);
    _checkInitialized(__LINE__);
    ::_kiv::_rt::KivSystem::setHostEncoding(name);
}

void KivLibrary::queryVersion(uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& d) {
    a = 1;
    b = 6;
    c = 2;
    d = 18;
}

}  // namespace kiv
