#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/util/kivu_unix_mode_modifier.h"
#include "runtime/util/kivu_unix_owner_group_map.h"
#include "transfer/kivdt_file.h"

namespace _kiv::driver {
class KivdManager;
class KivdAccessRightsToken;
}  // namespace _kiv::driver

namespace _kiv::driver::transfer::responder {

class KivdtrDestination;
class KivdtrDestinationTree;

// How attributes reach destination files and directories: which of them are written, the maps
// and modifiers, and the rules applied where none are written.
struct KivdtrAttributeSwitches {
    bool all = false;
    bool mode = false;
    bool ownerGroup = false;
    bool timestamps = false;
    bool win32Attributes = false;
    bool executability = false;
    bool owner = false;
    bool group = false;
    bool modified = false;
    bool accessed = false;
    bool created = false;
    // Borrowed from the settings, which outlive every entry; null means none.
    const ::_kiv::util::KivuUnixOwnerMapList* ownerMaps = nullptr;
    const ::_kiv::util::KivuUnixGroupMapList* groupMaps = nullptr;
    bool byNames = false;
    const ::_kiv::util::KivuUnixModeModifierList* modeModifiers = nullptr;
    // Without the privilege to give owners: an owner or group the run may not give is left as the
    // entry has it, its refusal no failure (see KivdUtility::modifyFileAttributes).
    bool ownersWithinReach = false;

    // The time switches and the maps alone; every other switch off.
    KivdtrAttributeSwitches timesOnly() const;
    // Every switch as it is but the modification time's, which is off.
    KivdtrAttributeSwitches withoutModifiedTime() const;
    // The lists given, or empty ones.
    const ::_kiv::util::KivuUnixOwnerMapList& ownerMapsOrNone() const;
    const ::_kiv::util::KivuUnixGroupMapList& groupMapsOrNone() const;
    const ::_kiv::util::KivuUnixModeModifierList& modeModifiersOrNone() const;
};

// What the directory modifier applies to each directory it sees created.
struct KivdtrDirectoryRules {
    bool rsyncCompatible = false;
    bool preserveAttributes = false;
    KivdtrAttributeSwitches switches;
    bool usingModeDirectoryPlus = false;
    bool usingModeDirectoryMinus = false;
    uint32_t modeDirectoryPlus = 0;
    uint32_t modeDirectoryMinus = 0;
    bool usingOwnerNumber = false;
    bool usingGroupNumber = false;
    bool usingOwnerName = false;
    bool usingGroupName = false;
    uint32_t ownerNumber = 0;
    uint32_t groupNumber = 0;
    std::string ownerName;
    std::string groupName;
};

// A directory whose attributes arrive with a file request, to be applied when it comes into being.
class KivdtrDirectory : public ::_kiv::driver::transfer::KivdtDirectory {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrDirectory";

    // base joined with relative, the trailing separator normalised. LuzoStdException when the
    // allocation fails.
    static KivdtrDirectory* createInstance(const std::string& base, const std::string& relative);
    // A record without a relative name.
    explicit KivdtrDirectory(const std::string& path) : KivdtrDirectory(path, std::string()) {}
    KivdtrDirectory(const std::string& path, const std::string& relative);
    ~KivdtrDirectory() override;

    KivdtrDirectory* createClone() const override;

    // Copies the record; a null buffer raises LuzoNullPointerException.
    void setFileAttributesToWrite(uint8_t type, const void* buffer, uint64_t length);
    bool hasFileAttributesToWrite() const { return attributes_ != nullptr; }
    // Applied through tree's handles, never by path; failures raise KivdException (reason 0) with
    // the cause.
    void writeFileAttributes(const KivdtrAttributeSwitches& switches, KivdtrDestinationTree& tree);
    void writeUnixOwners(uint32_t uid, uint32_t gid, KivdtrDestinationTree& tree);
    const std::string& getRelative() const { return relative_; }
    // The path with its trailing separators taken off ("/" stays).
    static std::string normalizeDirectoryPath(const std::string& path);

private:
    std::string relative_;
    uint8_t attributesType_ = 0;
    std::unique_ptr<std::vector<uint8_t>> attributes_;
};

// Directory records by their normalised path; owns what it holds.
class KivdtrDirectoryMap {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrDirectoryMap";

    KivdtrDirectoryMap() = default;
    KivdtrDirectoryMap(const KivdtrDirectoryMap&) = delete;
    KivdtrDirectoryMap& operator=(const KivdtrDirectoryMap&) = delete;
    ~KivdtrDirectoryMap() = default;

    // Takes the record; a path already present keeps its first record and the new one is deleted.
    void put(KivdtrDirectory* directory);
    // The record of the path, the caller's to delete; null when absent.
    KivdtrDirectory* take(const std::string& path);
    size_t size();

private:
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<KivdtrDirectory>> directories_;
};

// Applies the attributes of directory records when their directories are created.
class KivdtrDirectoryModifier {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrDirectoryModifier";

    KivdtrDirectoryModifier() = default;
    KivdtrDirectoryModifier(const KivdtrDirectoryModifier&) = delete;
    KivdtrDirectoryModifier& operator=(const KivdtrDirectoryModifier&) = delete;
    ~KivdtrDirectoryModifier() = default;

    // Borrows the destination and the manager; a null one, or no tree, raises
    // LuzoNullPointerException. The caller puts a record for the root when wasRootMissing() is then
    // true. Every directory is looked at and changed through tree, the destination's.
    void enable(const KivdtrDestination* destination, ::_kiv::driver::KivdManager* manager,
                const KivdtrDirectoryRules& rules, std::shared_ptr<KivdtrDestinationTree> tree);
    bool isEnabled() const { return enabled_; }
    bool wasRootMissing() const { return rootMissing_; }
    // Takes the record; deleted at once while not enabled.
    void put(KivdtrDirectory* directory);
    // Called when created was just made with its parents: applies the records of it and of its
    // parents up to the destination. One directory's failure never stops the others.
    void onMkdirs(const std::string& created);
    size_t getNumberOfRecords() { return map_.size(); }

private:
    void _apply(KivdtrDirectory& record, const std::string& path);

    std::mutex mutex_;
    KivdtrDirectoryMap map_;
    const KivdtrDestination* destination_ = nullptr;
    std::shared_ptr<KivdtrDestinationTree> tree_;
    ::_kiv::driver::KivdManager* manager_ = nullptr;
    ::_kiv::driver::KivdAccessRightsToken* token_ = nullptr;
    KivdtrDirectoryRules rules_;
    bool enabled_ = false;
    bool rootMissing_ = false;
};

}  // namespace _kiv::driver::transfer::responder
