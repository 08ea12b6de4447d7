#pragma once

#include <sys/time.h>

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>
#include <utility>

#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"

namespace _kiv::driver {

// The serving half's event listener of a single-operation driver: the operation's begin/end
// listener (`Base`) and one call a step of an entry; the operation adds the calls of its
// performing step.
template <class Base, class FileEvent>
class KivdOperationInitiatorEventListener : public Base {
public:
    ~KivdOperationInitiatorEventListener() override = default;
    virtual void fileOnWaiting(FileEvent& event) = 0;
    virtual void fileOnConfirming(FileEvent& event) = 0;
    virtual void fileOnAccepted(FileEvent& event) = 0;
    virtual void fileOnNotifying(FileEvent& event) = 0;
    virtual void fileOnCompleted(FileEvent& event) = 0;
    virtual void fileOnRejected(FileEvent& event) = 0;
    virtual void fileOnError(FileEvent& event) = 0;
};

// The default event listener: DEBUG lines only, control characters of paths as "?". `Derived`
// names itself (CLAZZ) and gives the notifying step's line (NOTIFYING_LINE_).
template <class Derived, class Listener, class RunEvent, class FileEvent>
class KivdOperationInitiatorEventListenerImpl : public Listener {
public:
    void onBegin(RunEvent&) override { _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "on_begin ..."); }
    void onCompleted(RunEvent&) override { _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "on_completed ..."); }
    void onFailed(RunEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "on_failed %04X ...", static_cast<unsigned>(e.getReason()));
    }
    void fileOnWaiting(FileEvent& e) override { _line("file_on_waiting %u, %s ...", e); }
    void fileOnConfirming(FileEvent& e) override { _line("file_on_confirming %u, %s ...", e); }
    void fileOnAccepted(FileEvent& e) override { _line("file_on_accepted %u, %s ...", e); }
    void fileOnNotifying(FileEvent& e) override { _line(Derived::NOTIFYING_LINE_, e); }
    void fileOnCompleted(FileEvent& e) override { _line("file_on_completed %u, %s ...", e); }
    void fileOnRejected(FileEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "file_on_rejected %u, %s, reason=%04X ...", e.getSequence(),
                      KivdUtility::printable(e.getPath()).c_str(), static_cast<unsigned>(e.getReason()));
    }
    void fileOnError(FileEvent& e) override {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "file_on_error %u, %s, reason=%04X ...", e.getSequence(),
                      KivdUtility::printable(e.getPath()).c_str(), static_cast<unsigned>(e.getReason()));
    }

protected:
    // The line of a step: its format takes the sequence and the path.
    void _line(const char* format, FileEvent& e) {
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, format, e.getSequence(), KivdUtility::printable(e.getPath()).c_str());
    }
};


// The default output listener of the serving half: the parameter lines, the record lines of the
// output log and of the callback script, and the dated lines of the process's file-operation log
// (which takes the place of the output log's completed records). Control characters of paths
// are written as "?". `Derived` names itself (CLAZZ), its records' code (RECORD_CODE_), the words
// of the parameter lines (SOURCE_WORD_, DESTINATION_WORD_) and with
// REFUSES_OUTPUT_LOG_WITH_FILE_OPERATION_LOG_ whether an output log given in a process with a
// file-operation log is refused (LuzoIllegalArgumentException) or dropped.
template <class Derived, class Listener>
class KivdOperationInitiatorOutputListenerImpl : public Listener {
public:
    void setup(uint32_t numberOfSources, LUZOLogHandler* outputLog, LUZOLogHandler* parameterLog,
               LUZOLogHandler* callbackOutputLog, const std::string& foreignEndPoint, const std::string& loginUser) {
        numberOfSources_ = numberOfSources;
        fileOperationLog_ = ::_kiv::_rt::KivSystem::s_getFileOperationLogHandler();
        if constexpr (Derived::REFUSES_OUTPUT_LOG_WITH_FILE_OPERATION_LOG_) {
            if (fileOperationLog_ == nullptr) {
                outputLog_ = outputLog;
            } else if (outputLog != nullptr) {
                throw ::luzo::_rt::LuzoIllegalArgumentException(Derived::CLAZZ, __LINE__);
            }
        } else {
            outputLog_ = fileOperationLog_ == nullptr ? outputLog : nullptr;
        }
        parameterLog_ = parameterLog;
        callbackOutputLog_ = callbackOutputLog;
        foreignEndPoint_ = foreignEndPoint;
        loginUser_ = loginUser;
    }
    // For a test: the file-operation log in place of the process's.
    void _setFileOperationLogHandler(LUZOLogHandler* handler) { fileOperationLog_ = handler; }

