#include "cli/kivsync/kiv_cli_synchronize_command_properties.h"

#include <algorithm>
#include <new>

#include "foundation/cutil/luzo_user.h"
#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_unix_owner_group_map.h"
#include "transfer/initiator/kivdti_sync_file.h"

namespace _kiv::_cli::kivsync {

using ::_kiv::_cli::_common::KivUnicastPathList;
using ::_kiv::_cli::_common::TargetFilePath;
using ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;
using ::_kiv::_cli::_common::prop::KivCLIIntegerProperty;
using ::_kiv::_cli::_common::prop::KivCLIStringProperty;
using ::_kiv::_cli::_common::prop::KivCLIUShortProperty;

namespace {

// In the order getopt_long searches it; the letters map back to the first entry carrying them.
const struct option LONG_OPTIONS[] = {
    {"info", required_argument, nullptr, 0},
    {"debug", required_argument, nullptr, 0},
    {"quiet", no_argument, nullptr, 'q'},
    {"checksum", no_argument, nullptr, 'c'},
    {"archive", no_argument, nullptr, 'a'},
    {"recursive", no_argument, nullptr, 'r'},
    {"no-recursive", no_argument, nullptr, 0},
    {"no-r", no_argument, nullptr, 0},
    {"relative", no_argument, nullptr, 'R'},
    {"no-relative", no_argument, nullptr, 0},
    {"no-R", no_argument, nullptr, 0},
    {"no-implied-dirs", no_argument, nullptr, 0},
    {"backup", no_argument, nullptr, 'b'},
    {"backup-dir", required_argument, nullptr, 0},
    {"suffix", required_argument, nullptr, 0},
    {"update", no_argument, nullptr, 'u'},
    {"inplace", no_argument, nullptr, 0},
    {"dirs", no_argument, nullptr, 'd'},
    {"no-dirs", no_argument, nullptr, 0},
    {"no-d", no_argument, nullptr, 0},
    {"links", no_argument, nullptr, 'l'},
    {"copy-links", no_argument, nullptr, 'L'},
    {"copy-unsafe-links", no_argument, nullptr, 0},
    {"safe-links", no_argument, nullptr, 0},
    {"copy-dirlinks", no_argument, nullptr, 'k'},
    {"keep-dirlinks", no_argument, nullptr, 'K'},
    {"perms", no_argument, nullptr, 'p'},
    {"executability", no_argument, nullptr, 'E'},
    {"chmod", required_argument, nullptr, 0},
    {"owner", no_argument, nullptr, 'o'},
    {"group", no_argument, nullptr, 'g'},
    {"devices", no_argument, nullptr, 0},
    {"specials", no_argument, nullptr, 0},
    {"times", no_argument, nullptr, 't'},
    {"omit-dir-times", no_argument, nullptr, 'O'},
    {"omit-link-times", no_argument, nullptr, 'J'},
    {"super", no_argument, nullptr, 0},
    {"no-super", no_argument, nullptr, 0},
    {"sparse", no_argument, nullptr, 'S'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"dry-run-spec", required_argument, nullptr, 0},
    {"dry-run-keep-read", no_argument, nullptr, 0},
    {"dry-run-keep-write", no_argument, nullptr, 0},
    {"dry-run-keep-memalign", no_argument, nullptr, 0},
    {"auto-rerun", no_argument, nullptr, 0},
    {"whole-file", no_argument, nullptr, 'W'},
    {"one-file-system", no_argument, nullptr, 'x'},
    {"existing", no_argument, nullptr, 0},
    {"ignore-existing", no_argument, nullptr, 0},
    {"del", no_argument, nullptr, 0},
    {"delete", no_argument, nullptr, 0},
    {"delete-before", no_argument, nullptr, 0},
    {"delete-during", no_argument, nullptr, 0},
    {"delete-delay", no_argument, nullptr, 0},
    {"delete-after", no_argument, nullptr, 0},
    {"delete-excluded", no_argument, nullptr, 0},
    {"ignore-missing-args", no_argument, nullptr, 0},
    {"ignore-errors", no_argument, nullptr, 0},
    {"force", no_argument, nullptr, 0},
    {"max-delete", required_argument, nullptr, 0},
    {"max-size", required_argument, nullptr, 0},
    {"min-size", required_argument, nullptr, 0},
    {"partial", no_argument, nullptr, 0},
    {"partial-dir", required_argument, nullptr, 0},
    {"prune-empty-dirs", no_argument, nullptr, 'm'},
    {"numeric-ids", no_argument, nullptr, 0},
    {"usermap", required_argument, nullptr, 0},
    {"groupmap", required_argument, nullptr, 0},
    {"chown", required_argument, nullptr, 0},
    {"ignore-times", no_argument, nullptr, 'I'},
    {"size-only", no_argument, nullptr, 0},
    {"modify-window", required_argument, nullptr, '@'},
    {"temp-dir", required_argument, nullptr, 'T'},
    {"compress", no_argument, nullptr, 'z'},
    {"compress-level", required_argument, nullptr, 0},
    {"kiv-exclude", no_argument, nullptr, 0},
    {"filter", required_argument, nullptr, 'f'},
    {"exclude", required_argument, nullptr, 0},
    {"exclude-from", required_argument, nullptr, 0},
    {"include", required_argument, nullptr, 0},
    {"include-from", required_argument, nullptr, 0},
    {"files-from", required_argument, nullptr, 0},
    {"from0", no_argument, nullptr, '0'},
    {"stats", no_argument, nullptr, 0},
    {"human-readable", no_argument, nullptr, 'h'},
    {"progress", no_argument, nullptr, 0},
    {"itemize-changes", no_argument, nullptr, 'i'},
    {"out-format", required_argument, nullptr, 0},
    {"log-file", required_argument, nullptr, 0},
    {"bwlimit", required_argument, nullptr, 0},
    {"stop-after", required_argument, nullptr, 0},
    {"time-limit", required_argument, nullptr, 0},
    {"stop-at", required_argument, nullptr, 0},
    {"version", no_argument, nullptr, 'V'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 0},
    {"qwtp", no_argument, nullptr, 0},
    {"wss", no_argument, nullptr, 0},
    {"mcd", required_argument, nullptr, 0},
    {"user", required_argument, nullptr, 0},
    {"password", required_argument, nullptr, 0},
    {"no-ahead-listing", no_argument, nullptr, 0},
    {"ahead-listing-depth", required_argument, nullptr, 0},
    {"progress-speed-allow-short-time", required_argument, nullptr, 0},
    {"no-agent", no_argument, nullptr, 0},
    {"ident-bound-agent", no_argument, nullptr, 0},
    {"ident-select", required_argument, nullptr, 0},
    {"access-hash", required_argument, nullptr, 0},
    {"config-test", no_argument, nullptr, 0},
    {"system-info", no_argument, nullptr, 0},
    {"run-host-benchmark", no_argument, nullptr, 0},
    {"run-host-benchmark-categories", required_argument, nullptr, 0},
    {"config-file", required_argument, nullptr, 0},
    {"config-option", required_argument, nullptr, 0},
    {"show-config-options", no_argument, nullptr, 0},
    {"kiv-stat-log-file", required_argument, nullptr, 0},
    {"kiv-out", required_argument, nullptr, 0},
    {"kiv-diag", required_argument, nullptr, 0},
    {"investigation", no_argument, nullptr, 0},
    {"multi-run", required_argument, nullptr, 0},
    {"qwtp-cong", required_argument, nullptr, 0},
    {"qwtp-mss", required_argument, nullptr, 0},
    {"qwtp-sndbuf", required_argument, nullptr, 0},
    {"qwtp-rcvbuf", required_argument, nullptr, 0},
    {"udp", required_argument, nullptr, 0},
    {"ws", no_argument, nullptr, 0},
    {"wss-no-check-certificate", no_argument, nullptr, 0},
    {"ws-proxy-direct", no_argument, nullptr, 0},
    {"ws-proxy", required_argument, nullptr, 0},
    {"tcp", no_argument, nullptr, 0},
    {"configtest", no_argument, nullptr, 0},
    {"configfile", required_argument, nullptr, 0},
    {"kiv-logfile", required_argument, nullptr, 0},
    {"kiv-statlogfile", required_argument, nullptr, 0},
    {"include-conf-from-cwd", no_argument, nullptr, 0},
    {"no-earlier-serv-compat", no_argument, nullptr, 0},
    {"kiv-log-file", required_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};

static_assert(sizeof(LONG_OPTIONS) / sizeof(LONG_OPTIONS[0]) ==
              static_cast<size_t>(KivCLISynchronizeCommandProperties::NUMBER_OF_LONG_OPTIONS) + 1);

}  // namespace

const struct option* KivCLISynchronizeCommandProperties::getLongOptions() { return LONG_OPTIONS; }

KivCLISynchronizeCommandProperties* KivCLISynchronizeCommandProperties::createInstance() {
    try {
        return new KivCLISynchronizeCommandProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLISynchronizeCommandProperties::KivCLISynchronizeCommandProperties() : KivCLIClientCommandProperties(FEATURES_) {
    try {
#define KIVSYNC_CREATE_BOOLEAN(Camel, CONSTANT, text, kind) \
    p##Camel##_.reset(KivCLIBooleanProperty::createInstance(CONSTANT, false, true));
        KIVSYNC_BOOLEAN_OPTIONS(KIVSYNC_CREATE_BOOLEAN)
#undef KIVSYNC_CREATE_BOOLEAN
        oneFileSystem_.reset(KivCLIUShortProperty::createInstance(ONE_FILE_SYSTEM_, static_cast<uint16_t>(0), true));
        modifyWindow_.reset(KivCLIIntegerProperty::createInstance(MOD_WINDOW_, 0, true));
        compressLevel_.reset(KivCLIIntegerProperty::createInstance(COMPRESS_LEVEL_, 5, true));
        kivExclude_.reset(KivCLIUShortProperty::createInstance(KIV_EXCLUDE_, static_cast<uint16_t>(0), true));
        pOutFormat_.reset(KivCLIStringProperty::createInstance(OUT_FORMAT_, outFormatDefault_, true));
        stopAfter_.reset(KivCLIIntegerProperty::createInstance(STOP_AFTER_, -1, true));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLISynchronizeCommandProperties::~KivCLISynchronizeCommandProperties() { _destruct(); }

void KivCLISynchronizeCommandProperties::_destruct() {
#define KIVSYNC_RESET(Camel, CONSTANT, text, kind) p##Camel##_.reset();
    KIVSYNC_BOOLEAN_OPTIONS(KIVSYNC_RESET)
    KIVSYNC_TEXT_OPTIONS(KIVSYNC_RESET)
#undef KIVSYNC_RESET
    dryRunSpec_.reset();
    oneFileSystem_.reset();
    maxDelete_.reset();
    maxSize_.reset();
    minSize_.reset();
    modifyWindow_.reset();
    compressLevel_.reset();
    kivExclude_.reset();
    filters_.reset();
    bwlimit_.reset();
    stopAfter_.reset();
    sources_.reset();
    destination_.reset();
    verbose_.reset();
    infoNameAdded_ = false;
}

std::list<std::string> KivCLISynchronizeCommandProperties::getOptionNames() {
    std::list<std::string> names = KivCLIClientCommandProperties::getOptionNames();
    for (const std::string* name :
         {&INFO_,          &QUIET_,          &CHECKSUM_,        &ARCHIVE_,          &RECURSIVE_,
          &RELATIVE_,      &NO_IMPLIED_DIRS_, &BACKUP_,         &BACKUP_DIR_,       &SUFFIX_,
          &UPDATE_,        &INPLACE_,        &DIRS_,            &LINKS_,            &COPY_LINKS_,
          &COPY_UNSAFE_LINKS_, &SAFE_LINKS_, &COPY_DIRLINKS_,   &KEEP_DIRLINKS_,    &PERMS_,
          &EXECUTABILITY_, &CHMOD_,          &OWNER_,           &GROUP_,            &DEVICES_,
          &SPECIALS_,      &TIMES_,          &OMIT_DIR_TIMES_,  &OMIT_LINK_TIMES_,  &SUPER_,
          &NO_SUPER_,      &FAKE_SUPER_,     &DRY_RUN_,         &DRY_RUN_SPEC_,     &DRY_RUN_KEEP_READ_,
          &DRY_RUN_KEEP_WRITE_, &DRY_RUN_KEEP_MEMALIGN_, &AUTO_RERUN_, &WHOLE_FILE_, &ONE_FILE_SYSTEM_,
          &EXISTING_,      &IGNORE_EXISTING_, &DEL_,            &DELETE_,           &DELETE_BEFORE_,
          &DELETE_DURING_, &DELETE_DELAY_,   &DELETE_AFTER_,    &DELETE_EXCLUDED_,  &FORCE_,
          &MAX_DELETE_,    &MAX_SIZE_,       &MIN_SIZE_,        &PARTIAL_,          &PARTIAL_DIR_,
          &DELAY_UPDATES_, &PRUNE_EMPTY_DIRS_, &NUMERIC_IDS_,   &USERMAP_,          &GROUPMAP_,
          &CHOWN_,         &IGNORE_TIMES_,   &SIZE_ONLY_,       &MOD_WINDOW_,       &TEMP_DIR_,
          &COMPRESS_,      &COMPRESS_LEVEL_, &KIV_EXCLUDE_,     &FILTER_,           &EXCLUDE_,
          &EXCLUDE_FROM_,  &INCLUDE_,        &INCLUDE_FROM_,    &FILES_FROM_,       &HUMAN_READABLE_,
          &PROGRESS_,      &ITEMIZE_CHANGES_, &OUT_FORMAT_,     &LOG_FILE_,         &BWLIMIT_,
          &STOP_AT_,       &STOP_AFTER_,     &VERBOSE_,         &_D_,               &_F_,
          &_P_}) {
        names.push_back(*name);
    }
    return names;
}

void KivCLISynchronizeCommandProperties::setupSourceList() {
    sources_.reset(KivUnicastPathList::createInstance(true, true));
}

void KivCLISynchronizeCommandProperties::addSource(const std::string& operand) {
    _checkSourcePathList();
    sources_->addTargetFilePath(operand, getDefaultPort(), false);
    if (sources_->getNumberOfTargetFilePaths() != 1) return;
    const TargetFilePath* first = sources_->getFirstTargetFilePath();
    // A pull logs in as the user its first source names.
    if (first->isRemote() && !first->GetRemoteUsername().empty()) _update(USER_, first->GetRemoteUsername().c_str());
}

std::string KivCLISynchronizeCommandProperties::sourceClimbingOutOfItsBase() const {
    // A list's names stand below its source directory; that one is never sent.
    if (!getRelative() || !getFilesFrom().empty() || !sources_) return std::string();
    sources_->resetTargetFilePathIterator();
    while (sources_->hasNextTargetFilePath()) {
        const TargetFilePath* source = sources_->nextTargetFilePath();
        if (source == nullptr) continue;
        const std::string& path = source->GetTargetPath();
        using ::_kiv::driver::transfer::initiator::KivdtiSyncFile;
        if (!KivdtiSyncFile::isContainedSpecifier("./" + KivdtiSyncFile::relativeNameOf(path))) return path;
    }
    return std::string();
}

namespace {

template <class List>
void addUnknownNames(const std::string& text, const char* option, bool users,
                     std::vector<std::pair<std::string, std::string>>& unknown) {
    if (text.empty()) return;
    std::unique_ptr<List> maps(List::createInstanceByLoad(text));
    maps->resetIterator();
    while (maps->hasNext()) {
        const auto* map = maps->getNext();
        if (!map->hasNameTo()) continue;
        const std::string& name = map->getTo();
        uid_t uid = 0;
        gid_t gid = 0;
        const bool known = users ? Luzo_uprof_get_uid(name.c_str(), &uid, &gid) == 0
                                 : Luzo_uprof_get_gid(name.c_str(), &gid) == 0;
        const std::pair<std::string, std::string> entry(option, name);
        if (!known && std::find(unknown.begin(), unknown.end(), entry) == unknown.end()) unknown.push_back(entry);
    }
}

}  // namespace

KivCLISynchronizeCommandProperties::OwnerGroupMaps KivCLISynchronizeCommandProperties::_ownerGroupMaps() const {
    if (getChown().empty()) return {getUsermap(), getGroupmap(), false};
    std::unique_ptr<::_kiv::util::KivuUnixOwnerGroupSpecifier> specifier(
        ::_kiv::util::KivuUnixOwnerGroupSpecifier::createInstanceByLoad(getChown()));
    return {specifier->getUsermap(), specifier->getGroupmap(), true};
}

std::vector<std::pair<std::string, std::string>> KivCLISynchronizeCommandProperties::unknownMappedNamesOnReceiver()
    const {
    std::vector<std::pair<std::string, std::string>> unknown;
    // A serving side knows its own users.
    if (!destination_ || destination_->isRemote()) return unknown;
    const OwnerGroupMaps maps = _ownerGroupMaps();
    addUnknownNames<::_kiv::util::KivuUnixOwnerMapList>(maps.usermap, maps.fromChown ? "chown" : "usermap", true,
                                                        unknown);
    addUnknownNames<::_kiv::util::KivuUnixGroupMapList>(maps.groupmap, maps.fromChown ? "chown" : "groupmap", false,
                                                        unknown);
    return unknown;
}

void KivCLISynchronizeCommandProperties::setDestination(const std::string& operand) {
    _checkSourcePathList();
    std::unique_ptr<TargetFilePath> destination;
    try {
        destination.reset(new TargetFilePath(operand, getDefaultPort(), false, true));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    destination_ = std::move(destination);
    // A push logs in as the user its destination names; a pull keeps its first source's.
    if (sources_->hasFirstTargetFilePath() && !sources_->getFirstTargetFilePath()->isRemote() &&
        !destination_->GetRemoteUsername().empty()) {
        _update(USER_, destination_->GetRemoteUsername().c_str());
    }
}

void KivCLISynchronizeCommandProperties::applySourceHostAndPort(const std::string& host, uint16_t port) {
    _checkSourcePathList();
    sources_->applyHostAndPort(host, port, false);
}

void KivCLISynchronizeCommandProperties::resetFiltersIterator() {
    _checkFilters();
    filters_->resetFiltersIterator();
}

bool KivCLISynchronizeCommandProperties::hasNextFilter() const {
    _checkFilters();
    return filters_->hasNextFilter();
}

std::string KivCLISynchronizeCommandProperties::getNextFilter() {
    _checkFilters();
    return filters_->getNextFilter();
}

// The guards: an option whose property does not exist is an illegal state of the object.
#define KIVSYNC_CHECK_MEMBER(Check, member)                                               \
    void KivCLISynchronizeCommandProperties::Check() const {                              \
        if (!(member)) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);     \
    }
#define KIVSYNC_CHECK(Camel, CONSTANT, text, kind) KIVSYNC_CHECK_MEMBER(_check##Camel, p##Camel##_)
KIVSYNC_BOOLEAN_OPTIONS(KIVSYNC_CHECK)
KIVSYNC_TEXT_OPTIONS(KIVSYNC_CHECK)
#undef KIVSYNC_CHECK
KIVSYNC_CHECK_MEMBER(_checkDestinationPath, destination_)
KIVSYNC_CHECK_MEMBER(_checkSourcePathList, sources_)
KIVSYNC_CHECK_MEMBER(_checkFilters, filters_)
KIVSYNC_CHECK_MEMBER(_checkVerbose, verbose_)
KIVSYNC_CHECK_MEMBER(_checkDryRunSpec, dryRunSpec_)
KIVSYNC_CHECK_MEMBER(_checkOneFileSystem, oneFileSystem_)
KIVSYNC_CHECK_MEMBER(_checkMaxDelete, maxDelete_)
KIVSYNC_CHECK_MEMBER(_checkMaxSize, maxSize_)
KIVSYNC_CHECK_MEMBER(_checkMinSize, minSize_)
KIVSYNC_CHECK_MEMBER(_checkModifyWindow, modifyWindow_)
KIVSYNC_CHECK_MEMBER(_checkCompressLevel, compressLevel_)
KIVSYNC_CHECK_MEMBER(_checkKivExclude, kivExclude_)
KIVSYNC_CHECK_MEMBER(_checkBwlimit, bwlimit_)
KIVSYNC_CHECK_MEMBER(_checkStopAfter, stopAfter_)
#undef KIVSYNC_CHECK_MEMBER

}  // namespace _kiv::_cli::kivsync
