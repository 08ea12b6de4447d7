/*
 * Holds attribute records for directories until those directories are made, then applies them. A
 * record starts in createInstance, gets its bytes from setFileAttributesToWrite and goes to
 * KivdtrDirectoryModifier::put, which files it in the map under a normalised path. onMkdirs later
 * takes out the records of a new directory and its parents, and _apply writes attributes, mode and
 * owner through the destination tree. enable has to come first: until then put deletes what it
 * gets and onMkdirs returns at once. The modifier's mutex is locked before the map's own, and
 * stays held for the whole walk in onMkdirs.
 */
#include "transfer/responder/kivdtr_directory.h"

#include <sys/stat.h>

#include <new>

#include "driver/kivd_manager.h"
#include "driver/kivd_utility.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kivd_access_rights_token.h"
#include "protocol/session/records/kivd_exception.h"
#include "transfer/responder/kivdtr_destination.h"
#include "transfer/responder/kivdtr_destination_tree.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;

namespace {

// Records and created directories meet under one spelling of their paths.
std::string keyOf(const std::string& path) {
    // put, take and the root comparison in onMkdirs all build their keys here. A key made any
    // other way could miss its record, or let the walk pass the root without noticing it.
    return KivdtrDirectory::normalizeDirectoryPath(::_kiv::_rt::KivFile(path).getNormalizedPath());
}

}  // namespace

// ---- KivdtrAttributeSwitches

KivdtrAttributeSwitches KivdtrAttributeSwitches::timesOnly() const {
    KivdtrAttributeSwitches times;
    times.all = all;
    times.timestamps = timestamps;
    times.modified = modified;
    times.accessed = accessed;
    times.created = created;
    times.ownerMaps = ownerMaps;
    times.groupMaps = groupMaps;
    times.modeModifiers = modeModifiers;
    return times;
}

// A group switch would bring the modification time back in, so all and timestamps are replaced by
// the single switches they stand for. With all on, the result has all, timestamps and modified
// off, and mode, ownerGroup, win32Attributes, accessed and created on.
KivdtrAttributeSwitches KivdtrAttributeSwitches::withoutModifiedTime() const {
    KivdtrAttributeSwitches kept = *this;
    if (kept.all) {
        kept.all = false;
        kept.mode = kept.ownerGroup = kept.win32Attributes = true;
        kept.timestamps = true;
    }
    // Has to follow the step above, which turns timestamps on when it breaks up all.
    if (kept.timestamps) {
        kept.timestamps = false;
        kept.accessed = kept.created = true;
    }
    kept.modified = false;
    return kept;
}

// The shared empty list is static because a reference is returned: it must outlive the call. A
// given list is returned as it is, so the reference is good only as long as the settings behind
// it.
const ::_kiv::util::KivuUnixOwnerMapList& KivdtrAttributeSwitches::ownerMapsOrNone() const {
    static const ::_kiv::util::KivuUnixOwnerMapList none;
    return ownerMaps != nullptr ? *ownerMaps : none;
}

const ::_kiv::util::KivuUnixGroupMapList& KivdtrAttributeSwitches::groupMapsOrNone() const {
    static const ::_kiv::util::KivuUnixGroupMapList none;
    return groupMaps != nullptr ? *groupMaps : none;
}

const ::_kiv::util::KivuUnixModeModifierList& KivdtrAttributeSwitches::modeModifiersOrNone() const {
    static const ::_kiv::util::KivuUnixModeModifierList none;
    return modeModifiers != nullptr ? *modeModifiers : none;
}

// ---- KivdtrDirectory

std::string KivdtrDirectory::normalizeDirectoryPath(const std::string& path) {
    std::string normalized = path;
    // Stopping at one character keeps the root: "/a/b//" becomes "/a/b", "///" becomes "/", and an
    // empty path stays empty.
    while (normalized.size() > 1 && normalized.back() == '/') {
        normalized.pop_back();
    }
    return normalized;
}

// The separator is added only where base lacks one: "/dst" or "/dst/" with "a/b/" both give
// "/dst/a/b". An empty base leaves the relative name without a leading slash, and an empty
// relative name gives base itself. The caller owns the result until it hands it to a put.
KivdtrDirectory* KivdtrDirectory::createInstance(const std::string& base, const std::string& relative) {
    std::string joined = base;
    if (!relative.empty()) {
        if (!joined.empty() && joined.back() != '/') {
            joined += '/';
        }
        joined += relative;
    }
    joined = normalizeDirectoryPath(joined);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_inst path=%s, base=%s, relative=%s", joined.c_str(), base.c_str(),
                  relative.c_str());
    KivdtrDirectory* directory = new (std::nothrow) KivdtrDirectory(joined, relative);
    if (directory == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return directory;
}

// Trims neither argument; createInstance has done that for the path, while the relative name is
// kept in the spelling it came in.
KivdtrDirectory::KivdtrDirectory(const std::string& path, const std::string& relative)
    : KivdtDirectory(path), relative_(relative) {}

