#include "library/prop/kiv_transfer_properties.h"

#include <iterator>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "library/kiv_library_variant.h"
#include "runtime/util/kivu_unix_mode_modifier.h"
#include "runtime/util/kivu_unix_owner_group_map.h"
#include "transfer/kivd_transfer_file_filter.h"

namespace kiv::_prop {

namespace lr = luzo::_rt;
using _kiv::driver::transfer::filter::KivdTransferFileFilter;

namespace {

// The system's own record files, excluded by the first and by the second own-files rule.
const char* const KIV_FILES_DOTTED[] = {".kiv.out", ".kiv.in", ".kiv.diag", ".kiv.statistics.*"};
const char* const KIV_FILES_UNDERSCORED[] = {"_kiv.out", "_kiv.in", "_kiv.diag", "_kiv.statistics.*"};

const char* const KEEP_READ_AND_WRITE = "Both keeping to read and to write cannot be configured.";
const char* const REDUNDANT_KIV_FILES_RULE =
    "Redundant excluding rules to ignore files such as .kiv.out will be ignored.";

}  // namespace

KivTransferProperties::KivTransferProperties() = default;

KivTransferProperties::KivTransferProperties(const KivTransferProperties& other) : KivOperationProperties(other) {
    _copyInDeep(other);
}

KivTransferProperties& KivTransferProperties::operator=(const KivTransferProperties& other) {
    if (this != &other) {
        KivOperationProperties::operator=(other);
        _copyInDeep(other);
    }
    return *this;
}

KivTransferProperties::~KivTransferProperties() = default;

KivTransferProperties* KivTransferProperties::createClone() const {
    try {
        return new KivTransferProperties(*this);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivTransferProperties::_copyInDeep(const KivTransferProperties& other) {
    KIV_PROP_COPY_MEMBERS(KIV_TRANSFER_PROPERTIES_TABLE)
    syncExFilters_ = other.syncExFilters_;
    kivFilesRuleCount_ = other.kivFilesRuleCount_;
}

bool KivTransferProperties::_supportedCopyMode(int32_t mode) { return mode >= 1 && mode <= 5; }
bool KivTransferProperties::_supportedOverwriteMode(int32_t mode) { return mode >= 11 && mode <= 15; }
bool KivTransferProperties::_supportedFailAction(int32_t action) { return action == 21 || action == 22; }
bool KivTransferProperties::_supportedAheadListingExtensionType(int32_t kind) { return kind >= 0 && kind <= 3; }
bool KivTransferProperties::_supportedFileIOExtensionPreAllocation(int32_t kind) { return kind >= 0 && kind <= 2; }
bool KivTransferProperties::_supportedFileIOExtensionAlignedMalloc(int32_t kind) { return kind >= 0 && kind <= 3; }

bool KivTransferProperties::isLocal(const std::string& host) { return host.empty(); }

void KivTransferProperties::setDestinationHost(const std::string& host, uint16_t port) {
    destinationHost_ = host;
    destinationPort_ = port;
}

void KivTransferProperties::setSourceHost(const std::string& host, uint16_t port) {
    sourceHost_ = host;
    sourcePort_ = port;
}

void KivTransferProperties::setCopyMode(int32_t value) {
    if (!_supportedCopyMode(value)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    copyMode_ = value;
}

void KivTransferProperties::setOverwriteMode(int32_t value) {
    if (!_supportedOverwriteMode(value)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    overwriteMode_ = value;
}

void KivTransferProperties::setFailAction(int32_t value) {
    if (!_supportedFailAction(value)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    failAction_ = value;
}

void KivTransferProperties::setResuming(bool resuming, const std::string& resumingInfoPath,
                                        bool integrityCheckOnResume) {
    // The compatible log cannot report the digest check of resumed files.
    if (integrityCheckOnResume && syncExRsyncCompatible_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    resumingInfoPath_ = resumingInfoPath;
    resuming_ = resuming;
    integrityCheckOnResume_ = integrityCheckOnResume;
}

void KivTransferProperties::setModeModifiers(const std::string& value) {
    _kiv::util::KivuUnixModeModifierList::validate(value, true);
    modeModifiers_ = value;
}

void KivTransferProperties::setUsermap(const std::string& value) {
    _kiv::util::KivuUnixOwnerMapList::validate(value);
    usermap_ = value;
}

void KivTransferProperties::setGroupmap(const std::string& value) {
    _kiv::util::KivuUnixGroupMapList::validate(value);
    groupmap_ = value;
}

void KivTransferProperties::setSyncExRsyncCompatible(bool value) {
    if (value && integrityCheckOnResume_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    syncExRsyncCompatible_ = value;
    if (value) {
        syncEx_ = true;
    }
}

void KivTransferProperties::addSyncExFilter(const std::string& rule) { _addSyncExFilter(rule); }

void KivTransferProperties::_addSyncExFilter(const std::string& rule) {
    // A single-operation program has no filter rules to keep.
    if (::kiv::KivLibraryVariant::isSingleOperation()) {
        return;
    }
    const KivdTransferFileFilter parsed = KivdTransferFileFilter::validate(rule, false, false);
    if (!parsed.hasRule(KivdTransferFileFilter::RULE_EXCLUDE_) ||
        !parsed.hasModifiers(KivdTransferFileFilter::MODIFIER_KIV_FILES_)) {
        syncExFilters_.push_back(rule);
        return;
    }
    // The own-files rule itself is never kept: it stands for the rules of the record files.
    if (kivFilesRuleCount_ >= 2) {
        if (kivFilesRuleCount_ == 2) {
            kivFilesRuleCount_ = 3;
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", REDUNDANT_KIV_FILES_RULE);
        }
        return;
    }
    const char* const* names = kivFilesRuleCount_ == 0 ? KIV_FILES_DOTTED : KIV_FILES_UNDERSCORED;
    std::vector<std::string> rules;
    for (size_t i = 0; i < std::size(KIV_FILES_DOTTED); ++i) {
        rules.push_back(KivdTransferFileFilter::normalize(names[i], true, false));
    }
    syncExFilters_.insert(syncExFilters_.end(), rules.begin(), rules.end());
    ++kivFilesRuleCount_;
}

uint64_t KivTransferProperties::getNumberOfSyncExFilters() const { return syncExFilters_.size(); }

void KivTransferProperties::resetSyncExFiltersIterator() const { syncExFilterCursor_ = 0; }

bool KivTransferProperties::hasNextSyncExFilter() const { return syncExFilterCursor_ < syncExFilters_.size(); }

std::string KivTransferProperties::getNextSyncExFilter() const {
    if (!hasNextSyncExFilter()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return syncExFilters_[syncExFilterCursor_++];
}

void KivTransferProperties::setAheadListingExtension(int32_t kind, uint64_t amount) {
    const bool bounded = !::kiv::KivLibraryVariant::isSingleOperation();
    if (!_supportedAheadListingExtensionType(kind) || (bounded && kind == 1 && amount > AHEAD_LISTING_COUNT_MAX_)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    aheadListingExtensionType_ = kind;
    aheadListingExtensionSize_ = amount;
}

void KivTransferProperties::setFileIOExtensionAsyncGetEventsTimeout(int32_t timeout) {
    fileIOExtensionAsyncGetEventsTimeout_ = timeout;
}

void KivTransferProperties::setFileIOExtensionPreAllocation(int32_t value) {
    if (!_supportedFileIOExtensionPreAllocation(value)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    fileIOExtensionPreAllocation_ = value;
}

void KivTransferProperties::setFileIOExtensionAlignedMalloc(int32_t value) {
    if (!_supportedFileIOExtensionAlignedMalloc(value)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    fileIOExtensionAlignedMalloc_ = value;
}

void KivTransferProperties::setNoApplicationIOKeepRead(bool value) {
    if (value && noApplicationIOKeepWrite_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, KEEP_READ_AND_WRITE);
    }
    noApplicationIOKeepRead_ = value;
}

void KivTransferProperties::setNoApplicationIOKeepWrite(bool value) {
    if (value && noApplicationIOKeepRead_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, KEEP_READ_AND_WRITE);
    }
    noApplicationIOKeepWrite_ = value;
}

}  // namespace kiv::_prop
