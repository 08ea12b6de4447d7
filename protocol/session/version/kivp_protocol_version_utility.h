/*
 * Offers feature ids, per-version sets of those ids and static functions over both. A caller
 * either asks isSupported() about one id and one version byte, or collects ids in a set of its own
 * and lets getMinimumProtocolVersion() find a version that has them all. No object is needed,
 * since all state is static and shared by the whole process. The shared sets are empty until
 * queryAllFeatures() has run once.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

namespace _kiv::proto::version {

// The protocol features and the versions that support each. Every behaviour an older peer
// lacks is used only after isSupported() answers true for the peer's or the agreed version.
class KivpProtocolVersionUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::version::KivpProtocolVersionUtility";

    // _initFeatureSets() fills the sets by ranges of these numbers, so giving a feature another id
    // can silently move it to other versions there, while isSupported() would still answer by its
    // old row.
    static constexpr int32_t FEATURE_NO_MORE_MSG_ON_OPR_ABORT_ = 1;
    static constexpr int32_t FEATURE_LARGE_FINPUT_MKD_LISTRAW_ = 2;
    static constexpr int32_t FEATURE_EXCHANGE_OPR_OPTS_ = 3;
    static constexpr int32_t FEATURE_AVAILABLE_ON_USER_HOME_NOT_FOUND_ = 4;
    static constexpr int32_t FEATURE_FIRST_PHASE_ABORT_ON_REMOVE_ = 5;
    static constexpr int32_t FEATURE_PROTO_FILE_STAT_SUPPORT_ = 6;
    static constexpr int32_t FEATURE_NO_DATA_INTEGRITY_SUPPORT_ = 7;
    static constexpr int32_t FEATURE_PROTO_APP_ATTR_SUPPORT_ = 8;
    static constexpr int32_t FEATURE_PROTO_ENV_MOD_SUPPORT_ = 9;
    static constexpr int32_t FEATURE_PROTO_SYNC_EX_OPT_SUPPORT_ = 10;
    static constexpr int32_t FEATURE_PROPER_CP_SYNC_SUPPORT_ = 11;
    static constexpr int32_t FEATURE_NOTIFY_ACK_ON_TRANSFER_ = 12;
    // This id and FEATURE_OP_MOD_CTRL_ are the only ones that version 0.1 has.
    static constexpr int32_t FEATURE_THIRD_PHASE_ABORT_ON_TRANSFER_ = 13;
    static constexpr int32_t FEATURE_UPDATE_FILE_STATE_ON_TRANSFER_HALT_ = 14;
    static constexpr int32_t FEATURE_OP_MOD_CTRL_ = 15;
    // Ids 16 and 17 start at 2.0 and are in no 1.x version, so a required set that holds one of
    // them is never met by 1.5 or 1.6.
    static constexpr int32_t FEATURE_MULTI_CONN_ = 16;
    static constexpr int32_t FEATURE_NO_APP_IO_EXT_ = 17;
    // Ids 18 to 21 come with 1.5 and 2.1, ids 22 to 25 with 1.6 and 2.2; version 2.0 has none of
    // these eight.
    static constexpr int32_t FEATURE_LARGE_FINPUT_REMOVE_ = 18;
    static constexpr int32_t FEATURE_HELLO_PROTO_VER_EXT_FIELD_UTILIZE_ = 19;
    static constexpr int32_t FEATURE_NO_CONTENT_TX_ = 20;
    static constexpr int32_t FEATURE_AHEAD_LISTING_TRANSFER_ = 21;
    static constexpr int32_t FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_ = 22;
    static constexpr int32_t FEATURE_CP_DANGLING_SYMLINK_ERROR_ = 23;
    static constexpr int32_t FEATURE_CP_DEREF_SRC_ = 24;
    static constexpr int32_t FEATURE_TRANSFER_NO_DEAD_SYMLINK_ = 25;
    static constexpr int32_t FEATURE_SSH_KA_AUTH_ = 26;
    static constexpr int32_t FEATURE_ECURVE_PUB_KEY_AUTH_ = 27;
    // Present in 2.3 and from 3.1 on, but not in 3.0, unlike ids 26 and 27 just before it, which
    // start at 3.0.
    static constexpr int32_t FEATURE_APP_ISO_ON_SESS_NEGO_ = 28;
    static constexpr int32_t FEATURE_AUTH_RETRY_SUPPORT_ = 29;
    static constexpr int32_t FEATURE_UNAME_PROTECT_ = 30;
    // Starts at 4.0. The numbering jumps from 30 to 33, so code that walks the ids must not assume
    // they are contiguous.
    static constexpr int32_t FEATURE_LOCAL_HASHED_ACCESS_AUTH_ = 33;

    // Process-wide feature sets: every feature, and the features of each version.
    static std::set<int> FEATURES_ALL_;
    static std::set<int> FEATURES_0_0_;
    static std::set<int> FEATURES_0_1_;
    static std::set<int> FEATURES_1_0_;
    static std::set<int> FEATURES_1_1_;
    static std::set<int> FEATURES_1_2_;
    static std::set<int> FEATURES_1_3_;
    static std::set<int> FEATURES_1_4_;
    static std::set<int> FEATURES_1_5_;
    static std::set<int> FEATURES_1_6_;
    static std::set<int> FEATURES_2_0_;
    static std::set<int> FEATURES_2_1_;
    static std::set<int> FEATURES_2_2_;
    static std::set<int> FEATURES_2_3_;
    static std::set<int> FEATURES_3_0_;
    static std::set<int> FEATURES_3_1_;
    static std::set<int> FEATURES_4_0_;
    // Held only during the one-time build, not while the sets are read. Changing these public sets
    // while other threads read them would be a data race.
    static std::mutex FEATURES_MUTEX_;
    // Atomic so that readers after the one-time build see the filled sets without the lock.
    static std::atomic<bool> FEATURES_INITIALIZED_;

    virtual ~KivpProtocolVersionUtility() = default;

    // The version byte packs the number above the low three bits and the revision into them: 0x0C
    // is 1.4 and 0x19 is 3.1.
    static bool isSupported(int featureId, uint8_t version);

    static void queryAllFeatures(std::set<int>& out);
    // This and the following set helpers work on the caller's set without a lock, so a set shared
    // between threads needs one of its own.
    static bool addFeature(std::set<int>& features, int id);
    static void addFeatures(std::set<int>& features, const std::set<int>& more);
    static bool removeFeature(std::set<int>& features, int id);
    static bool includeFeature(const std::set<int>& features, int id);
    static bool _includeFeatures(const std::set<int>& features, const std::set<int>& wanted);
    // The least version whose feature set holds every required id, or fallback when none does.
    static uint8_t getMinimumProtocolVersion(std::set<int>& required, uint8_t fallback);
    static bool isIntroducedInNewerBranch(int id);

private:
    // Can be called any number of times; once a build has completed, further calls return without
    // touching the sets.
    static void _initFeatureSets();

    // One predicate per feature, in the order of the ids. They are reached through the switch in
    // isSupported(), so a new one has no effect until it has a case there.
    static bool _supportsNoMoreMessageSignalOnOperationAbort(uint8_t version);
    static bool _supportsLargeFileInputOnMakeDirectoryOrListRaw(uint8_t version);
    static bool _supportsExchangeOperationOptions(uint8_t version);
    static bool _supportsAvailableOnUserHomeNotFound(uint8_t version);
    static bool _supportsFirstPhaseAbortOnRemove(uint8_t version);
    static bool _supportsProtocolFileStatSupport(uint8_t version);
    static bool _supportsNoDataIntegritySupport(uint8_t version);
    static bool _supportsProtocolAppAttrSupport(uint8_t version);
    static bool _supportsProtocolEnvironmentModifierSupport(uint8_t version);
    static bool _supportsProtocolSyncExOptionsSupport(uint8_t version);
    static bool _supportsProperCpSyncSupport(uint8_t version);
    static bool _supportsNotifyAckOnTransfer(uint8_t version);
    static bool _supportsThirdPhaseAbortOnTransfer(uint8_t version);
    static bool _supportsUpdateFileStateOnTransferHalt(uint8_t version);
    static bool _supportsOperationModuleControl(uint8_t version);
    static bool _supportsMultipleConnections(uint8_t version);
    static bool _supportsNoApplicationIOExtension(uint8_t version);
    static bool _supportsLargeFileInputOnRemove(uint8_t version);
    static bool _supportsHelloVersionProtocolExtensionFieldUtilize(uint8_t version);
    static bool _supportsNoContentTransmission(uint8_t version);
    static bool _supportsAheadListingTransfer(uint8_t version);
    static bool _supportsSymlinkKeepTargetRelative(uint8_t version);
    static bool _supportsCpDanglingSymlinkError(uint8_t version);
    static bool _supportsCpDereferenceSource(uint8_t version);
    static bool _supportsTransferNoDeadSymlink(uint8_t version);
    static bool _supportsSshKeyAgentAuthentication(uint8_t version);
    static bool _supportsECurvePubKeyAuthentication(uint8_t version);
    static bool _supportsApplicationIsolationOnSessionNegotiation(uint8_t version);
    static bool _supportsAuthenticationRetrySupport(uint8_t version);
    static bool _supportsUsernameProtection(uint8_t version);
    static bool _supportsLocalHasshedAccessAuthentication(uint8_t version);
};

}  // namespace _kiv::proto::version
