#include "runtime/util/kivu_unix_owner_group_map.h"

#include <cstdio>
#include <limits>
#include <new>

#include "foundation/cutil/luzo_user.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/util/luzo_path_text.h"

namespace _kiv::util {

namespace {

using luzo::io::LuzoFileAttributes;

bool isDigits(const std::string& text, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

bool isDigits(const std::string& text) {
    return isDigits(text, 0, text.size());
}

// Reads a decimal id; false when it does not fit 32 bits.
bool readId(const std::string& text, size_t from, size_t to, uint32_t& id) {
    uint64_t value = 0;
    for (size_t i = from; i < to; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > std::numeric_limits<uint32_t>::max()) return false;
    }
    id = static_cast<uint32_t>(value);
    return true;
}

// The position of the "-" of an id range "LOW-HIGH", or npos.
size_t idRangeDash(const std::string& text) {
    size_t dash = text.find('-');
    if (dash == std::string::npos || !isDigits(text, 0, dash) || !isDigits(text, dash + 1, text.size())) {
        return std::string::npos;
    }
    return dash;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The local name of id 0, or "root" when it cannot be looked up.
std::string nameOfIdZero(bool owner) {
    size_t size = 0;
    const int first = owner ? Luzo_uprof_get_username(0, nullptr, &size) : Luzo_uprof_get_groupname(0, nullptr, &size);
    if (first == 1 && size > 1) {
        std::string name(size, '\0');
        size_t capacity = size;
        const int second = owner ? Luzo_uprof_get_username(0, name.data(), &capacity)
                                 : Luzo_uprof_get_groupname(0, name.data(), &capacity);
        if (second == 0) {
            name.resize(capacity);
            return name;
        }
    }
    return "root";
}

// A record never carries the name of id 0 (it is the superuser everywhere), so a map naming
// "root" would otherwise never match the files it is written for.
const std::string& superuserName(bool owner) {
    static const std::string ownerName = nameOfIdZero(true);
    static const std::string groupName = nameOfIdZero(false);
    return owner ? ownerName : groupName;
}

template <class T>
T* allocate(const char* clazz, int line) {
    try {
        return new T();
    } catch (const std::bad_alloc& e) {
        throw luzo::_rt::LuzoStdException(clazz, line, e);
    }
}

template <class T>
T* copyOf(const T& source, const char* clazz, int line) {
    try {
        return new T(source);
    } catch (const std::bad_alloc& e) {
        throw luzo::_rt::LuzoStdException(clazz, line, e);
    }
}

}  // namespace

void KivuUnixOwnerGroupMap::setFromTo(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) throw luzo::_rt::LuzoIllegalArgumentException(_clazz(), __LINE__);
    std::string to = text.substr(colon + 1);
    // A refused item leaves the map as it was.
    std::string previousTo = to_;
    setTo(to);
    try {
        setFrom(text.substr(0, colon));
    } catch (...) {
        to_ = previousTo;
        throw;
    }
}

void KivuUnixOwnerGroupMap::setFrom(const std::string& from) {
    uint32_t id = 0;
    size_t dash = idRangeDash(from);
    if (dash != std::string::npos) {
        if (!readId(from, 0, dash, id) || !readId(from, dash + 1, from.size(), id)) {
            throw luzo::_rt::LuzoIllegalArgumentException(_clazz(), __LINE__);
        }
    } else if (isDigits(from) && !readId(from, 0, from.size(), id)) {
        throw luzo::_rt::LuzoIllegalArgumentException(_clazz(), __LINE__);
    }
    std::shared_ptr<const boost::regex> expression;
    if (from != "*" && luzo::util::LuzoPathText::hasWildcards(from)) {
        std::string text = luzo::util::LuzoPathText::makeRegexAsWildcard(from);
        _LUZOLogDebug(_clazz(), 0, __LINE__, "setup_regex_from %s", text.c_str());
        expression = luzo::util::LuzoPathText::compileRegex(text, _clazz(), __LINE__);
    }
    from_ = from;
    fromExpression_ = std::move(expression);
}

void KivuUnixOwnerGroupMap::setTo(const std::string& to) {
    uint32_t id = 0;
    if (isDigits(to) && !readId(to, 0, to.size(), id)) {
        throw luzo::_rt::LuzoIllegalArgumentException(_clazz(), __LINE__);
    }
    // A name travels with a 16-bit length.
    if (to.size() > std::numeric_limits<uint16_t>::max()) {
        throw luzo::_rt::LuzoIllegalArgumentException(_clazz(), __LINE__);
    }
    to_ = to;
}

bool KivuUnixOwnerGroupMap::hasIDRangeFrom() const {
    return idRangeDash(from_) != std::string::npos;
}

uint32_t KivuUnixOwnerGroupMap::getIDRangeLowOfFrom() const {
    size_t dash = idRangeDash(from_);
    uint32_t id = 0;
    if (dash == std::string::npos || !readId(from_, 0, dash, id)) {
        throw luzo::_rt::LuzoIllegalStateException(_clazz(), __LINE__);
    }
    return id;
}

uint32_t KivuUnixOwnerGroupMap::getIDRangeHighOfFrom() const {
    size_t dash = idRangeDash(from_);
    uint32_t id = 0;
    if (dash == std::string::npos || !readId(from_, dash + 1, from_.size(), id)) {
        throw luzo::_rt::LuzoIllegalStateException(_clazz(), __LINE__);
    }
    return id;
}

std::string KivuUnixOwnerGroupMap::toString() const {
    char text[100];
    std::snprintf(text, sizeof(text), "flags=%08X, from=%s, to=%s", flags_, from_.c_str(), to_.c_str());
    return text;
}

bool KivuUnixOwnerGroupMap::_makeMapping(LuzoFileAttributes& attributes, bool emptyMatchesAll, bool owner) const {
    const uint32_t idFlag = owner ? LuzoFileAttributes::FLAG_UID : LuzoFileAttributes::FLAG_GID;
    const uint32_t nameFlag = owner ? LuzoFileAttributes::FLAG_OWNER_NAME : LuzoFileAttributes::FLAG_GROUP_NAME;
    if (!attributes.hasAttribute(idFlag) || to_.empty()) return false;

    const uint32_t id = owner ? attributes.getUID() : attributes.getGID();
    const bool hasName = attributes.hasAttribute(nameFlag);
    const char* namePtr = owner ? attributes.getOwnerNamePtr() : attributes.getGroupNamePtr();
    const uint16_t nameLength = owner ? attributes.getOwnerNameLength() : attributes.getGroupNameLength();

    bool applies = false;
    if (hasIDRangeFrom()) {
        applies = getIDRangeLowOfFrom() <= id && id <= getIDRangeHighOfFrom();
    } else if (from_ == "*" || (from_.empty() && emptyMatchesAll)) {
        applies = true;
    } else if (from_.empty()) {
        applies = id != 0 && !(hasName && nameLength > 0);
    } else if (isDigits(from_)) {
        uint32_t fromId = 0;
        applies = readId(from_, 0, from_.size(), fromId) && fromId == id;
    } else {
        std::string name;
        if (hasName) {
            if (namePtr != nullptr) name.assign(namePtr, nameLength);
        } else if (id == 0) {
            name = superuserName(owner);
        } else {
            return false;
        }
        applies = fromExpression_ != nullptr ? luzo::util::LuzoPathText::matchesWithRegex(name, *fromExpression_)
                                             : equalsIgnoringCase(name, from_);
    }
    if (!applies) return false;

    uint32_t toId = 0;
    if (!hasNameTo() && readId(to_, 0, to_.size(), toId)) {
        owner ? attributes.replaceByUID(toId) : attributes.replaceByGID(toId);
    } else {
        uint16_t length = static_cast<uint16_t>(to_.size());
        owner ? attributes.replaceByOwnerName(to_.c_str(), length) : attributes.replaceByGroupName(to_.c_str(), length);
    }
    return true;
}

bool KivuUnixOwnerGroupMap::hasNameTo() const {
    uint32_t id = 0;
    return !to_.empty() && !(isDigits(to_) && readId(to_, 0, to_.size(), id));
}

KivuUnixOwnerMap* KivuUnixOwnerMap::createInstance() {
    return allocate<KivuUnixOwnerMap>(CLAZZ, __LINE__);
}

KivuUnixOwnerMap* KivuUnixOwnerMap::createClone() const {
    return copyOf(*this, CLAZZ, __LINE__);
}

bool KivuUnixOwnerMap::makeMapping(LuzoFileAttributes& attributes, bool emptyMatchesAll) {
    return _makeMapping(attributes, emptyMatchesAll, true);
}

void KivuUnixOwnerMap::exportViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw _kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivuUnixOwnerMap::importViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw _kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

KivuUnixGroupMap* KivuUnixGroupMap::createInstance() {
    return allocate<KivuUnixGroupMap>(CLAZZ, __LINE__);
}

KivuUnixGroupMap* KivuUnixGroupMap::createClone() const {
    return copyOf(*this, CLAZZ, __LINE__);
}

bool KivuUnixGroupMap::makeMapping(LuzoFileAttributes& attributes, bool emptyMatchesAll) {
    return _makeMapping(attributes, emptyMatchesAll, false);
}

void KivuUnixGroupMap::exportViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw _kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivuUnixGroupMap::importViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw _kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

KivuUnixOwnerGroupMapList::KivuUnixOwnerGroupMapList(const KivuUnixOwnerGroupMapList& other)
    : forUser_(other.forUser_), clazz_(other.clazz_) {
    maps_.reserve(other.maps_.size());
    for (const auto& map : other.maps_) maps_.emplace_back(map->createClone());
}

void KivuUnixOwnerGroupMapList::add(const KivuUnixOwnerGroupMap& map) {
    bool ownerMap = dynamic_cast<const KivuUnixOwnerMap*>(&map) != nullptr;
    bool groupMap = dynamic_cast<const KivuUnixGroupMap*>(&map) != nullptr;
    if (forUser_ ? !ownerMap : !groupMap) throw luzo::_rt::LuzoIllegalArgumentException(clazz_, __LINE__);
    std::unique_ptr<KivuUnixOwnerGroupMap> clone(map.createClone());
    maps_.push_back(std::move(clone));
}

void KivuUnixOwnerGroupMapList::resetIterator() {
    cursor_ = 0;
    iterating_ = true;
}

bool KivuUnixOwnerGroupMapList::hasNext() const {
    if (!iterating_) throw luzo::_rt::LuzoIllegalStateException(clazz_, __LINE__);
    return cursor_ < maps_.size();
}

KivuUnixOwnerGroupMap* KivuUnixOwnerGroupMapList::_getNext() {
    if (!iterating_ || cursor_ >= maps_.size()) throw luzo::_rt::LuzoIllegalStateException(clazz_, __LINE__);
    return maps_[cursor_++].get();
}

bool KivuUnixOwnerGroupMapList::makeMapping(LuzoFileAttributes& attributes, bool emptyMatchesAll) const {
    for (const auto& map : maps_) {
        if (map->makeMapping(attributes, emptyMatchesAll)) return true;
    }
    return false;
}

void KivuUnixOwnerGroupMapList::_load(const std::string& text) {
    KivuUnixOwnerGroupMapsParser parser(text, forUser_);
    parser.init();
    while (parser.hasNext()) {
        maps_.emplace_back(parser.createNext());
    }
}

KivuUnixOwnerMapList* KivuUnixOwnerMapList::createInstance() {
    return allocate<KivuUnixOwnerMapList>(CLAZZ, __LINE__);
}

KivuUnixOwnerMapList* KivuUnixOwnerMapList::createInstanceByLoad(const std::string& text) {
    std::unique_ptr<KivuUnixOwnerMapList> list(createInstance());
    list->_load(text);
    return list.release();
}

void KivuUnixOwnerMapList::validate(const std::string& text) {
    KivuUnixOwnerMapList list;
    list._load(text);
}

KivuUnixOwnerMapList* KivuUnixOwnerMapList::createClone() const {
    return copyOf(*this, CLAZZ, __LINE__);
}

KivuUnixGroupMapList* KivuUnixGroupMapList::createInstance() {
    return allocate<KivuUnixGroupMapList>(CLAZZ, __LINE__);
}

KivuUnixGroupMapList* KivuUnixGroupMapList::createInstanceByLoad(const std::string& text) {
    std::unique_ptr<KivuUnixGroupMapList> list(createInstance());
    list->_load(text);
    return list.release();
}

void KivuUnixGroupMapList::validate(const std::string& text) {
    KivuUnixGroupMapList list;
    list._load(text);
}

KivuUnixGroupMapList* KivuUnixGroupMapList::createClone() const {
    return copyOf(*this, CLAZZ, __LINE__);
}

KivuUnixOwnerGroupMapsParser* KivuUnixOwnerGroupMapsParser::createInstance(const std::string& text, bool forUser) {
    try {
        return new KivuUnixOwnerGroupMapsParser(text, forUser);
    } catch (const std::bad_alloc& e) {
        throw luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivuUnixOwnerGroupMapsParser::init() {
    position_ = 0;
    ended_ = false;
    next_ = readNext();
}

KivuUnixOwnerGroupMap* KivuUnixOwnerGroupMapsParser::createNext() {
    if (next_ == nullptr) throw luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    std::unique_ptr<KivuUnixOwnerGroupMap> current = std::move(next_);
    next_ = readNext();
    return current.release();
}

std::unique_ptr<KivuUnixOwnerGroupMap> KivuUnixOwnerGroupMapsParser::readNext() {
    if (ended_ || position_ >= text_.size()) {
        ended_ = true;
        return nullptr;
    }
    size_t comma = text_.find(',', position_);
    std::string item = text_.substr(position_, comma == std::string::npos ? std::string::npos : comma - position_);
    position_ = comma == std::string::npos ? text_.size() : comma + 1;
    if (item.empty()) {
        ended_ = true;
        return nullptr;
    }
    std::unique_ptr<KivuUnixOwnerGroupMap> map;
    if (forUser_) {
        map.reset(KivuUnixOwnerMap::createInstance());
    } else {
        map.reset(KivuUnixGroupMap::createInstance());
    }
    map->setFromTo(item);
    return map;
}

KivuUnixOwnerGroupSpecifier* KivuUnixOwnerGroupSpecifier::createInstance() {
    return allocate<KivuUnixOwnerGroupSpecifier>(CLAZZ, __LINE__);
}

KivuUnixOwnerGroupSpecifier* KivuUnixOwnerGroupSpecifier::createInstanceByLoad(const std::string& text) {
    std::unique_ptr<KivuUnixOwnerGroupSpecifier> specifier(createInstance());
    specifier->load(text);
    return specifier.release();
}

void KivuUnixOwnerGroupSpecifier::validate(const std::string& text) {
    KivuUnixOwnerGroupSpecifier specifier;
    specifier.load(text);
}

void KivuUnixOwnerGroupSpecifier::load(const std::string& text) {
    size_t colon = text.find(':');
    if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
        throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    owner_ = text.substr(0, colon);
    group_ = colon == std::string::npos ? std::string() : text.substr(colon + 1);
}

std::string KivuUnixOwnerGroupSpecifier::getUsermap() const {
    return owner_.empty() ? std::string() : "*:" + owner_;
}

std::string KivuUnixOwnerGroupSpecifier::getGroupmap() const {
    return group_.empty() ? std::string() : "*:" + group_;
}

}  // namespace _kiv::util
