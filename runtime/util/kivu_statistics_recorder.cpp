#include "runtime/util/kivu_statistics_recorder.h"

#include <unistd.h>

#include <filesystem>
#include <new>
#include <system_error>

#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"

namespace _kiv::util {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoStdException;

KivuStatisticsRecorderParameters::~KivuStatisticsRecorderParameters() = default;

KivuStatisticsRecorder::~KivuStatisticsRecorder() = default;

KivuStatisticsRecorderDefaultParameters::KivuStatisticsRecorderDefaultParameters(const std::string& baseDestination)
    : baseDestination_(baseDestination) {}

KivuStatisticsRecorderDefaultParameters::KivuStatisticsRecorderDefaultParameters(const std::string& baseDestination,
                                                                                 const std::string& instanceSpecifier)
    : baseDestination_(baseDestination), instanceSpecifier_(instanceSpecifier) {}

KivuStatisticsRecorderDefaultParameters::KivuStatisticsRecorderDefaultParameters(const std::string& baseDestination,
                                                                                 bool multiRun,
                                                                                 const std::string& multiRunIdentifier)
    : multiRun_(multiRun), multiRunIdentifier_(multiRunIdentifier), baseDestination_(baseDestination) {}

KivuStatisticsRecorderDefaultParameters::~KivuStatisticsRecorderDefaultParameters() = default;

KivuStatisticsRecorderDefaultParameters* KivuStatisticsRecorderDefaultParameters::createClone() const {
    try {
        return new KivuStatisticsRecorderDefaultParameters(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivuStatisticsRecorderDefaultParameters::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivuStatisticsRecorderDefaultParameters::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivuStatisticsRecorderDefaultParameters::setApplicationRecording(bool record, bool rollingInFileSize,
                                                                      bool rollingInDatePattern,
                                                                      long long rollingFileSize, int numberOfBackups,
                                                                      const std::string& datePattern) {
    application_ = Group {record, rollingInFileSize, rollingInDatePattern, rollingFileSize, numberOfBackups,
                          datePattern};
}

void KivuStatisticsRecorderDefaultParameters::setSystemRecording(bool record, bool rollingInFileSize,
                                                                 bool rollingInDatePattern, long long rollingFileSize,
                                                                 int numberOfBackups,
                                                                 const std::string& datePattern) {
    system_ = Group {record, rollingInFileSize, rollingInDatePattern, rollingFileSize, numberOfBackups, datePattern};
}

void KivuStatisticsRecorderDefaultParameters::setTransportRecording(bool record, bool rollingInFileSize,
                                                                    bool rollingInDatePattern,
                                                                    long long rollingFileSize, int numberOfBackups,
                                                                    const std::string& datePattern,
                                                                    uint32_t amountOfCache) {
    transport_ = Group {record, rollingInFileSize, rollingInDatePattern, rollingFileSize, numberOfBackups,
                        datePattern};
    transportAmountOfCache_ = amountOfCache;
}

std::string KivuStatisticsRecorderDefaultParameters::makeDestination(const std::string& name, bool perUser,
                                                                     bool withoutInstanceSpecifier) const {
    std::string fileName;
    std::filesystem::path directory;
    bool inDirectory = false;
    if (!baseDestination_.empty()) {
        std::string base = baseDestination_;
        std::filesystem::path path(base);
        if (path.is_relative() && !(base.size() >= 2 && base.compare(0, 2, "./") == 0)) {
            base = "./" + base;
        }
        path = std::filesystem::path(base);
        if (!path.is_absolute()) {
            std::error_code ec;
            path = std::filesystem::absolute(path, ec);
            if (ec) {
                throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
            }
        }
        path = path.lexically_normal();
        if (multiRun_) {
            directory = path;
            fileName = multiRunIdentifier_ + ".statistics";
        } else {
            if (!path.has_parent_path() || !path.has_filename()) {
                throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
            }
            directory = path.parent_path();
            fileName = path.filename().string();
        }
        std::error_code ec;
        std::filesystem::create_directories(directory, ec);
        if (ec || !std::filesystem::is_directory(directory)) {
            throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__,
                                              "Creating a parent directory for statistics as a file was failed.");
        }
        inDirectory = true;
    } else {
        fileName = multiRun_ ? "./" + multiRunIdentifier_ + "..statistics" : "./.kiv.statistics";
    }
    fileName += "." + name;
    if (!withoutInstanceSpecifier && !instanceSpecifier_.empty()) {
        fileName += "." + instanceSpecifier_;
    }
    if (perUser && ::_kiv::_rt::KivSystem::usePrivilegeSeparation() &&
        ::_kiv::_rt::KivSystem::isStatLogPerUserInPrivilegeSeparation()) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (uid != 0 || gid != 0) {
            fileName += "." + std::to_string(uid) + "_" + std::to_string(gid);
        }
    }
    return inDirectory ? (directory / fileName).string() : fileName;
}

}  // namespace _kiv::util
