#include "transfer/kivdt_properties.h"

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_message_digest_extension_body.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_properties.h"
#include "transfer/session/kivdt_session_driver.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;

namespace {

std::string textOf(int32_t value, std::initializer_list<const char*> names) {
    if (value < 0 || static_cast<size_t>(value) >= names.size()) {
        return std::string();
    }
    return *(names.begin() + value);
}

}  // namespace

KivdtProperties::KivdtProperties() = default;

KivdtProperties::~KivdtProperties() {
    usermaps_.reset();
    groupmaps_.reset();
}

std::string KivdtProperties::_toText(COPY_MODE_TYPE mode) {
    return textOf(static_cast<int32_t>(mode), {"ALLCOPY", "UPDATE", "DIFF", "DIFF_STRICT", "SYNC"});
}

std::string KivdtProperties::_toText(OVERWRITE_MODE_TYPE mode) {
    return textOf(static_cast<int32_t>(mode), {"CONFIRM", "FORCE", "RENAME", "MOVE", "SYNC"});
}

std::string KivdtProperties::_toText(FAIL_ACTION_TYPE mode) {
    return textOf(static_cast<int32_t>(mode), {"HALT", "SKIP", "HALT_EX"});
}

std::string KivdtProperties::getCopyModeAsString() const { return _toText(copyMode_); }
std::string KivdtProperties::getOverwriteModeAsString() const { return _toText(overwriteMode_); }
std::string KivdtProperties::getFailActionModeAsString() const { return _toText(failActionMode_); }

const ::_kiv::util::KivuUnixOwnerMapList& KivdtProperties::getUsermaps() const {
    if (!usermaps_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The owner maps are not set up yet.");
    }
    return *usermaps_;
}

const ::_kiv::util::KivuUnixGroupMapList& KivdtProperties::getGroupmaps() const {
    if (!groupmaps_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The group maps are not set up yet.");
    }
    return *groupmaps_;
}

#define KIVDT_FROM_(T, name, source) name##_ = static_cast<T>(from.source());
#define KIVDT_TEXT_FROM_(name, source) name##_ = from.source();