KivdtrDirectory::~KivdtrDirectory() = default;

KivdtrDirectory* KivdtrDirectory::createClone() const {
    // Held by a smart pointer until the end, so that a throw while the bytes are copied does not
    // leak the clone.
    auto clone = std::make_unique<KivdtrDirectory>(getPath(), relative_);
    if (attributes_) {
        clone->setFileAttributesToWrite(attributesType_, attributes_->data(), attributes_->size());
    }
    return clone.release();
}

void KivdtrDirectory::setFileAttributesToWrite(uint8_t type, const void* buffer, uint64_t length) {
    if (buffer == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__, "The given attribute buffer is null.");
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // Replaces an earlier record. The new vector is complete before either member changes, so a
    // failed allocation leaves the old bytes and their type together.
    attributes_ = std::make_unique<std::vector<uint8_t>>(bytes, bytes + length);
    attributesType_ = type;
}

void KivdtrDirectory::writeFileAttributes(const KivdtrAttributeSwitches& s, KivdtrDestinationTree& tree) {
    if (!attributes_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "write_fattr skipped [not_given].");
        return;
    }
    try {
        const std::string& path = getPath();
        // Hands the final save to the tree instead of letting it go by path. The lambda borrows
        // tree and path, which is enough because the saver is a local passed for this one call.
        const ::_kiv::driver::KivdUtility::AttributeSaver saver =
            [&tree, &path](::luzo::io::LuzoFileAttributes& record, bool& changed, const struct stat* status) {
                tree.saveAttributes(path, record, changed, status);
            };
        bool modeWritten = false;
        ::_kiv::driver::KivdUtility::modifyFileAttributes(
            path, attributesType_, attributes_->data(), attributes_->size(), s.all, s.mode, s.ownerGroup, s.timestamps,
            s.win32Attributes, s.executability, false, 0, s.owner, s.group, s.modified, s.accessed, s.created,
            s.ownerMapsOrNone(), s.groupMapsOrNone(), s.byNames, s.modeModifiersOrNone(), true, modeWritten, -1,
            nullptr, nullptr, nullptr, &saver, s.ownersWithinReach);
    } catch (const KivdException&) {
        // Passes through unwrapped so that its own reason reaches the caller; the clause below
        // would replace it with 0.
        throw;
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
}

// Needs no stored attribute record: the numbers come from the caller, so it also works for a
// directory that arrived without one.
void KivdtrDirectory::writeUnixOwners(uint32_t uid, uint32_t gid, KivdtrDestinationTree& tree) {
    try {
        tree.chown(getPath(), static_cast<uid_t>(uid), static_cast<gid_t>(gid));
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
}

// ---- KivdtrDirectoryMap

void KivdtrDirectoryMap::put(KivdtrDirectory* directory) {
    // Owned from the first line, so the record is freed if building the key throws.
    std::unique_ptr<KivdtrDirectory> owned(directory);
    if (!owned) {
        return;
    }
    const std::string key = keyOf(owned->getPath());
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace does not overwrite: for a key already present the stored record stays, and the new
    // one dies with its smart pointer.
    directories_.emplace(key, std::move(owned));
}

KivdtrDirectory* KivdtrDirectoryMap::take(const std::string& path) {
    const std::string key = keyOf(path);
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = directories_.find(key);
    if (found == directories_.end()) {
        return nullptr;
    }
    // Released before the erase, which would otherwise delete the record about to be returned.
    // Since the entry goes too, a second take of the same path gives null, and a record is applied
    // at most once.
    KivdtrDirectory* directory = found->second.release();
    directories_.erase(found);
    return directory;
}

size_t KivdtrDirectoryMap::size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return directories_.size();
}

// ---- KivdtrDirectoryModifier

void KivdtrDirectoryModifier::enable(const KivdtrDestination* destination, ::_kiv::driver::KivdManager* manager,
                                     const KivdtrDirectoryRules& rules, std::shared_ptr<KivdtrDestinationTree> tree) {
    if (destination == nullptr || manager == nullptr || tree == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    destination_ = destination;
    tree_ = std::move(tree);
    manager_ = manager;
    rules_ = rules;
    // Sampled now, since the transfer may create the root later; onMkdirs uses the answer to
    // decide whether the root's own record applies.
    rootMissing_ = !destination->exists(true);
    token_ = manager->getAccessRightsToken();
    // Set last: if a call above throws during the first enable, the modifier stays off.
    enabled_ = true;
}

void KivdtrDirectoryModifier::put(KivdtrDirectory* directory) {
    std::unique_ptr<KivdtrDirectory> owned(directory);
    if (!owned) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_) {
        return;
    }
    // Logged before the release, after which owned no longer points to the record.
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "put dir_modifier pushed %s", owned->getPath().c_str());
    map_.put(owned.release());
}

