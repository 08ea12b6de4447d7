#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "runtime/kiv_inter_process.h"

namespace luzo::io {
class LuzoFileAttributes;
}

namespace _kiv::util {

// One FROM:TO rule that changes the owner (or group) of a file before it is written.
// FROM is an id range "LOW-HIGH", "*", empty (ids without a name), an id, a name wildcard
// or a name; TO is an id or a name.
class KivuUnixOwnerGroupMap : public _kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUnixOwnerGroupMap";

    static constexpr uint16_t FLAG_OWNER = 0x8000;
    static constexpr uint16_t FLAG_GROUP = 0x4000;

    ~KivuUnixOwnerGroupMap() override = default;

    virtual KivuUnixOwnerGroupMap* createClone() const = 0;
    // True when the map matched and the attributes were changed.
    virtual bool makeMapping(luzo::io::LuzoFileAttributes& attributes, bool emptyMatchesAll) = 0;

    // "FROM:TO", split at the first ":".
    void setFromTo(const std::string& text);
    // A decimal id above 4294967295 is refused in FROM and TO, never cut to 32 bits.
    void setFrom(const std::string& from);
    void setTo(const std::string& to);
    const std::string& getFrom() const { return from_; }
    const std::string& getTo() const { return to_; }
    void setFlags(uint16_t flags) { flags_ = flags; }
    uint16_t getFlags() const { return flags_; }
    bool hasFlags(uint16_t bits) const { return (flags_ & bits) == bits; }

    // TO names an owner or group to look up, rather than an id to set (the empty TO maps nothing).
    bool hasNameTo() const;
    bool hasWildCardFrom() const { return from_ == "*"; }
    bool hasEmptyFrom() const { return from_.empty(); }
    bool hasIDRangeFrom() const;
    uint32_t getIDRangeLowOfFrom() const;
    uint32_t getIDRangeHighOfFrom() const;

    std::string toString() const;

protected:
    explicit KivuUnixOwnerGroupMap(uint16_t flags) : flags_(flags) {}
    KivuUnixOwnerGroupMap(const KivuUnixOwnerGroupMap&) = default;
    KivuUnixOwnerGroupMap& operator=(const KivuUnixOwnerGroupMap&) = default;

    // The class named by this map's failures.
    virtual const char* _clazz() const = 0;
    bool _makeMapping(luzo::io::LuzoFileAttributes& attributes, bool emptyMatchesAll, bool owner) const;

private:
    uint16_t flags_;
    std::string from_;
    std::string to_;
    std::shared_ptr<const boost::regex> fromExpression_;
};

class KivuUnixOwnerMap final : public KivuUnixOwnerGroupMap {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUnixOwnerMap";

    KivuUnixOwnerMap() : KivuUnixOwnerGroupMap(FLAG_OWNER) {}
    KivuUnixOwnerMap(const KivuUnixOwnerMap&) = default;

    static KivuUnixOwnerMap* createInstance();
    KivuUnixOwnerMap* createClone() const override;
    bool makeMapping(luzo::io::LuzoFileAttributes& attributes, bool emptyMatchesAll) override;
    void exportViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter* filter) override;

protected:
    const char* _clazz() const override { return CLAZZ; }
};

class KivuUnixGroupMap final : public KivuUnixOwnerGroupMap {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUnixGroupMap";

    KivuUnixGroupMap() : KivuUnixOwnerGroupMap(FLAG_GROUP) {}
    KivuUnixGroupMap(const KivuUnixGroupMap&) = default;

    static KivuUnixGroupMap* createInstance();
    KivuUnixGroupMap* createClone() const override;
    bool makeMapping(luzo::io::LuzoFileAttributes& attributes, bool emptyMatchesAll) override;
    void exportViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter* filter) override;

protected:
    const char* _clazz() const override { return CLAZZ; }
};

// An ordered list of maps of one kind.
class KivuUnixOwnerGroupMapList {
public:
    KivuUnixOwnerGroupMapList& operator=(const KivuUnixOwnerGroupMapList&) = delete;
    virtual ~KivuUnixOwnerGroupMapList() = default;

    virtual KivuUnixOwnerGroupMapList* createClone() const = 0;

    bool isForUser() const { return forUser_; }
    // Appends a clone; the map must be of the list's kind.
    void add(const KivuUnixOwnerGroupMap& map);
    size_t size() const { return maps_.size(); }
    bool empty() const { return maps_.empty(); }

