#include "node/kivn_application_statistics.h"

#include <cerrno>
#include <cstdio>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

void KivnApplicationStatistics::update(const struct tm* start, const struct tm* end, int64_t elapsed,
                                       const std::string& operationName, uint16_t exitCode,
                                       const std::string& remoteHost, const std::string& user, uint64_t totalBytes,
                                       uint64_t payloadBytes, uint64_t files, uint64_t directories,
                                       const std::string& encoding, const std::string& security,
                                       const std::string& compression, const std::string& proto,
                                       const std::string& local, const std::string& foreign, int pid,
                                       bool noPrintVersion, uint8_t versionNumber, uint8_t versionRevision) {
    if (start == nullptr || end == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    start_ = *start;
    end_ = *end;
    elapsed_ = elapsed;
    operationName_ = operationName;
    exitCode_ = exitCode;
    remoteHost_ = remoteHost;
    user_ = user;
    totalBytes_ = totalBytes;
    payloadBytes_ = payloadBytes;
    files_ = files;
    directories_ = directories;
    encoding_ = encoding;
    security_ = security;
    compression_ = compression;
    proto_ = proto;
    local_ = local;
    foreign_ = foreign;
    pid_ = pid;
    noPrintVersion_ = noPrintVersion;
    versionNumber_ = versionNumber;
    versionRevision_ = versionRevision;
    updated_ = true;
}

void KivnApplicationStatistics::queryStartDateAndTime(struct tm* out) const {
    if (out == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    *out = start_;
}

void KivnApplicationStatistics::queryEndDateAndTime(struct tm* out) const {
    if (out == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    *out = end_;
}

void KivnCallbackParameters::update(const std::string& scriptPath, bool homeIsolation, bool homeIsolationLogical,
                                    bool noSymbolicLink, uint16_t exitCode, const struct tm* start,
                                    const struct tm* end, const std::string& foreign, const std::string& userName,
                                    const std::string& operationName, const std::string& parametersSavedPath,
                                    const std::string& outputSavedPath) {
    if (start == nullptr || end == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    scriptPath_ = scriptPath;
    homeIsolation_ = homeIsolation;
    homeIsolationLogical_ = homeIsolationLogical;
    noSymbolicLink_ = noSymbolicLink;
    exitCode_ = exitCode;
    start_ = *start;
    end_ = *end;
    foreign_ = foreign;
    userName_ = userName;
    operationName_ = operationName;
    parametersSavedPath_ = parametersSavedPath;
    outputSavedPath_ = outputSavedPath;
}

void KivnCallbackParameters::queryExitCode(std::string& out) const {
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof(buffer), "%u", static_cast<unsigned>(exitCode_));
    if (n < 0 || static_cast<size_t>(n) >= sizeof(buffer)) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno));
    }
    out = buffer;
}

std::string KivnCallbackParameters::formatDateAndTime(const struct tm& t) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof(buffer), "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900,
                                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(buffer)) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno));
    }
    return buffer;
}

void KivnCallbackParameters::queryStartDateAndTime(std::string& out) const { out = formatDateAndTime(start_); }

void KivnCallbackParameters::queryEndDateAndTime(std::string& out) const { out = formatDateAndTime(end_); }

}  // namespace _kiv::node
