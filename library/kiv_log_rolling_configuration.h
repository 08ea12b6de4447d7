#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// How a log file rolls: by size with a number of backups, by a date pattern, or not at all.
class KivLogRollingConfiguration {
public:
    static constexpr const char* CLAZZ = "kiv::KivLogRollingConfiguration";

    // Heap configurations the caller deletes.
    static KivLogRollingConfiguration* createInstanceInFileSize(long long fileSize, int numberOfBackups);
    static KivLogRollingConfiguration* createInstanceInDatePattern(const std::string& pattern);

    KivLogRollingConfiguration();
    KivLogRollingConfiguration(long long fileSize, int numberOfBackups);
    explicit KivLogRollingConfiguration(const std::string& datePattern);
    KivLogRollingConfiguration(const KivLogRollingConfiguration& other);
    KivLogRollingConfiguration& operator=(const KivLogRollingConfiguration& other);
    virtual ~KivLogRollingConfiguration();

    bool isInFileSize() const { return inFileSize_; }
    bool isInDatePattern() const { return inDatePattern_; }
    int64_t getFileSize() const { return fileSize_; }
    int32_t getFileSizeNumberOfBackups() const { return fileSizeNumberOfBackups_; }
    const std::string& getDatePattern() const { return datePattern_; }

private:
    void _copyInDeep(const KivLogRollingConfiguration& other);
    void _destruct();

    bool inFileSize_ = false;
    bool inDatePattern_ = false;
    int64_t fileSize_ = 0;
    int32_t fileSizeNumberOfBackups_ = 0;
    std::string datePattern_;
};

}  // namespace kiv
