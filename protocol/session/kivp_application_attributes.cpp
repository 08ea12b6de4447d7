#include "protocol/session/kivp_application_attributes.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;

namespace {

constexpr uint8_t TYPE_STRING_ = 1;
constexpr uint8_t TYPE_UINT8_ = 2;
constexpr uint8_t TYPE_UINT16_ = 3;
constexpr uint8_t TYPE_UINT32_ = 4;
constexpr uint8_t TYPE_UINT64_ = 5;

constexpr uint8_t ID_APPLICATION_NAME_ = 1;

// Ids the add operations take: the application name, and the free range.
bool isFreeId(uint8_t id) { return id >= 64; }

template <class Value>
KivpApplicationAttribute* createAttribute(const char* clazz, int32_t line, uint8_t id, const Value& value) {
    try {
        return new KivpApplicationAttribute(id, value);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(clazz, line, e);
    }
}

}  // namespace

KivpApplicationAttribute::KivpApplicationAttribute(uint8_t id, const std::string& value)
    : type_(TYPE_STRING_), id_(id), string_(value) {}
KivpApplicationAttribute::KivpApplicationAttribute(uint8_t id, uint8_t value) noexcept
    : type_(TYPE_UINT8_), id_(id), uint8_(value) {}
KivpApplicationAttribute::KivpApplicationAttribute(uint8_t id, uint16_t value) noexcept
    : type_(TYPE_UINT16_), id_(id), uint16_(value) {}
KivpApplicationAttribute::KivpApplicationAttribute(uint8_t id, uint32_t value) noexcept
    : type_(TYPE_UINT32_), id_(id), uint32_(value) {}
KivpApplicationAttribute::KivpApplicationAttribute(uint8_t id, uint64_t value) noexcept
    : type_(TYPE_UINT64_), id_(id), uint64_(value) {}

KivpApplicationAttribute::~KivpApplicationAttribute() = default;

KivpApplicationAttribute* KivpApplicationAttribute::createAsString(uint8_t id, const std::string& value) {
    return createAttribute(CLAZZ, __LINE__, id, value);
}
KivpApplicationAttribute* KivpApplicationAttribute::createAsUint8(uint8_t id, uint8_t value) {
    return createAttribute(CLAZZ, __LINE__, id, value);
}
KivpApplicationAttribute* KivpApplicationAttribute::createAsUint16(uint8_t id, uint16_t value) {
    return createAttribute(CLAZZ, __LINE__, id, value);
}
KivpApplicationAttribute* KivpApplicationAttribute::createAsUint32(uint8_t id, uint32_t value) {
    return createAttribute(CLAZZ, __LINE__, id, value);
}
KivpApplicationAttribute* KivpApplicationAttribute::createAsUint64(uint8_t id, uint64_t value) {
    return createAttribute(CLAZZ, __LINE__, id, value);
}
KivpApplicationAttribute* KivpApplicationAttribute::createApplicationName(const std::string& value) {
    return createAsString(ID_APPLICATION_NAME_, value);
}

KivpApplicationAttribute* KivpApplicationAttribute::createClone() const {
    try {
        return new KivpApplicationAttribute(*this);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivpApplicationAttribute::_requireType(uint8_t type, int32_t line) const {
    if (type_ != type) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "The attribute is of another type.");
    }
}

