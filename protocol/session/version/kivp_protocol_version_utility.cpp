/*
 * Answers which protocol features a version byte supports, and which is the least version that
 * supports a wanted set of them. Two separate descriptions hold the same facts: isSupported() goes
 * through one predicate per feature to a row of first supporting revisions, while
 * getMinimumProtocolVersion() searches per-version sets of ids. The static sets are filled once,
 * under a mutex, by _initFeatureSets(), which queryAllFeatures() calls. The minimum search reads
 * the sets as they stand, so that call has to come first. A new feature has to be entered in both
 * descriptions.
 */
#include "protocol/session/version/kivp_protocol_version_utility.h"

#include "protocol/messages/kivp_protocol_version.h"

namespace _kiv::proto::version {

std::set<int> KivpProtocolVersionUtility::FEATURES_ALL_;
// No row below starts at 0.0, 1.0 or 1.1, so the sets of these three versions stay empty and
// _initFeatureSets() does not touch them.
std::set<int> KivpProtocolVersionUtility::FEATURES_0_0_;
std::set<int> KivpProtocolVersionUtility::FEATURES_0_1_;
std::set<int> KivpProtocolVersionUtility::FEATURES_1_0_;
std::set<int> KivpProtocolVersionUtility::FEATURES_1_1_;
std::set<int> KivpProtocolVersionUtility::FEATURES_1_2_;
std::set<int> KivpProtocolVersionUtility::FEATURES_1_3_;
std::set<int> KivpProtocolVersionUtility::FEATURES_1_4_;
std::set<int> KivpProtocolVersionUtility::FEATURES_1_5_;
std::set<int> KivpProtocolVersionUtility::FEATURES_1_6_;
std::set<int> KivpProtocolVersionUtility::FEATURES_2_0_;
std::set<int> KivpProtocolVersionUtility::FEATURES_2_1_;
std::set<int> KivpProtocolVersionUtility::FEATURES_2_2_;
std::set<int> KivpProtocolVersionUtility::FEATURES_2_3_;
std::set<int> KivpProtocolVersionUtility::FEATURES_3_0_;
std::set<int> KivpProtocolVersionUtility::FEATURES_3_1_;
std::set<int> KivpProtocolVersionUtility::FEATURES_4_0_;
std::mutex KivpProtocolVersionUtility::FEATURES_MUTEX_;
std::atomic<bool> KivpProtocolVersionUtility::FEATURES_INITIALIZED_{false};

namespace {

// Higher than a version byte can carry: the candidate bytes further down keep the revision in the
// low three bits, so it ends at 7 and never reaches NONE.
constexpr int NONE = 8;  // no revision of that number

// First supporting revision for version numbers 0 to 4; every number from 5 up supports all.
struct Row {
    // Indexed by version number; 0 means that every revision of that number has the feature. The
    // entries are independent, so a feature can be in 1.5 and still be absent from 2.0.
    int first[5];
};

// With FROM_1_5_AND_2_1, byte 0x0D (1.5) gives 5 >= 5 and is supported, while byte 0x10 (2.0)
// gives 0 >= 1 and is not, although it is the larger byte. Comparing whole version bytes could not
// express this.
bool _supportedBy(const Row& row, uint8_t version) {
    const uint8_t number = KivpProtocolVersion::getVersionNumber(version);
    // Has to come before the lookup, because a number above 4 would index past the end of the row.
    if (number >= 5) {
        return true;
    }
    return KivpProtocolVersion::getVersionRevised(version) >= row.first[number];
}

constexpr Row FROM_1_2 = {{NONE, 2, 0, 0, 0}};
constexpr Row FROM_1_3 = {{NONE, 3, 0, 0, 0}};
constexpr Row FROM_1_4 = {{NONE, 4, 0, 0, 0}};
// 0.1 has these features, 1.0 to 1.3 lack them, and 1.4 has them again.
constexpr Row FROM_0_1_AND_1_4 = {{1, 4, 0, 0, 0}};
constexpr Row FROM_2_0 = {{NONE, NONE, 0, 0, 0}};
constexpr Row FROM_1_5_AND_2_1 = {{NONE, 5, 1, 0, 0}};
constexpr Row FROM_1_6_AND_2_2 = {{NONE, 6, 2, 0, 0}};
constexpr Row FROM_3_0 = {{NONE, NONE, NONE, 0, 0}};
constexpr Row FROM_2_3_AND_3_1 = {{NONE, NONE, 3, 1, 0}};
constexpr Row FROM_3_1 = {{NONE, NONE, NONE, 1, 0}};
constexpr Row FROM_4_0 = {{NONE, NONE, NONE, NONE, 0}};

// Both ends are included and ids already present stay. Every number in between is entered, so the
// range must not span a gap in the feature ids.
void _addRange(std::set<int>& features, int first, int last) {
    for (int id = first; id <= last; ++id) {
        features.insert(id);
    }
}

}  // namespace

// Each predicate binds one feature to its row. To change the versions of a single feature, pick
// another row here rather than edit one that other features share, and change the sets in
// _initFeatureSets() to match.
bool KivpProtocolVersionUtility::_supportsNoMoreMessageSignalOnOperationAbort(uint8_t v) { return _supportedBy(FROM_1_2, v); }
bool KivpProtocolVersionUtility::_supportsLargeFileInputOnMakeDirectoryOrListRaw(uint8_t v) { return _supportedBy(FROM_1_2, v); }
bool KivpProtocolVersionUtility::_supportsExchangeOperationOptions(uint8_t v) { return _supportedBy(FROM_1_2, v); }
bool KivpProtocolVersionUtility::_supportsAvailableOnUserHomeNotFound(uint8_t v) { return _supportedBy(FROM_1_2, v); }
bool KivpProtocolVersionUtility::_supportsFirstPhaseAbortOnRemove(uint8_t v) { return _supportedBy(FROM_1_3, v); }
bool KivpProtocolVersionUtility::_supportsProtocolFileStatSupport(uint8_t v) { return _supportedBy(FROM_1_4, v); }
bool KivpProtocolVersionUtility::_supportsNoDataIntegritySupport(uint8_t v) { return _supportedBy(FROM_1_4, v); }
bool KivpProtocolVersionUtility::_supportsProtocolAppAttrSupport(uint8_t v) { return _supportedBy(FROM_1_4, v); }
bool KivpProtocolVersionUtility::_supportsProtocolEnvironmentModifierSupport(uint8_t v) { return _supportedBy(FROM_1_4, v); }
bool KivpProtocolVersionUtility::_supportsProtocolSyncExOptionsSupport(uint8_t v) { return _supportedBy(FROM_1_4, v); }
bool KivpProtocolVersionUtility::_supportsProperCpSyncSupport(uint8_t v) { return _supportedBy(FROM_1_4, v); }
bool KivpProtocolVersionUtility::_supportsNotifyAckOnTransfer(uint8_t v) { return _supportedBy(FROM_1_4, v); }
bool KivpProtocolVersionUtility::_supportsThirdPhaseAbortOnTransfer(uint8_t v) { return _supportedBy(FROM_0_1_AND_1_4, v); }
bool KivpProtocolVersionUtility::_supportsUpdateFileStateOnTransferHalt(uint8_t v) { return _supportedBy(FROM_1_4, v); }
bool KivpProtocolVersionUtility::_supportsOperationModuleControl(uint8_t v) { return _supportedBy(FROM_0_1_AND_1_4, v); }
bool KivpProtocolVersionUtility::_supportsMultipleConnections(uint8_t v) { return _supportedBy(FROM_2_0, v); }
bool KivpProtocolVersionUtility::_supportsNoApplicationIOExtension(uint8_t v) { return _supportedBy(FROM_2_0, v); }
bool KivpProtocolVersionUtility::_supportsLargeFileInputOnRemove(uint8_t v) { return _supportedBy(FROM_1_5_AND_2_1, v); }
bool KivpProtocolVersionUtility::_supportsHelloVersionProtocolExtensionFieldUtilize(uint8_t v) { return _supportedBy(FROM_1_5_AND_2_1, v); }
bool KivpProtocolVersionUtility::_supportsNoContentTransmission(uint8_t v) { return _supportedBy(FROM_1_5_AND_2_1, v); }
bool KivpProtocolVersionUtility::_supportsAheadListingTransfer(uint8_t v) { return _supportedBy(FROM_1_5_AND_2_1, v); }
bool KivpProtocolVersionUtility::_supportsSymlinkKeepTargetRelative(uint8_t v) { return _supportedBy(FROM_1_6_AND_2_2, v); }
bool KivpProtocolVersionUtility::_supportsCpDanglingSymlinkError(uint8_t v) { return _supportedBy(FROM_1_6_AND_2_2, v); }
bool KivpProtocolVersionUtility::_supportsCpDereferenceSource(uint8_t v) { return _supportedBy(FROM_1_6_AND_2_2, v); }
bool KivpProtocolVersionUtility::_supportsTransferNoDeadSymlink(uint8_t v) { return _supportedBy(FROM_1_6_AND_2_2, v); }
bool KivpProtocolVersionUtility::_supportsSshKeyAgentAuthentication(uint8_t v) { return _supportedBy(FROM_3_0, v); }
bool KivpProtocolVersionUtility::_supportsECurvePubKeyAuthentication(uint8_t v) { return _supportedBy(FROM_3_0, v); }
bool KivpProtocolVersionUtility::_supportsApplicationIsolationOnSessionNegotiation(uint8_t v) { return _supportedBy(FROM_2_3_AND_3_1, v); }
bool KivpProtocolVersionUtility::_supportsAuthenticationRetrySupport(uint8_t v) { return _supportedBy(FROM_3_1, v); }
bool KivpProtocolVersionUtility::_supportsUsernameProtection(uint8_t v) { return _supportedBy(FROM_3_1, v); }
bool KivpProtocolVersionUtility::_supportsLocalHasshedAccessAuthentication(uint8_t v) { return _supportedBy(FROM_4_0, v); }

// Works from the constant rows alone and never reads the sets, so it needs neither the lock nor an
// earlier call.
bool KivpProtocolVersionUtility::isSupported(int featureId, uint8_t version) {
    switch (featureId) {
        case FEATURE_NO_MORE_MSG_ON_OPR_ABORT_: return _supportsNoMoreMessageSignalOnOperationAbort(version);
        case FEATURE_LARGE_FINPUT_MKD_LISTRAW_: return _supportsLargeFileInputOnMakeDirectoryOrListRaw(version);
        case FEATURE_EXCHANGE_OPR_OPTS_: return _supportsExchangeOperationOptions(version);
        case FEATURE_AVAILABLE_ON_USER_HOME_NOT_FOUND_: return _supportsAvailableOnUserHomeNotFound(version);
        case FEATURE_FIRST_PHASE_ABORT_ON_REMOVE_: return _supportsFirstPhaseAbortOnRemove(version);
        case FEATURE_PROTO_FILE_STAT_SUPPORT_: return _supportsProtocolFileStatSupport(version);
        case FEATURE_NO_DATA_INTEGRITY_SUPPORT_: return _supportsNoDataIntegritySupport(version);
        case FEATURE_PROTO_APP_ATTR_SUPPORT_: return _supportsProtocolAppAttrSupport(version);
        case FEATURE_PROTO_ENV_MOD_SUPPORT_: return _supportsProtocolEnvironmentModifierSupport(version);
        case FEATURE_PROTO_SYNC_EX_OPT_SUPPORT_: return _supportsProtocolSyncExOptionsSupport(version);
        case FEATURE_PROPER_CP_SYNC_SUPPORT_: return _supportsProperCpSyncSupport(version);
        case FEATURE_NOTIFY_ACK_ON_TRANSFER_: return _supportsNotifyAckOnTransfer(version);
        case FEATURE_THIRD_PHASE_ABORT_ON_TRANSFER_: return _supportsThirdPhaseAbortOnTransfer(version);
        case FEATURE_UPDATE_FILE_STATE_ON_TRANSFER_HALT_: return _supportsUpdateFileStateOnTransferHalt(version);
        case FEATURE_OP_MOD_CTRL_: return _supportsOperationModuleControl(version);
        case FEATURE_MULTI_CONN_: return _supportsMultipleConnections(version);
        case FEATURE_NO_APP_IO_EXT_: return _supportsNoApplicationIOExtension(version);
        case FEATURE_LARGE_FINPUT_REMOVE_: return _supportsLargeFileInputOnRemove(version);
        case FEATURE_HELLO_PROTO_VER_EXT_FIELD_UTILIZE_: return _supportsHelloVersionProtocolExtensionFieldUtilize(version);
        case FEATURE_NO_CONTENT_TX_: return _supportsNoContentTransmission(version);
        case FEATURE_AHEAD_LISTING_TRANSFER_: return _supportsAheadListingTransfer(version);
        case FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_: return _supportsSymlinkKeepTargetRelative(version);
        case FEATURE_CP_DANGLING_SYMLINK_ERROR_: return _supportsCpDanglingSymlinkError(version);
        case FEATURE_CP_DEREF_SRC_: return _supportsCpDereferenceSource(version);
        case FEATURE_TRANSFER_NO_DEAD_SYMLINK_: return _supportsTransferNoDeadSymlink(version);
        case FEATURE_SSH_KA_AUTH_: return _supportsSshKeyAgentAuthentication(version);
        case FEATURE_ECURVE_PUB_KEY_AUTH_: return _supportsECurvePubKeyAuthentication(version);
        case FEATURE_APP_ISO_ON_SESS_NEGO_: return _supportsApplicationIsolationOnSessionNegotiation(version);
        case FEATURE_AUTH_RETRY_SUPPORT_: return _supportsAuthenticationRetrySupport(version);
        case FEATURE_UNAME_PROTECT_: return _supportsUsernameProtection(version);
        case FEATURE_LOCAL_HASHED_ACCESS_AUTH_: return _supportsLocalHasshedAccessAuthentication(version);
        // An id without a case, such as 31 or 32, is unsupported for every version, even for
        // numbers from 5 up, where the rows would answer true.
        default: return false;
    }
}

// Most blocks copy the set of an earlier version and add ids, so the order matters: a set has to
// be complete before it is copied. If an insertion throws, the flag stays false and the next call
// builds again; ids inserted twice change nothing.
void KivpProtocolVersionUtility::_initFeatureSets() {
    std::lock_guard<std::mutex> lock(FEATURES_MUTEX_);
    if (FEATURES_INITIALIZED_.load(std::memory_order_acquire)) {
        return;
    }
    _addRange(FEATURES_ALL_, 1, 30);
    // Id 33 is added by itself because 31 and 32 name no feature; a range up to 33 would list ids
    // that isSupported() denies.
    FEATURES_ALL_.insert(FEATURE_LOCAL_HASHED_ACCESS_AUTH_);

    FEATURES_0_1_ = {FEATURE_THIRD_PHASE_ABORT_ON_TRANSFER_, FEATURE_OP_MOD_CTRL_};
    _addRange(FEATURES_1_2_, 1, 4);

    FEATURES_1_3_ = FEATURES_1_2_;
    FEATURES_1_3_.insert(FEATURE_FIRST_PHASE_ABORT_ON_REMOVE_);
    FEATURES_1_4_ = FEATURES_1_3_;
    // The range includes 13 and 15, the two features of 0.1 that 1.2 and 1.3 lack.
    _addRange(FEATURES_1_4_, 6, 15);
    FEATURES_1_5_ = FEATURES_1_4_;
    _addRange(FEATURES_1_5_, 18, 21);
    FEATURES_1_6_ = FEATURES_1_5_;
    _addRange(FEATURES_1_6_, 22, 25);
    // Continues from 1.4 and not from 1.6, because ids 18 to 25 are absent from 2.0 and enter this
    // line with 2.1 and 2.2.
    FEATURES_2_0_ = FEATURES_1_4_;
    _addRange(FEATURES_2_0_, 16, 17);
    FEATURES_2_1_ = FEATURES_2_0_;
    _addRange(FEATURES_2_1_, 18, 21);
    FEATURES_2_2_ = FEATURES_2_1_;
    _addRange(FEATURES_2_2_, 22, 25);
    FEATURES_2_3_ = FEATURES_2_2_;
    FEATURES_2_3_.insert(FEATURE_APP_ISO_ON_SESS_NEGO_);
    // Starts from 2.2, since 2.3 also holds id 28, which 3.0 lacks; the range 28 to 30 adds it for
    // 3.1.
    FEATURES_3_0_ = FEATURES_2_2_;
    _addRange(FEATURES_3_0_, 26, 27);
    FEATURES_3_1_ = FEATURES_3_0_;
    _addRange(FEATURES_3_1_, 28, 30);
    FEATURES_4_0_ = FEATURES_3_1_;
    FEATURES_4_0_.insert(FEATURE_LOCAL_HASHED_ACCESS_AUTH_);

    // Stays the last step, so that the flag is never true while a set is still being filled.
    FEATURES_INITIALIZED_.store(true, std::memory_order_release);
}

// Replaces whatever out held. The copy is made after the lock is released, which works because
// _initFeatureSets() does not write the sets again once they are built.
void KivpProtocolVersionUtility::queryAllFeatures(std::set<int>& out) {
    _initFeatureSets();
    if (&out != &FEATURES_ALL_) {
        out = FEATURES_ALL_;
    }
}

// Returns true only when id was not yet in the set; whether id names a known feature is not
// checked.
bool KivpProtocolVersionUtility::addFeature(std::set<int>& features, int id) {
    return features.insert(id).second;
}

void KivpProtocolVersionUtility::addFeatures(std::set<int>& features, const std::set<int>& more) {
    // std::set::insert() does not allow a range taken from the set itself, and such a call would
    // add nothing anyway.
    if (&features == &more) {
        return;
    }
    features.insert(more.begin(), more.end());
}

bool KivpProtocolVersionUtility::removeFeature(std::set<int>& features, int id) {
    return features.erase(id) > 0;
}

bool KivpProtocolVersionUtility::includeFeature(const std::set<int>& features, int id) {
    return features.count(id) > 0;
}

// A subset test that stops at the first missing id. An empty wanted is included in every set, even
// in an empty one.
bool KivpProtocolVersionUtility::_includeFeatures(const std::set<int>& features, const std::set<int>& wanted) {
    for (int id : wanted) {
        if (features.count(id) == 0) {
            return false;
        }
    }
    return true;
}

// With the sets built, {28} gives 0x13 (2.3), while {26, 28} gives 0x19 (3.1), since 2.3 lacks 26
// and 3.0 lacks 28. An empty required is met by the first candidate and gives 0x01. An id that is
// in no set, such as 31, leads to fallback.
uint8_t KivpProtocolVersionUtility::getMinimumProtocolVersion(std::set<int>& required, uint8_t fallback) {
    struct Candidate {
        uint8_t version;
        const std::set<int>* features;
    };
    // By byte value, which puts the maintenance revisions of 1.x before 2.0.
    const Candidate candidates[] = {
        {0x01, &FEATURES_0_1_}, {0x0A, &FEATURES_1_2_}, {0x0B, &FEATURES_1_3_}, {0x0C, &FEATURES_1_4_},
        {0x0D, &FEATURES_1_5_}, {0x0E, &FEATURES_1_6_}, {0x10, &FEATURES_2_0_}, {0x11, &FEATURES_2_1_},
        {0x12, &FEATURES_2_2_}, {0x13, &FEATURES_2_3_}, {0x18, &FEATURES_3_0_}, {0x19, &FEATURES_3_1_},
        {0x20, &FEATURES_4_0_},
    };
    // The first match wins, so the table order decides: {18} gives 0x0D (1.5), although 2.1 has
    // that feature too.
    for (const Candidate& candidate : candidates) {
        if (_includeFeatures(*candidate.features, required)) {
            return candidate.version;
        }
    }
    return fallback;
}

bool KivpProtocolVersionUtility::isIntroducedInNewerBranch(int /*id*/) {
    return false;
}

}  // namespace _kiv::proto::version