    void resetIterator();
    bool hasNext() const;

    // Asks each map in order and stops at the first that applied.
    bool makeMapping(luzo::io::LuzoFileAttributes& attributes, bool emptyMatchesAll) const;

protected:
    KivuUnixOwnerGroupMapList(bool forUser, const char* clazz) : forUser_(forUser), clazz_(clazz) {}
    KivuUnixOwnerGroupMapList(const KivuUnixOwnerGroupMapList& other);

    void _load(const std::string& text);
    KivuUnixOwnerGroupMap* _getNext();

private:
    bool forUser_;
    const char* clazz_;
    std::vector<std::unique_ptr<KivuUnixOwnerGroupMap>> maps_;
    size_t cursor_ = 0;
    bool iterating_ = false;
};

class KivuUnixOwnerMapList final : public KivuUnixOwnerGroupMapList {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUnixOwnerMapList";

    KivuUnixOwnerMapList() : KivuUnixOwnerGroupMapList(true, CLAZZ) {}
    KivuUnixOwnerMapList(const KivuUnixOwnerMapList&) = default;

    static KivuUnixOwnerMapList* createInstance();
    static KivuUnixOwnerMapList* createInstanceByLoad(const std::string& text);
    static void validate(const std::string& text);
    KivuUnixOwnerMapList* createClone() const override;
    KivuUnixOwnerMap* getNext() { return static_cast<KivuUnixOwnerMap*>(_getNext()); }
};

class KivuUnixGroupMapList final : public KivuUnixOwnerGroupMapList {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUnixGroupMapList";

    KivuUnixGroupMapList() : KivuUnixOwnerGroupMapList(false, CLAZZ) {}
    KivuUnixGroupMapList(const KivuUnixGroupMapList&) = default;

    static KivuUnixGroupMapList* createInstance();
    static KivuUnixGroupMapList* createInstanceByLoad(const std::string& text);
    static void validate(const std::string& text);
    KivuUnixGroupMapList* createClone() const override;
    KivuUnixGroupMap* getNext() { return static_cast<KivuUnixGroupMap*>(_getNext()); }
};

// Reads a map list text ("FROM:TO,FROM:TO") one item ahead of the caller. An empty item
// ends the text.
class KivuUnixOwnerGroupMapsParser {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUnixOwnerGroupMapsParser";

    KivuUnixOwnerGroupMapsParser(const std::string& text, bool forUser) : text_(text), forUser_(forUser) {}
    KivuUnixOwnerGroupMapsParser(const KivuUnixOwnerGroupMapsParser&) = delete;
    KivuUnixOwnerGroupMapsParser& operator=(const KivuUnixOwnerGroupMapsParser&) = delete;
    virtual ~KivuUnixOwnerGroupMapsParser() = default;

    static KivuUnixOwnerGroupMapsParser* createInstance(const std::string& text, bool forUser);

    void init();
    bool hasNext() const { return next_ != nullptr; }
    // The waiting map, owned by the caller from now on; the next item is read at once.
    KivuUnixOwnerGroupMap* createNext();

private:
    std::unique_ptr<KivuUnixOwnerGroupMap> readNext();

    std::string text_;
    bool forUser_;
    size_t position_ = 0;
    bool ended_ = false;
    std::unique_ptr<KivuUnixOwnerGroupMap> next_;
};

// The owner specifier "OWNER" or "OWNER:GROUP".
class KivuUnixOwnerGroupSpecifier {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUnixOwnerGroupSpecifier";

    KivuUnixOwnerGroupSpecifier() = default;
    virtual ~KivuUnixOwnerGroupSpecifier() = default;

    static KivuUnixOwnerGroupSpecifier* createInstance();
    static KivuUnixOwnerGroupSpecifier* createInstanceByLoad(const std::string& text);
    static void validate(const std::string& text);

    void load(const std::string& text);
    const std::string& getOwner() const { return owner_; }
    const std::string& getGroup() const { return group_; }
    // "*:OWNER", or empty without an owner.
    std::string getUsermap() const;
    // "*:GROUP", or empty without a group.
    std::string getGroupmap() const;

private:
    std::string owner_;
    std::string group_;
};

}  // namespace _kiv::util
