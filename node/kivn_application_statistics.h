#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace _kiv::node {

// The caller's receiver of the application statistics record, in place of the row in the log
// file. The caller keeps ownership.
class KivnApplicationStatisticsListener {
public:
    virtual ~KivnApplicationStatisticsListener() = default;
    virtual void onRecord(const struct tm* start, const struct tm* end, int64_t elapsed,
                          const std::string& operationName, uint16_t exitCode, const std::string& remoteHost,
                          const std::string& user, uint64_t totalBytes, uint64_t payloadBytes, uint64_t files,
                          uint64_t directories, const std::string& encoding, const std::string& security,
                          const std::string& compression, const std::string& proto, const std::string& local,
                          const std::string& foreign, int pid, bool noPrintVersion, uint8_t versionNumber,
                          uint8_t versionRevision) = 0;
};

// What one operation's statistics row says.
class KivnApplicationStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnApplicationStatistics";

    KivnApplicationStatistics() = default;
    KivnApplicationStatistics(const KivnApplicationStatistics&) = default;
    KivnApplicationStatistics& operator=(const KivnApplicationStatistics&) = default;
    virtual ~KivnApplicationStatistics() = default;

    // LuzoNullPointerException for a null time.
    void update(const struct tm* start, const struct tm* end, int64_t elapsed, const std::string& operationName,
                uint16_t exitCode, const std::string& remoteHost, const std::string& user, uint64_t totalBytes,
                uint64_t payloadBytes, uint64_t files, uint64_t directories, const std::string& encoding,
                const std::string& security, const std::string& compression, const std::string& proto,
                const std::string& local, const std::string& foreign, int pid, bool noPrintVersion,
                uint8_t versionNumber, uint8_t versionRevision);
    bool isUpdated() const { return updated_; }
    void queryStartDateAndTime(struct tm* out) const;
    void queryEndDateAndTime(struct tm* out) const;

    int64_t diffUsec() const { return elapsed_; }
    const std::string& operationName() const { return operationName_; }
    uint16_t exitCode() const { return exitCode_; }
    const std::string& remoteHost() const { return remoteHost_; }
    const std::string& username() const { return user_; }
    uint64_t totalBytes() const { return totalBytes_; }
    uint64_t numberOfPayloadBytes() const { return payloadBytes_; }
    uint64_t numberOfFiles() const { return files_; }
    uint64_t numberOfDirs() const { return directories_; }
    const std::string& encoding() const { return encoding_; }
    const std::string& security() const { return security_; }
    const std::string& compression() const { return compression_; }
    const std::string& proto() const { return proto_; }
    const std::string& local() const { return local_; }
    const std::string& foreign() const { return foreign_; }
    int pid() const { return pid_; }
    bool noPrintVersion() const { return noPrintVersion_; }
    uint8_t versionNumber() const { return versionNumber_; }
    uint8_t versionRevised() const { return versionRevision_; }

private:
    struct tm start_ {};
    struct tm end_ {};
    int64_t elapsed_ = 0;
    std::string operationName_;
    uint16_t exitCode_ = 0;
    std::string remoteHost_;
    std::string user_;
    uint64_t totalBytes_ = 0;
    uint64_t payloadBytes_ = 0;
    uint64_t files_ = 0;
    uint64_t directories_ = 0;
    std::string encoding_;
    std::string security_;
    std::string compression_;
    std::string proto_;
    std::string local_;
    std::string foreign_;
    int pid_ = 0;
    bool noPrintVersion_ = false;
    uint8_t versionNumber_ = 0;
    uint8_t versionRevision_ = 0;
    bool updated_ = false;
};

// What the serving side's callback script receives.
class KivnCallbackParameters {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnCallbackParameters";

    KivnCallbackParameters() = default;
    KivnCallbackParameters(const KivnCallbackParameters&) = default;
    KivnCallbackParameters& operator=(const KivnCallbackParameters&) = default;
    virtual ~KivnCallbackParameters() = default;

    // LuzoNullPointerException for a null time.
    void update(const std::string& scriptPath, bool homeIsolation, bool homeIsolationLogical, bool noSymbolicLink,
                uint16_t exitCode, const struct tm* start, const struct tm* end, const std::string& foreign,
                const std::string& userName, const std::string& operationName,
                const std::string& parametersSavedPath, const std::string& outputSavedPath);

    const std::string& getScriptPath() const { return scriptPath_; }
    bool getHomeIsolation() const { return homeIsolation_; }
    bool getHomeIsolationLogical() const { return homeIsolationLogical_; }
    bool getNoSymbolicLink() const { return noSymbolicLink_; }
    const std::string& getForeign() const { return foreign_; }
    const std::string& getUsername() const { return userName_; }
    const std::string& getOperationName() const { return operationName_; }
    const std::string& getParametersSavedPath() const { return parametersSavedPath_; }
    const std::string& getOutputSavedPath() const { return outputSavedPath_; }
    // "%u"; LuzoStdException when formatting fails.
    void queryExitCode(std::string& out) const;
    // "%04d/%02d/%02d %02d:%02d:%02d"; LuzoStdException when formatting fails.
    void queryStartDateAndTime(std::string& out) const;
    void queryEndDateAndTime(std::string& out) const;

    static std::string formatDateAndTime(const struct tm& time);

private:
    std::string scriptPath_;
    bool homeIsolation_ = false;
    bool homeIsolationLogical_ = false;
    bool noSymbolicLink_ = false;
    uint16_t exitCode_ = 0;
    struct tm start_ {};
    struct tm end_ {};
    std::string foreign_;
    std::string userName_;
    std::string operationName_;
    std::string parametersSavedPath_;
    std::string outputSavedPath_;
};

}  // namespace _kiv::node