void KivdtProperties::_setup(session::KivdtSessionDriver* sessionDriver,
                             const ::_kiv::node::KivnProperties& nodeProperties,
                             ::_kiv::driver::KivdStringConverter* converter) {
    if (sessionDriver == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdProperties::_setup(sessionDriver, nodeProperties, converter);
    session::KivdtSessionDriver& driver = *sessionDriver;

    loopback_ = driver.isLoopback();
    numberOfSources_ = driver.getNumberOfSources();
    copyMode_ = driver.getCopyModeEnum();
    overwriteMode_ = driver.getOverwriteModeEnum();
    failActionMode_ = driver.getFaultActionModeEnum();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup modes : %d, %d, %d", static_cast<int>(copyMode_),
                  static_cast<int>(overwriteMode_), static_cast<int>(failActionMode_));

    {
        session::KivdtSessionDriver& from = driver;
        isPreservePermission_ = from.isPreservePermission();
        KIVDT_PROPERTIES_WALK_(KIVDT_FROM_, KIVDT_TEXT_FROM_)
        KIVDT_PROPERTIES_RESUME_(KIVDT_FROM_, KIVDT_TEXT_FROM_)
        KIVDT_PROPERTIES_DRY_RUN_(KIVDT_FROM_, KIVDT_TEXT_FROM_)
        KIVDT_PROPERTIES_KEEP_(KIVDT_FROM_, KIVDT_TEXT_FROM_)
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup no_app_io[%d, %lu files, size %lld, keep_read=%d, keep_write=%d, keep_memalign]",
                  isNoApplicationIO_ ? 1 : 0, static_cast<unsigned long>(getNoApplicationIONumberOfFiles_),
                  static_cast<long long>(getNoApplicationIOFileSize_), getNoApplicationIOKeepRead_ ? 1 : 0,
                  getNoApplicationIOKeepWrite_ ? 1 : 0);

    {
        const ::_kiv::node::KivnProperties& from = nodeProperties;
        KIVDT_PROPERTIES_MEMCPY_(KIVDT_FROM_, KIVDT_TEXT_FROM_)
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup w/r rate : %lld, %lld", static_cast<long long>(getRateLimitationWrite_),
                  static_cast<long long>(getRateLimitationRead_));
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup preserve_win32_ro %d", isPreserveWin32ReadOnly_ ? 1 : 0);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup copy_sl=%d follow_sl=%d deref_src=%d", isCopySymbolicLink_ ? 1 : 0,
                  isFollowSymbolicLink_ ? 1 : 0, isDereferenceSource_ ? 1 : 0);

    const uint8_t digest = driver.getMessageDigestAlgorithm();
    digestMethod_ = ::_kiv::proto::msg::_struct::body::KivpStructMessageDigestExtensionBody::isHashAlgorithm(digest)
                        ? ::_kiv::driver::_session::KivdSessionNegotiationIntercepter::
                              toMessageDigestAlgorithmOnPresentation(digest)
                        : std::string();

    {
        session::KivdtSessionDriver& from = driver;
        KIVDT_PROPERTIES_BEHAVIOUR_(KIVDT_FROM_, KIVDT_TEXT_FROM_)
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "setup proper_cp_and_sync=%d, no_cdir_by_sdir_name=%d, skip_kiv_file=%d, "
                  "integrity_check_on_resume=%d, fix_current_amount_on_resume=%d",
                  isUseProperCopyAndSync_ ? 1 : 0, isNoDirectoryCreationBySourceDirectoryName_ ? 1 : 0,
                  getSkipKivFile_ ? 1 : 0, getIntegrityCheckOnResume_ ? 1 : 0, getFixCurrentAmountOnResume_ ? 1 : 0);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup notify_ack_seq=%d, notify_fstat_on_fin=%d", isNotifyAckSeq_ ? 1 : 0,
                  getNotifyFstatOnFin_ ? 1 : 0);

    getPatternDirs_ = driver.getPatternDirs();
    {
        session::KivdtSessionDriver& from = driver;
        KIVDT_PROPERTIES_PRESERVE_(KIVDT_FROM_, KIVDT_TEXT_FROM_)
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup preserve_timestamp %d, %d", isPreservePermissionTimestamps_ ? 1 : 0,
                  isPreservePermissionTimestampsNoDirectory_ ? 1 : 0);

    {
        session::KivdtSessionDriver& from = driver;
        KIVDT_PROPERTIES_MODES_(KIVDT_FROM_, KIVDT_TEXT_FROM_)
        modeModifiers_ = from.getModeModifiers();
        KIVDT_PROPERTIES_OWNERS_(KIVDT_FROM_, KIVDT_TEXT_FROM_)
    }
    usermaps_.reset(driver.getUsermaps().createClone());
    groupmaps_.reset(driver.getGroupmaps().createClone());
    getCopyAs_ = driver.getCopyAs();
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "setup mode_owner_group props [mode[%d, %d, %d, %d, %o, %o, %o, %o], owner[%d, %d, %u, %s], "
                  "group[%d, %d, %u, %s]]",
                  isUsingModePlus_ ? 1 : 0, isUsingModeMinus_ ? 1 : 0, isUsingModeDirectoryPlus_ ? 1 : 0,
                  isUsingModeDirectoryMinus_ ? 1 : 0, getModePlus_, getModeMinus_, getModeDirectoryPlus_,
                  getModeDirectoryMinus_, isUsingOwnerNumber_ ? 1 : 0, isUsingOwnerName_ ? 1 : 0, getOwnerNumber_,
                  getOwnerName_.c_str(), isUsingGroupNumber_ ? 1 : 0, isUsingGroupName_ ? 1 : 0, getGroupNumber_,
                  getGroupName_.c_str());

    isUseFileFilterHandler_ = driver.isUseFileFilterHandler();
    // The values the serving side checked and kept replace those of the node properties.
    if (driver.useExchangedAtomicLikeSaving()) {
        _updateAtomicLikeSaving(true, driver.getExchangedAtomicLikeSavingPrefix(),
                                driver.getExchangedAtomicLikeSavingSuffix(),
                                driver.getExchangedAtomicLikeSavingRandomPrefixLength(),
                                driver.getExchangedAtomicLikeSavingRandomSuffixLength(),
                                driver.getExchangedAtomicLikeSavingTemporaryDirectory(),
                                driver.getExchangedAtomicLikeSavingPartialDirectory(),
                                driver.getExchangedAtomicLikeSavingThreshold(),
                                driver.getExchangedAtomicLikeSavingKeepOnAbort(),
                                driver.getExchangedAtomicLikeSavingKeepOnPartialDirectory());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup exchange_als set.");
    }

    {
        session::KivdtSessionDriver& from = driver;
        KIVDT_PROPERTIES_SYNC_EX_HEAD_(KIVDT_FROM_, KIVDT_TEXT_FROM_)
        fileFilters_ = from.getSyncExFileFilterList();
        KIVDT_PROPERTIES_SYNC_EX_TAIL_(KIVDT_FROM_, KIVDT_TEXT_FROM_)
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup sync_ex_dest_ensure_only %d", isSyncExDestinationEnsureOnly_ ? 1 : 0);

    getNoContentTransmission_ = driver.getNoContentTransmission();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup no_content_tx %d", getNoContentTransmission_ ? 1 : 0);
    getAheadListing_ = driver.getAheadListing();
    aheadListingExtensionType_ = driver.getAheadListingExtensionType();
    getAheadListingExtensionSize_ = driver.getAheadListingExtensionSize();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup ahead_listing %d, ext[type %d, size %llu]", getAheadListing_ ? 1 : 0,
                  static_cast<int>(aheadListingExtensionType_),
                  static_cast<unsigned long long>(getAheadListingExtensionSize_));

    {
        session::KivdtSessionDriver& from = driver;
        KIVDT_PROPERTIES_FILE_IO_(KIVDT_FROM_, KIVDT_TEXT_FROM_)
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "setup fio_ext[direct %d, laio %d[max_events %ld, max_getevents %ld, getevents_timeo %lld], local %d, "
                  "remote %d, dynamic %d, local_align %lu, remote_align %lu, align_io_threshold %lld, pre_alloc "
                  "%d[unit %lld], aligned_malloc %d, reuse_aligned %d]",
                  getFileIOExtensionDirect_ ? 1 : 0, getFileIOExtensionAsyncLinux_ ? 1 : 0,
                  static_cast<long>(getFileIOExtensionAsyncMaxEvents_),
                  static_cast<long>(getFileIOExtensionAsyncMaxGetEvents_),
                  static_cast<long long>(getFileIOExtensionAsyncGetEventsTimeout_),
                  getFileIOExtensionWorksOnLocal_ ? 1 : 0, getFileIOExtensionWorksOnRemote_ ? 1 : 0,
                  getFileIOExtensionWorksInDynamic_ ? 1 : 0,
                  static_cast<unsigned long>(getFileIOExtensionLocalAlignment_),
                  static_cast<unsigned long>(getFileIOExtensionRemoteAlignment_),
                  static_cast<long long>(getFileIOExtensionAlignmentIOThreshold_),
                  static_cast<int>(getFileIOExtensionPreAllocation_),
                  static_cast<long long>(getFileIOExtensionPreAllocationLength_),
                  static_cast<int>(getFileIOExtensionAlignedMalloc_), getFileIOExtensionReuseMemoryAligned_ ? 1 : 0);

    getProgressSpeedAllowShortTime_ = driver.getProgressSpeedAllowShortTime();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup progress_options[speed_allo_short_time %lu]",
                  static_cast<unsigned long>(getProgressSpeedAllowShortTime_));
    isPrivileged_ = driver.isPrivileged();

    // The transfer does not encrypt contents itself under a block cipher.
    if (driver.isContentSecurity() && driver.getBlockCipherTransformation() != 0) {
        throw ::_kiv::driver::KivdException(CLAZZ, __LINE__, 0);
    }
}

#undef KIVDT_FROM_
#undef KIVDT_TEXT_FROM_

}  // namespace _kiv::driver::transfer