const std::string& KivpApplicationAttribute::getString() const {
    _requireType(TYPE_STRING_, __LINE__);
    return string_;
}
void KivpApplicationAttribute::setString(const std::string& value) {
    _requireType(TYPE_STRING_, __LINE__);
    try {
        string_ = value;
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}
uint8_t KivpApplicationAttribute::getUint8() const {
    _requireType(TYPE_UINT8_, __LINE__);
    return uint8_;
}
void KivpApplicationAttribute::setUint8(uint8_t value) {
    _requireType(TYPE_UINT8_, __LINE__);
    uint8_ = value;
}
uint16_t KivpApplicationAttribute::getUint16() const {
    _requireType(TYPE_UINT16_, __LINE__);
    return uint16_;
}
void KivpApplicationAttribute::setUint16(uint16_t value) {
    _requireType(TYPE_UINT16_, __LINE__);
    uint16_ = value;
}
uint32_t KivpApplicationAttribute::getUint32() const {
    _requireType(TYPE_UINT32_, __LINE__);
    return uint32_;
}
void KivpApplicationAttribute::setUint32(uint32_t value) {
    _requireType(TYPE_UINT32_, __LINE__);
    uint32_ = value;
}
uint64_t KivpApplicationAttribute::getUint64() const {
    _requireType(TYPE_UINT64_, __LINE__);
    return uint64_;
}
void KivpApplicationAttribute::setUint64(uint64_t value) {
    _requireType(TYPE_UINT64_, __LINE__);
    uint64_ = value;
}

void KivpApplicationAttribute::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpApplicationAttribute::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

KivpApplicationAttributes::~KivpApplicationAttributes() {
    index_.clear();
    attributes_.clear();
}

void KivpApplicationAttributes::setApplicationName(const std::string& name) {
    _addAttributeAsString(ID_APPLICATION_NAME_, name, true);
}

void KivpApplicationAttributes::addAttributeAsString(uint8_t id, const std::string& value) {
    const bool name = id == ID_APPLICATION_NAME_;
    if (!name && !isFreeId(id)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The attribute id is reserved.");
    }
    _addAttributeAsString(id, value, name);
}

void KivpApplicationAttributes::addAttributeAsUint8(uint8_t id, uint8_t value) {
    if (!isFreeId(id)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The attribute id is reserved.");
    }
    _addAttributeAsUint8(id, value, false);
}

void KivpApplicationAttributes::addAttributeAsUint16(uint8_t id, uint16_t value) {
    if (!isFreeId(id)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The attribute id is reserved.");
    }
    _addAttributeAsUint16(id, value, false);
}

void KivpApplicationAttributes::addAttributeAsUint32(uint8_t id, uint32_t value) {
    if (!isFreeId(id)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The attribute id is reserved.");
    }
    _addAttributeAsUint32(id, value, false);
}

void KivpApplicationAttributes::addAttributeAsUint64(uint8_t id, uint64_t value) {
    if (!isFreeId(id)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The attribute id is reserved.");
    }
    _addAttributeAsUint64(id, value, false);
}

template <class Value, class Update, class Log>
void KivpApplicationAttributes::_add(uint8_t id, const Value& value, bool replaceAllowed, Update update, Log log) {
    std::lock_guard<std::mutex> lock(mutex_);
    KivpApplicationAttribute* present = _find(id);
    if (present != nullptr) {
        if (!replaceAllowed) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The attribute id is already present.");
        }
        update(*present);
        log(false);
        return;
    }
    std::unique_ptr<KivpApplicationAttribute> created(createAttribute(CLAZZ, __LINE__, id, value));
    try {
        index_.emplace(id, created.get());
        try {
            attributes_.push_back(std::move(created));
        } catch (...) {
            index_.erase(id);
            throw;
        }
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    log(true);
}

void KivpApplicationAttributes::_addAttributeAsString(uint8_t id, const std::string& value, bool replaceAllowed) {
    _add(
        id, value, replaceAllowed, [&](KivpApplicationAttribute& a) { a.setString(value); },
        [&](bool added) {
            if (added) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "add_attr_as_string added id=%u, %s", unsigned{id}, value.c_str());
            } else {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "add_attr_as_string updated id=%u, %s", unsigned{id},
                              value.c_str());
            }
        });
}

void KivpApplicationAttributes::_addAttributeAsUint8(uint8_t id, uint8_t value, bool replaceAllowed) {
    _add(
        id, value, replaceAllowed, [&](KivpApplicationAttribute& a) { a.setUint8(value); },
        [&](bool added) {
            if (added) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "add_attr_as_uint8 added id=%u, %u", unsigned{id}, unsigned{value});
            } else {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "add_attr_as_uint8 updated id=%u, %u", unsigned{id},
                              unsigned{value});
            }
        });
}

void KivpApplicationAttributes::_addAttributeAsUint16(uint8_t id, uint16_t value, bool replaceAllowed) {
    _add(
        id, value, replaceAllowed, [&](KivpApplicationAttribute& a) { a.setUint16(value); },
        [&](bool added) {
            if (added) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "add_attr_as_uint16 added : id=%u, %u", unsigned{id},
                              unsigned{value});
            } else {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "add_attr_as_uint16 updated id=%u, %u", unsigned{id},
                              unsigned{value});
            }
        });
}

