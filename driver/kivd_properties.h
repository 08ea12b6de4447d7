#pragma once

#include <cstdint>
#include <string>

#include "foundation/log/luzo_output_log.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {

class KivdStringConverter;

namespace _session {
class KivdSessionDriver;
}  // namespace _session

// The driver settings taken from the node properties and the session when a driver loads, with
// the block sizes rounded to the session's buffer. Filled once on the loading thread before any
// module starts, only read afterwards. Each driver derives its own class and adds its settings.
class KivdProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdProperties";

    KivdProperties() = default;
    KivdProperties(const KivdProperties&) = default;
    KivdProperties& operator=(const KivdProperties&) = default;
    virtual ~KivdProperties();

    uint64_t getInitialHeaderBlockSize() const { return initialHeaderBlockSize_; }
    uint64_t getInitialContentBlockSize() const { return initialContentBlockSize_; }
    uint64_t getMaximumHeaderBlockSize() const { return maximumHeaderBlockSize_; }
    uint64_t getMaximumContentBlockSize() const { return maximumContentBlockSize_; }
    uint32_t getMaximumNumberOfFilesOnce() const { return maximumNumberOfFilesOnce_; }
    bool isAvailableForInteraction() const { return availableForInteraction_; }

    virtual bool useFileLock() const { return useFileLock_; }
    virtual int32_t getFileLocksRetries() const { return fileLockRetries_; }
    virtual int32_t getFileLocksRetryInterval() const { return fileLockRetryInterval_; }
    virtual bool useAtomicLikeSaving() const { return useAtomicLikeSaving_; }
    virtual const std::string& getAtomicLikeSavingPrefix() const { return atomicLikeSavingPrefix_; }
    virtual const std::string& getAtomicLikeSavingSuffix() const { return atomicLikeSavingSuffix_; }
    virtual uint16_t getAtomicLikeSavingRandomPrefixLength() const { return randomPrefixLength_; }
    virtual uint16_t getAtomicLikeSavingRandomSuffixLength() const { return randomSuffixLength_; }
    virtual const std::string& getAtomicLikeSavingTemporaryDirectory() const { return temporaryDirectory_; }
    virtual const std::string& getAtomicLikeSavingPartialDirectory() const { return partialDirectory_; }
    virtual int64_t getAtomicLikeSavingThreshold() const { return atomicLikeSavingThreshold_; }
    virtual bool getAtomicLikeSavingKeepOnAbort() const { return keepOnAbort_; }
    virtual bool getAtomicLikeSavingKeepOnPartialDirectory() const { return keepOnPartialDirectory_; }
    virtual bool isAtomicLikeSavingRejectOverwriteRequest() const { return rejectOverwriteRequest_; }
    virtual bool isUsingSessionSecurity() const { return usingSessionSecurity_; }
    virtual bool isUsingPrivilegeSeparation() const { return usingPrivilegeSeparation_; }
    // Not owned.
    virtual LUZOLogHandler* getOutputLogHandler() const { return outputLogHandler_; }
    virtual LUZOLogHandler* getCallbackScriptParameterOutputLogHandler() const { return parameterOutputLogHandler_; }
    virtual LUZOLogHandler* getCallbackScriptOutputOutputLogHandler() const { return outputOutputLogHandler_; }

protected:
    // LuzoNullPointerException, nothing stored, without a session driver. The converter is for
    // the derived classes.
    void _setup(_session::KivdSessionDriver* sessionDriver, const ::_kiv::node::KivnProperties& nodeProperties,
                KivdStringConverter* converter);
    // A random prefix or suffix length of 0 is stored as 6.
    void _updateAtomicLikeSaving(bool use, const std::string& prefix, const std::string& suffix,
                                 uint16_t randomPrefixLength, uint16_t randomSuffixLength,
                                 const std::string& temporaryDirectory, const std::string& partialDirectory,
                                 int64_t threshold, bool keepOnAbort, bool keepOnPartialDirectory);
    void _prepareCallbackResources(_session::KivdSessionDriver* sessionDriver);
    // Every block size at most the buffer size, each initial size at most its maximum; one WARN
    // line per size changed.
    void _roundBlockSizes(uint64_t bufferSize);

    void _setBlockSizes(uint64_t initialHeader, uint64_t initialContent, uint64_t maximumHeader,
                        uint64_t maximumContent) {
        initialHeaderBlockSize_ = initialHeader;
        initialContentBlockSize_ = initialContent;
        maximumHeaderBlockSize_ = maximumHeader;
        maximumContentBlockSize_ = maximumContent;
    }

private:
    uint64_t initialHeaderBlockSize_ = 0;
    uint64_t initialContentBlockSize_ = 0;
    uint64_t maximumHeaderBlockSize_ = 0;
    uint64_t maximumContentBlockSize_ = 0;
    uint32_t maximumNumberOfFilesOnce_ = 0;
    bool availableForInteraction_ = false;
    bool useFileLock_ = false;
    int32_t fileLockRetries_ = 0;
    int32_t fileLockRetryInterval_ = 0;
    bool useAtomicLikeSaving_ = false;
    std::string atomicLikeSavingPrefix_;
    std::string atomicLikeSavingSuffix_;
    uint16_t randomPrefixLength_ = 0;
    uint16_t randomSuffixLength_ = 0;
    std::string temporaryDirectory_;
    std::string partialDirectory_;
    int64_t atomicLikeSavingThreshold_ = 0;
    bool keepOnAbort_ = false;
    bool keepOnPartialDirectory_ = false;
    bool rejectOverwriteRequest_ = false;
    bool usingSessionSecurity_ = false;
    bool usingPrivilegeSeparation_ = false;
    LUZOLogHandler* outputLogHandler_ = nullptr;
    LUZOLogHandler* parameterOutputLogHandler_ = nullptr;
    LUZOLogHandler* outputOutputLogHandler_ = nullptr;
};

}  // namespace _kiv::driver
