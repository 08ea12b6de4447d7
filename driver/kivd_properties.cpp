#include "driver/kivd_properties.h"

#include "driver/_session/kivd_session_driver.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivn_properties.h"

namespace _kiv::driver {

namespace lr = ::luzo::_rt;

namespace {

constexpr uint16_t DEFAULT_RANDOM_LENGTH = 6;

void roundDown(uint64_t& size, uint64_t limit, const char* clazz, int line, const char* format) {
    if (size > limit) {
        _LUZOLogWarn(clazz, 0, line, format, static_cast<unsigned long long>(size),
                     static_cast<unsigned long long>(limit));
        size = limit;
    }
}

}  // namespace

KivdProperties::~KivdProperties() {
    outputLogHandler_ = nullptr;
    parameterOutputLogHandler_ = nullptr;
    outputOutputLogHandler_ = nullptr;
}

void KivdProperties::_setup(_session::KivdSessionDriver* sessionDriver,
                            const ::_kiv::node::KivnProperties& nodeProperties, KivdStringConverter*) {
    if (sessionDriver == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    initialHeaderBlockSize_ = nodeProperties.getInitialHeaderBlockSize();
    initialContentBlockSize_ = nodeProperties.getInitialContentBlockSize();
    maximumHeaderBlockSize_ = nodeProperties.getMaximumHeaderBlockSize();
    maximumContentBlockSize_ = nodeProperties.getMaximumContentBlockSize();
    maximumNumberOfFilesOnce_ = nodeProperties.getMaximumNumberOfFilesOnce();
    availableForInteraction_ = sessionDriver->isAvailableForInteraction();
    useFileLock_ = nodeProperties.isUseFileLock();
    fileLockRetries_ = static_cast<int32_t>(nodeProperties.getFileLockRetries());
    fileLockRetryInterval_ = static_cast<int32_t>(nodeProperties.getFileLockRetryInterval());
    rejectOverwriteRequest_ = nodeProperties.isAtomicLikeSavingRejectOverwriteRequest();
    _updateAtomicLikeSaving(nodeProperties.isUseAtomicLikeSaving(), nodeProperties.getAtomicLikeSavingPrefix(),
                            nodeProperties.getAtomicLikeSavingSuffix(),
                            nodeProperties.getAtomicLikeSavingRandomPrefixLength(),
                            nodeProperties.getAtomicLikeSavingRandomSuffixLength(),
                            nodeProperties.getAtomicLikeSavingTemporaryDirectory(),
                            nodeProperties.getAtomicLikeSavingPartialDirectory(),
                            nodeProperties.getAtomicLikeSavingThreshold(), nodeProperties.getAtomicLikeSavingKeepOnAbort(),
                            nodeProperties.getAtomicLikeSavingKeepOnPartialDirectory());
    usingSessionSecurity_ = sessionDriver->isUsingSessionSecurity();
    usingPrivilegeSeparation_ = sessionDriver->isUsingPrivilegeSeparation();
    outputLogHandler_ = static_cast<LUZOLogHandler*>(nodeProperties.getOutputLogHandler());
    _prepareCallbackResources(sessionDriver);
    _roundBlockSizes(sessionDriver->getBufferSize());
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "setup init_block=%llu/%llu, max_block=%llu/%llu, max_num_files=%u, avail_interaction=%d, "
                  "outlog_handler=%p",
                  static_cast<unsigned long long>(initialHeaderBlockSize_),
                  static_cast<unsigned long long>(initialContentBlockSize_),
                  static_cast<unsigned long long>(maximumHeaderBlockSize_),
                  static_cast<unsigned long long>(maximumContentBlockSize_), maximumNumberOfFilesOnce_,
                  availableForInteraction_ ? 1 : 0, static_cast<void*>(outputLogHandler_));
}

void KivdProperties::_updateAtomicLikeSaving(bool use, const std::string& prefix, const std::string& suffix,
                                             uint16_t randomPrefixLength, uint16_t randomSuffixLength,
                                             const std::string& temporaryDirectory,
                                             const std::string& partialDirectory, int64_t threshold,
                                             bool keepOnAbort, bool keepOnPartialDirectory) {
    useAtomicLikeSaving_ = use;
    atomicLikeSavingPrefix_ = prefix;
    atomicLikeSavingSuffix_ = suffix;
    randomPrefixLength_ = randomPrefixLength == 0 ? DEFAULT_RANDOM_LENGTH : randomPrefixLength;
    randomSuffixLength_ = randomSuffixLength == 0 ? DEFAULT_RANDOM_LENGTH : randomSuffixLength;
    temporaryDirectory_ = temporaryDirectory;
    partialDirectory_ = partialDirectory;
    atomicLikeSavingThreshold_ = threshold;
    keepOnAbort_ = keepOnAbort;
    keepOnPartialDirectory_ = keepOnPartialDirectory;
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "update_als %d, prefix=%s(%lu), suffix=%s(%lu), temp_dir=%s, part_dir=%s, threshold=%lld, "
                  "keep_on_abort=%d, keep_on_part_dir=%d, reject_ow_req=%d.",
                  useAtomicLikeSaving_ ? 1 : 0, atomicLikeSavingPrefix_.c_str(),
                  static_cast<unsigned long>(randomPrefixLength_), atomicLikeSavingSuffix_.c_str(),
                  static_cast<unsigned long>(randomSuffixLength_), temporaryDirectory_.c_str(),
                  partialDirectory_.c_str(), static_cast<long long>(atomicLikeSavingThreshold_), keepOnAbort_ ? 1 : 0,
                  keepOnPartialDirectory_ ? 1 : 0, rejectOverwriteRequest_ ? 1 : 0);
}

void KivdProperties::_prepareCallbackResources(_session::KivdSessionDriver* sessionDriver) {
    if (sessionDriver == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!sessionDriver->isUsingCallbackScript()) {
        return;
    }
    sessionDriver->prepareCallbackResources();
    parameterOutputLogHandler_ = sessionDriver->getCallbackScriptParameterOutputLogHandler();
    outputOutputLogHandler_ = sessionDriver->getCallbackScriptOutputOutputLogHandler();
}

void KivdProperties::_roundBlockSizes(uint64_t bufferSize) {
    roundDown(initialContentBlockSize_, bufferSize, CLAZZ, __LINE__,
              "Rounding the initial content block size (%llu bytes) to %llu bytes of the buffer size.");
    roundDown(maximumContentBlockSize_, bufferSize, CLAZZ, __LINE__,
              "Rounding the maximum content block size (%llu bytes) to %llu bytes of the buffer size.");
    roundDown(initialHeaderBlockSize_, bufferSize, CLAZZ, __LINE__,
              "Rounding the initial header block size (%llu bytes) to %llu bytes of the buffer size.");
    roundDown(maximumHeaderBlockSize_, bufferSize, CLAZZ, __LINE__,
              "Rounding the maximum header block size (%llu bytes) to %llu bytes of the buffer size.");
    roundDown(initialContentBlockSize_, maximumContentBlockSize_, CLAZZ, __LINE__,
              "Rounding the initial content block size (%llu bytes) to %llu bytes of the maximum content block "
              "size.");
    roundDown(initialHeaderBlockSize_, maximumHeaderBlockSize_, CLAZZ, __LINE__,
              "Rounding the initial header block size (%llu bytes) to %llu bytes of the maximum header block size.");
}

}  // namespace _kiv::driver