void KivpApplicationAttributes::_addAttributeAsUint32(uint8_t id, uint32_t value, bool replaceAllowed) {
    _add(
        id, value, replaceAllowed, [&](KivpApplicationAttribute& a) { a.setUint32(value); },
        [&](bool added) {
            if (added) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "add_attr_as_uint32 added id=%u, %u", unsigned{id},
                              static_cast<unsigned>(value));
            } else {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "add_attr_as_uint32 updated id=%u, %u", unsigned{id},
                              static_cast<unsigned>(value));
            }
        });
}

void KivpApplicationAttributes::_addAttributeAsUint64(uint8_t id, uint64_t value, bool replaceAllowed) {
    _add(
        id, value, replaceAllowed, [&](KivpApplicationAttribute& a) { a.setUint64(value); },
        [&](bool added) {
            if (added) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "add_attr_as_uint64 added id=%u, %llu", unsigned{id},
                              static_cast<unsigned long long>(value));
            } else {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "add_attr_as_uint64 updated id=%u, %llu", unsigned{id},
                              static_cast<unsigned long long>(value));
            }
        });
}

KivpApplicationAttribute* KivpApplicationAttributes::_find(uint8_t id) const {
    const auto found = index_.find(id);
    if (found == index_.end()) {
        return nullptr;
    }
    if (found->second == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The attribute index is broken.");
    }
    return found->second;
}

bool KivpApplicationAttributes::hasAttributes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !attributes_.empty();
}

bool KivpApplicationAttributes::hasApplicationName() {
    std::lock_guard<std::mutex> lock(mutex_);
    return _find(ID_APPLICATION_NAME_) != nullptr;
}

const std::string& KivpApplicationAttributes::getApplicationName() {
    std::lock_guard<std::mutex> lock(mutex_);
    const KivpApplicationAttribute* name = _find(ID_APPLICATION_NAME_);
    if (name == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No application name is set.");
    }
    return name->getString();
}

void KivpApplicationAttributes::resetIterator() noexcept { cursor_ = attributes_.begin(); }

bool KivpApplicationAttributes::hasNext() const noexcept { return cursor_ != attributes_.end(); }

bool KivpApplicationAttributes::hasNextAsString() const noexcept { return hasNext() && (*cursor_)->hasString(); }
bool KivpApplicationAttributes::hasNextAsUint8() const noexcept { return hasNext() && (*cursor_)->hasUint8(); }
bool KivpApplicationAttributes::hasNextAsUint16() const noexcept { return hasNext() && (*cursor_)->hasUint16(); }
bool KivpApplicationAttributes::hasNextAsUint32() const noexcept { return hasNext() && (*cursor_)->hasUint32(); }
bool KivpApplicationAttributes::hasNextAsUint64() const noexcept { return hasNext() && (*cursor_)->hasUint64(); }

const KivpApplicationAttribute& KivpApplicationAttributes::_nextOfType(uint8_t type, int32_t line) const {
    if (!hasNext()) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "No attribute is left.");
    }
    if (!(*cursor_)->_isType(type)) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "The next attribute is of another type.");
    }
    return **cursor_;
}

void KivpApplicationAttributes::nextAsString(uint8_t& id, std::string& value) {
    const KivpApplicationAttribute& next = _nextOfType(TYPE_STRING_, __LINE__);
    try {
        value = next.getString();
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    id = next.getId();
    ++cursor_;
}

void KivpApplicationAttributes::nextAsUint8(uint8_t& id, uint8_t& value) {
    const KivpApplicationAttribute& next = _nextOfType(TYPE_UINT8_, __LINE__);
    value = next.getUint8();
    id = next.getId();
    ++cursor_;
}

void KivpApplicationAttributes::nextAsUint16(uint8_t& id, uint16_t& value) {
    const KivpApplicationAttribute& next = _nextOfType(TYPE_UINT16_, __LINE__);
    value = next.getUint16();
    id = next.getId();
    ++cursor_;
}

void KivpApplicationAttributes::nextAsUint32(uint8_t& id, uint32_t& value) {
    const KivpApplicationAttribute& next = _nextOfType(TYPE_UINT32_, __LINE__);
    value = next.getUint32();
    id = next.getId();
    ++cursor_;
}

void KivpApplicationAttributes::nextAsUint64(uint8_t& id, uint64_t& value) {
    const KivpApplicationAttribute& next = _nextOfType(TYPE_UINT64_, __LINE__);
    value = next.getUint64();
    id = next.getId();
    ++cursor_;
}

void KivpApplicationAttributes::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpApplicationAttributes::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

}  // namespace _kiv::proto
