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

template <class Value>
const Value& KivpApplicationAttribute::_value(uint8_t type, const Value& field, int32_t line) const {
    _requireType(type, line);
    return field;
}

template <class Value>
void KivpApplicationAttribute::_assign(uint8_t type, Value& field, const Value& value, int32_t line) {
    _requireType(type, line);
    try {
        field = value;
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

const std::string& KivpApplicationAttribute::getString() const { return _value(TYPE_STRING_, string_, __LINE__); }
void KivpApplicationAttribute::setString(const std::string& value) { _assign(TYPE_STRING_, string_, value, __LINE__); }
uint8_t KivpApplicationAttribute::getUint8() const { return _value(TYPE_UINT8_, uint8_, __LINE__); }
void KivpApplicationAttribute::setUint8(uint8_t value) { _assign(TYPE_UINT8_, uint8_, value, __LINE__); }
uint16_t KivpApplicationAttribute::getUint16() const { return _value(TYPE_UINT16_, uint16_, __LINE__); }
void KivpApplicationAttribute::setUint16(uint16_t value) { _assign(TYPE_UINT16_, uint16_, value, __LINE__); }
uint32_t KivpApplicationAttribute::getUint32() const { return _value(TYPE_UINT32_, uint32_, __LINE__); }
void KivpApplicationAttribute::setUint32(uint32_t value) { _assign(TYPE_UINT32_, uint32_, value, __LINE__); }
uint64_t KivpApplicationAttribute::getUint64() const { return _value(TYPE_UINT64_, uint64_, __LINE__); }
void KivpApplicationAttribute::setUint64(uint64_t value) { _assign(TYPE_UINT64_, uint64_, value, __LINE__); }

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

template <class Value>
void KivpApplicationAttributes::_addFree(uint8_t id, Value value, void (KivpApplicationAttributes::*add)(uint8_t, Value, bool),
                                         int32_t line) {
    if (!isFreeId(id)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, line, "The attribute id is reserved.");
    }
    (this->*add)(id, value, false);
}

void KivpApplicationAttributes::addAttributeAsUint8(uint8_t id, uint8_t value) {
    _addFree(id, value, &KivpApplicationAttributes::_addAttributeAsUint8, __LINE__);
}

void KivpApplicationAttributes::addAttributeAsUint16(uint8_t id, uint16_t value) {
    _addFree(id, value, &KivpApplicationAttributes::_addAttributeAsUint16, __LINE__);
}

void KivpApplicationAttributes::addAttributeAsUint32(uint8_t id, uint32_t value) {
    _addFree(id, value, &KivpApplicationAttributes::_addAttributeAsUint32, __LINE__);
}

void KivpApplicationAttributes::addAttributeAsUint64(uint8_t id, uint64_t value) {
    _addFree(id, value, &KivpApplicationAttributes::_addAttributeAsUint64, __LINE__);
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

template <class Value, class Get>
void KivpApplicationAttributes::_next(uint8_t type, uint8_t& id, Value& value, Get get, int32_t line) {
    const KivpApplicationAttribute& next = _nextOfType(type, line);
    try {
        value = (next.*get)();
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    id = next.getId();
    ++cursor_;
}

void KivpApplicationAttributes::nextAsString(uint8_t& id, std::string& value) {
    _next(TYPE_STRING_, id, value, &KivpApplicationAttribute::getString, __LINE__);
}

void KivpApplicationAttributes::nextAsUint8(uint8_t& id, uint8_t& value) {
    _next(TYPE_UINT8_, id, value, &KivpApplicationAttribute::getUint8, __LINE__);
}

void KivpApplicationAttributes::nextAsUint16(uint8_t& id, uint16_t& value) {
    _next(TYPE_UINT16_, id, value, &KivpApplicationAttribute::getUint16, __LINE__);
}

void KivpApplicationAttributes::nextAsUint32(uint8_t& id, uint32_t& value) {
    _next(TYPE_UINT32_, id, value, &KivpApplicationAttribute::getUint32, __LINE__);
}

void KivpApplicationAttributes::nextAsUint64(uint8_t& id, uint64_t& value) {
    _next(TYPE_UINT64_, id, value, &KivpApplicationAttribute::getUint64, __LINE__);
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