    void onSourceDetermined(uint32_t index, const std::string&, uint16_t, const std::string& path) override {
        if (parameterLog_ == nullptr) {
            return;
        }
        if (numberOfSources_ < 2) {
            _LUZOOLog(parameterLog_, Derived::CLAZZ, 0, __LINE__, "%s %s", Derived::SOURCE_WORD_,
                      printable(path).c_str());
        } else {
            _LUZOOLog(parameterLog_, Derived::CLAZZ, 0, __LINE__, "%s%u %s", Derived::SOURCE_WORD_, index,
                      printable(path).c_str());
        }
    }
    void onDestinationDetermined(const std::string&, uint16_t, const std::string& path) override {
        if (parameterLog_ != nullptr) {
            _LUZOOLog(parameterLog_, Derived::CLAZZ, 0, __LINE__, "%s %s", Derived::DESTINATION_WORD_,
                      printable(path).c_str());
        }
    }
    void onFileRejected(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                        const std::string& path) override {
        if (callbackOutputLog_ != nullptr) {
            _record(callbackOutputLog_, result, reason, sequence, path);
        }
        _record(outputLog_, result, reason, sequence, path);
    }
    void onFileError(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                     const std::string& path) override {
        if (callbackOutputLog_ != nullptr) {
            _record(callbackOutputLog_, result, reason, sequence, path);
        }
        _record(outputLog_, result, reason, sequence, path);
    }
    void onFileWaiting(uint32_t, uint32_t sequence, const char* result, const std::string& path) override {
        if (callbackOutputLog_ != nullptr) {
            _LUZOOLog(callbackOutputLog_, Derived::CLAZZ, 0, __LINE__, "%s ---- %s %08X %s", result,
                      Derived::RECORD_CODE_, sequence, printable(path).c_str());
        }
        _LUZOOLog(outputLog_, Derived::CLAZZ, 0, __LINE__, "%s ---- %s %08X %s", result, Derived::RECORD_CODE_,
                  sequence, printable(path).c_str());
    }
    void onFileOmitted(uint64_t count) override {
        if (callbackOutputLog_ != nullptr) {
            _LUZOOLog(callbackOutputLog_, Derived::CLAZZ, 0, __LINE__, "SW ---- %s %llu FILES OMITTED",
                      Derived::RECORD_CODE_, static_cast<unsigned long long>(count));
        }
        _LUZOOLog(outputLog_, Derived::CLAZZ, 0, __LINE__, "SW ---- %s %llu FILES OMITTED", Derived::RECORD_CODE_,
                  static_cast<unsigned long long>(count));
    }

    // The path with every control character as "?".
    static std::string printable(const std::string& path) { return KivdUtility::printable(path); }

protected:
    // The "OPT" lines of the options, in the given order.
    void _options(std::initializer_list<std::pair<const char*, bool>> options) {
        if (parameterLog_ == nullptr) {
            return;
        }
        for (const auto& option : options) {
            _LUZOOLog(parameterLog_, Derived::CLAZZ, 0, __LINE__, "OPT %s %s", option.first,
                      option.second ? "yes" : "no");
        }
    }
    // A completed entry's records; with a file-operation log a performed entry's dated line
    // (`dated`) stands for the output log's record.
    template <class Dated>
    void _completed(uint32_t sequence, const char* result, uint16_t reason, const std::string& path, bool performed,
                    Dated dated) {
        if (callbackOutputLog_ != nullptr) {
            _record(callbackOutputLog_, result, reason, sequence, path);
        }
        if (fileOperationLog_ == nullptr) {
            _record(outputLog_, result, reason, sequence, path);
        } else if (performed) {
            dated();
        }
    }
    // The time of a dated line; false when the clock or the calendar fails.
    static bool _now(timeval& now, tm& local) {
        if (gettimeofday(&now, nullptr) != 0) {
            return false;
        }
        const time_t seconds = now.tv_sec;
        return localtime_r(&seconds, &local) != nullptr;
    }

    LUZOLogHandler* fileOperationLog_ = nullptr;
    std::string foreignEndPoint_;
    std::string loginUser_;

private:
    void _record(LUZOLogHandler* handler, const char* result, uint16_t reason, uint32_t sequence,
                 const std::string& path) {
        _LUZOOLog(handler, Derived::CLAZZ, 0, __LINE__, "%s %04X %s %08X %s", result, static_cast<unsigned>(reason),
                  Derived::RECORD_CODE_, sequence, printable(path).c_str());
    }

    uint32_t numberOfSources_ = 0;
    LUZOLogHandler* outputLog_ = nullptr;
    LUZOLogHandler* parameterLog_ = nullptr;
    LUZOLogHandler* callbackOutputLog_ = nullptr;
};

}  // namespace _kiv::driver