// Runs with the modifier's mutex held by onMkdirs. The order is attributes or token owner, then
// mode rules, then owner rules. An exception that leaves here ends the work on this directory
// only. path is the map key and serves the log; the tree is given the record's own path.
void KivdtrDirectoryModifier::_apply(KivdtrDirectory& record, const std::string& path) {
    // Looked at and changed through the tree: a link standing where the directory was made, or on
    // the way to it, is not followed to apply attributes elsewhere.
    KivdtrDestinationTree& tree = *tree_;
    const std::string& named = record.getPath();
    struct stat status {};
    if (!tree.lstat(named, status) || !S_ISDIR(status.st_mode)) {
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_mkdirs modify_dir_fattrs at %s", path.c_str());
    const KivdtrAttributeSwitches& s = rules_.switches;
    bool ownerSet = false;
    if (rules_.preserveAttributes) {
        try {
            record.writeFileAttributes(s, tree);
        } catch (const lr::LuzoException& e) {
            // Every attribute of the record was tried; the rules below still apply.
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Writing attributes of a directory was failed (%s). %s", path.c_str(),
                         e.what());
        }
        // Follows the switches, not the outcome, so the owner rules below stay out even when the
        // write failed. With only modified on it is false, and they do apply.
        ownerSet = s.all || s.ownerGroup || s.owner || s.group;
    } else if (token_ != nullptr) {
        // Without preserved attributes the directory goes to the user and group of the access
        // token, and the owner rules below are then skipped.
        record.writeUnixOwners(token_->getUID(), token_->getGID(), tree);
        ownerSet = true;
    }
    // Skipped only when the record itself was to supply the mode; preserving times alone still
    // leads through the mode rules.
    if (!(rules_.preserveAttributes && (s.all || s.mode))) {
        // The directory's own mode, as it stands now, under the directory mode rules.
        if (!tree.lstat(named, status) || !S_ISDIR(status.st_mode)) {
            return;
        }
        uint16_t mode = 0;
        if (::_kiv::driver::KivdUtility::calculateMode(static_cast<uint16_t>(status.st_mode), false,
                                                       rules_.usingModeDirectoryPlus, rules_.usingModeDirectoryMinus, 0,
                                                       rules_.modeDirectoryPlus, rules_.modeDirectoryMinus,
                                                       s.modeModifiersOrNone(), true, 0, mode)) {
            // The mask drops the file type and keeps the permission, set-id and sticky bits:
            // 042775 is passed on as 02775.
            tree.chmod(named, static_cast<mode_t>(mode & 07777));
        }
    }
    if (!ownerSet) {
        uint32_t uid = 0;
        uint32_t gid = 0;
        // Reads the owner afresh instead of using status. A directory that is gone by now raises,
        // so the resolver never goes on with numbers that were not filled in.
        const auto current = [&tree, &named](uint32_t& currentUid, uint32_t& currentGid) {
            struct stat now {};
            if (!tree.lstat(named, now)) {
                throw ::luzo::io::LuzoFileNotFoundException(CLAZZ, __LINE__, named);
            }
            currentUid = now.st_uid;
            currentGid = now.st_gid;
        };
        if (::_kiv::driver::KivdUtility::resolveOwnerGroup(
                rules_.usingOwnerNumber, rules_.usingGroupNumber, rules_.usingOwnerName, rules_.usingGroupName,
                rules_.ownerNumber, rules_.groupNumber, rules_.ownerName, rules_.groupName, current, uid, gid)) {
            tree.chown(named, static_cast<uid_t>(uid), static_cast<gid_t>(gid));
        }
    }
}

void KivdtrDirectoryModifier::onMkdirs(const std::string& created) {
    std::lock_guard<std::mutex> lock(mutex_);
    // In rsync-compatible mode nothing is taken, so the records stay in the map and still count in
    // getNumberOfRecords.
    if (!enabled_ || rules_.rsyncCompatible) {
        return;
    }
    const std::string root = keyOf(destination_->getPath());
    std::string current = keyOf(created);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_mkdirs dest %s", root.c_str());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_mkdirs targert %s", current.c_str());
    // Walks from the deepest directory upwards, so a parent's restrictive mode comes after the
    // work below it. With root "/dst" and created "/dst/a/b" it looks up "/dst/a/b", "/dst/a" and
    // last "/dst".
    while (!current.empty()) {
        const bool atRoot = current == root;
        if (atRoot) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_mkdirs hit %s", current.c_str());
        }
        // A root that existed at enable keeps its attributes; a record put for it stays in the
        // map.
        if (!atRoot || rootMissing_) {
            std::unique_ptr<KivdtrDirectory> record(map_.take(current));
            if (record) {
                try {
                    _apply(*record, current);
                } catch (const lr::LuzoException& e) {
                    // Caught inside the loop so that the parents still get their turn. The failed
                    // record is already out of the map and is not tried again.
                    _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
                }
            }
        }
        if (atRoot) {
            break;
        }
        const size_t slash = current.rfind('/');
        // Ends the climb for a created path outside the root: "/x" has only "/" above it, and a
        // bare name has no parent to cut to.
        if (slash == std::string::npos || slash == 0) {
            break;
        }
        current.erase(slash);
    }
}

}  // namespace _kiv::driver::transfer::responder
