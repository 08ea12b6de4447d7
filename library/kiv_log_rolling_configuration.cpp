#include "library/kiv_log_rolling_configuration.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace kiv {

KivLogRollingConfiguration* KivLogRollingConfiguration::createInstanceInFileSize(long long fileSize,
                                                                                 int numberOfBackups) {
    try {
        return new KivLogRollingConfiguration(fileSize, numberOfBackups);
    } catch (const std::bad_alloc& e) {
        throw luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivLogRollingConfiguration* KivLogRollingConfiguration::createInstanceInDatePattern(const std::string& pattern) {
    try {
        return new KivLogRollingConfiguration(pattern);
    } catch (const std::bad_alloc& e) {
        throw luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivLogRollingConfiguration::KivLogRollingConfiguration() = default;

KivLogRollingConfiguration::KivLogRollingConfiguration(long long fileSize, int numberOfBackups)
    : inFileSize_(true), fileSize_(fileSize), fileSizeNumberOfBackups_(numberOfBackups) {}

KivLogRollingConfiguration::KivLogRollingConfiguration(const std::string& datePattern)
    : inDatePattern_(true), datePattern_(datePattern) {}

KivLogRollingConfiguration::KivLogRollingConfiguration(const KivLogRollingConfiguration& other) {
    _copyInDeep(other);
}

KivLogRollingConfiguration& KivLogRollingConfiguration::operator=(const KivLogRollingConfiguration& other) {
    // Clearing first would lose a configuration assigned to itself.
    if (this != &other) {
        _destruct();
        _copyInDeep(other);
    }
    return *this;
}

KivLogRollingConfiguration::~KivLogRollingConfiguration() { _destruct(); }

void KivLogRollingConfiguration::_copyInDeep(const KivLogRollingConfiguration& other) {
    inFileSize_ = other.inFileSize_;
    inDatePattern_ = other.inDatePattern_;
    fileSize_ = other.fileSize_;
    fileSizeNumberOfBackups_ = other.fileSizeNumberOfBackups_;
    datePattern_ = other.datePattern_;
}

void KivLogRollingConfiguration::_destruct() {
    inFileSize_ = false;
    inDatePattern_ = false;
    fileSize_ = 0;
    fileSizeNumberOfBackups_ = 0;
}

}  // namespace kiv
