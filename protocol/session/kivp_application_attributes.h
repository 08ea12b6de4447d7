#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/kiv_inter_process.h"

namespace _kiv::proto {

// One typed value that a side of a session tells the other about its application. Id 1 is the
// application name; ids 64 to 255 are free for other attributes.
class KivpApplicationAttribute : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpApplicationAttribute";

    // New attributes on the heap; the caller owns them.
    static KivpApplicationAttribute* createAsString(uint8_t id, const std::string& value);
    static KivpApplicationAttribute* createAsUint8(uint8_t id, uint8_t value);
    static KivpApplicationAttribute* createAsUint16(uint8_t id, uint16_t value);
    static KivpApplicationAttribute* createAsUint32(uint8_t id, uint32_t value);
    static KivpApplicationAttribute* createAsUint64(uint8_t id, uint64_t value);
    static KivpApplicationAttribute* createApplicationName(const std::string& value);

    KivpApplicationAttribute() = default;
    KivpApplicationAttribute(uint8_t id, const std::string& value);
    KivpApplicationAttribute(uint8_t id, uint8_t value) noexcept;
    KivpApplicationAttribute(uint8_t id, uint16_t value) noexcept;
    KivpApplicationAttribute(uint8_t id, uint32_t value) noexcept;
    KivpApplicationAttribute(uint8_t id, uint64_t value) noexcept;
    KivpApplicationAttribute(const KivpApplicationAttribute& other) = default;
    KivpApplicationAttribute& operator=(const KivpApplicationAttribute& other) = default;
    ~KivpApplicationAttribute() override;

    KivpApplicationAttribute* createClone() const;

    uint8_t getId() const noexcept { return id_; }
    // 1 string, 2 uint8, 3 uint16, 4 uint32, 5 uint64 (the codes of the wire's attribute bundle); 0 none.
    uint8_t getType() const noexcept { return type_; }
    bool hasString() const noexcept { return _isType(1); }
    bool hasUint8() const noexcept { return _isType(2); }
    bool hasUint16() const noexcept { return _isType(3); }
    bool hasUint32() const noexcept { return _isType(4); }
    bool hasUint64() const noexcept { return _isType(5); }
    bool _isType(uint8_t type) const noexcept { return type_ == type; }

    // Each raises LuzoIllegalStateException when the attribute is of another type.
    const std::string& getString() const;
    void setString(const std::string& value);
    uint8_t getUint8() const;
    void setUint8(uint8_t value);
    uint16_t getUint16() const;
    void setUint16(uint16_t value);
    uint32_t getUint32() const;
    void setUint32(uint32_t value);
    uint64_t getUint64() const;
    void setUint64(uint64_t value);

    // Attributes never go to another process: both raise KivInterProcessException.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

private:
    void _requireType(uint8_t type, int32_t line) const;
    // The field after a type check; assigning maps bad_alloc to LuzoStdException.
    template <class Value>
    const Value& _value(uint8_t type, const Value& field, int32_t line) const;
    template <class Value>
    void _assign(uint8_t type, Value& field, const Value& value, int32_t line);

    uint8_t type_ = 0;
    uint8_t id_ = 0;
    std::string string_;
    uint8_t uint8_ = 0;
    uint16_t uint16_ = 0;
    uint32_t uint32_ = 0;
    uint64_t uint64_ = 0;
};

// The attributes of one side, in the order they were first added and found by id. Adding
// refuses ids 0 and 2 to 63; id 1 takes a string only and may be replaced; an id from 64 up is
// added once. Iteration takes no lock: one thread walks the set while nobody adds to it.
class KivpApplicationAttributes : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpApplicationAttributes";

    KivpApplicationAttributes() = default;
    KivpApplicationAttributes(const KivpApplicationAttributes&) = delete;
    KivpApplicationAttributes& operator=(const KivpApplicationAttributes&) = delete;
    ~KivpApplicationAttributes() override;

    void setApplicationName(const std::string& name);
    void addAttributeAsString(uint8_t id, const std::string& value);
    void addAttributeAsUint8(uint8_t id, uint8_t value);
    void addAttributeAsUint16(uint8_t id, uint16_t value);
    void addAttributeAsUint32(uint8_t id, uint32_t value);
    void addAttributeAsUint64(uint8_t id, uint64_t value);

    bool hasAttributes();
    bool hasApplicationName();
    // LuzoIllegalStateException without an application name.
    const std::string& getApplicationName();

    void resetIterator() noexcept;
    bool hasNext() const noexcept;
    bool hasNextAsString() const noexcept;
    bool hasNextAsUint8() const noexcept;
    bool hasNextAsUint16() const noexcept;
    bool hasNextAsUint32() const noexcept;
    bool hasNextAsUint64() const noexcept;
    // The attribute under the cursor, which then moves on; LuzoIllegalStateException, with the
    // cursor left where it is, at the end or on an attribute of another type.
    void nextAsString(uint8_t& id, std::string& value);
    void nextAsUint8(uint8_t& id, uint8_t& value);
    void nextAsUint16(uint8_t& id, uint16_t& value);
    void nextAsUint32(uint8_t& id, uint32_t& value);
    void nextAsUint64(uint8_t& id, uint64_t& value);

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

private:
    using List = std::list<std::unique_ptr<KivpApplicationAttribute>>;

    void _addAttributeAsString(uint8_t id, const std::string& value, bool replaceAllowed);
    void _addAttributeAsUint8(uint8_t id, uint8_t value, bool replaceAllowed);
    void _addAttributeAsUint16(uint8_t id, uint16_t value, bool replaceAllowed);
    void _addAttributeAsUint32(uint8_t id, uint32_t value, bool replaceAllowed);
    void _addAttributeAsUint64(uint8_t id, uint64_t value, bool replaceAllowed);
    // Adds under the set's lock, or updates in place when replacement is allowed; log(added).
    template <class Value, class Update, class Log>
    void _add(uint8_t id, const Value& value, bool replaceAllowed, Update update, Log log);
    // Null when the id is absent.
    KivpApplicationAttribute* _find(uint8_t id) const;
    const KivpApplicationAttribute& _nextOfType(uint8_t type, int32_t line) const;
    // Refuses a reserved id, then adds without replacement.
    template <class Value>
    void _addFree(uint8_t id, Value value, void (KivpApplicationAttributes::*add)(uint8_t, Value, bool), int32_t line);
    // Reads the attribute under the cursor through get, then moves on.
    template <class Value, class Get>
    void _next(uint8_t type, uint8_t& id, Value& value, Get get, int32_t line);

    std::mutex mutex_;
    List attributes_;
    std::unordered_map<uint8_t, KivpApplicationAttribute*> index_;
    List::iterator cursor_ = attributes_.end();
};

}  // namespace _kiv::proto
