/*
 * Declares a body that carries one string or unsigned integer with an id, and a bundle that keeps
 * several such bodies in a run. The body's setters and getters share type_ and value_, and a value
 * getter must match the type that was set. In the bundle, setters act on run_.current() and
 * getters on run_.peek(), with a default when no entry is there. When building, call fix after
 * each entry; when reading, call resetIterator once and then next before each entry.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_body_run.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_byte_string.h"

namespace _kiv::proto::msg::_struct::body {

// One typed application attribute: id 25. It holds at most one value.
class KivpStructApplicationAttributeExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructApplicationAttributeExtensionBody";
    static constexpr uint8_t ID_ = 25;

    // These numbers go out as the type byte, so changing one breaks peers that use the old values.
    static constexpr uint8_t TYPE_NONE_ = 0;
    static constexpr uint8_t TYPE_STRING_ = 1;
    static constexpr uint8_t TYPE_UINT8_ = 2;
    static constexpr uint8_t TYPE_UINT16_ = 3;
    static constexpr uint8_t TYPE_UINT32_ = 4;
    static constexpr uint8_t TYPE_UINT64_ = 5;

    KivpStructApplicationAttributeExtensionBody() = default;
    ~KivpStructApplicationAttributeExtensionBody() override;

    void setId(uint8_t id) noexcept { id_ = id; }
    uint8_t getId() const noexcept { return id_; }
    void _set_id(uint8_t id) noexcept { id_ = id; }
    bool isType(uint8_t type) const noexcept { return type_ == type; }

    // Replaces any value. A string too long for the body's 16-bit length is refused.
    void setStringBytes(size_t length, const void* bytes);
    // The number setters throw when the body already has a type or a value; they do not replace
    // it.
    void setUint8(uint8_t value);
    void setUint16(uint16_t value);
    void setUint32(uint32_t value);
    void setUint64(uint64_t value);
    [[noreturn]] void setDouble(double value);
    [[noreturn]] void setFloat(float value);

    uint16_t getStringBytesLength() const;
    const uint8_t* getStringBytesPtr() const;
    uint8_t getUint8() const;
    uint16_t getUint16() const;
    uint32_t getUint32() const;
    uint64_t getUint64() const;
    [[noreturn]] double getDouble() const;
    [[noreturn]] float getFloat() const;

    // Points value_ at the given bytes and leaves type_ alone, so _set_type must go with it for
    // the getters to accept the value.
    void _set_attr(uint16_t length, void* bytes) noexcept { value_.point(length, bytes); }
    void _set_type(uint8_t type) noexcept { type_ = type; }
    void _destruct() noexcept;

    uint16_t _length() override;
    void _fix2send() override;
    // Does nothing, as s_recv checks the lengths while it reads.
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    void _setNumber(uint8_t type, uint64_t value, size_t size);
    uint64_t _getNumber(uint8_t type, size_t size) const;

    uint8_t type_ = TYPE_NONE_;
    uint8_t id_ = 0;
    KivpStructOwnedBytes value_;
    // Holds the bytes that value_ points into after s_recv, so it must not be released while
    // value_ is in use.
    KivpStructReceiveBuffer received_;
};

// A run of id-25 bodies; setters work on the current entry and create it on first use.
class KivpStructApplicationAttributeExtensionBundle
    : public KivpStructBodyRunBundle<KivpStructApplicationAttributeExtensionBody,
                                     KivpStructApplicationAttributeExtensionBody::ID_> {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructApplicationAttributeExtensionBundle";

    KivpStructApplicationAttributeExtensionBundle() : KivpStructBodyRunBundle(CLAZZ) {}
    ~KivpStructApplicationAttributeExtensionBundle() override;

    // An entry that was set but not fixed is neither counted by size nor sent.
    void fix() { run_.fix(); }
    size_t size() const noexcept { return run_.size(); }
    void resetIterator() noexcept { run_.resetIterator(); }
    bool hasNext() const noexcept { return run_.hasNext(); }
    // Throws at the end of the run, so ask hasNext first.
    void next() { run_.next(); }

    void setId(uint8_t id) { run_.current()->setId(id); }
    void setStringBytes(size_t length, const void* bytes) { run_.current()->setStringBytes(length, bytes); }
    void setUint8(uint8_t value) { run_.current()->setUint8(value); }
    void setUint16(uint16_t value) { run_.current()->setUint16(value); }
    void setUint32(uint32_t value) { run_.current()->setUint32(value); }
    void setUint64(uint64_t value) { run_.current()->setUint64(value); }
    // run_.current() runs first, so an entry is created even though the call then throws.
    [[noreturn]] void setDouble(double value) { run_.current()->setDouble(value); }
    [[noreturn]] void setFloat(float value) { run_.current()->setFloat(value); }

    uint8_t getId() const noexcept { return run_.peek() != nullptr ? run_.peek()->getId() : 0; }
    bool isType(uint8_t type) const noexcept { return run_.peek() != nullptr && run_.peek()->isType(type); }
    uint16_t getStringBytesLength() const { return run_.peek() != nullptr ? run_.peek()->getStringBytesLength() : 0; }
    const uint8_t* getStringBytesPtr() const {
        return run_.peek() != nullptr ? run_.peek()->getStringBytesPtr() : nullptr;
    }
    // The 0 is for a missing entry; an entry of another type throws, as its body does.
    uint8_t getUint8() const { return run_.peek() != nullptr ? run_.peek()->getUint8() : 0; }
    uint16_t getUint16() const { return run_.peek() != nullptr ? run_.peek()->getUint16() : 0; }
    uint32_t getUint32() const { return run_.peek() != nullptr ? run_.peek()->getUint32() : 0; }
    uint64_t getUint64() const { return run_.peek() != nullptr ? run_.peek()->getUint64() : 0; }
    // Not marked noreturn, unlike the setters: it gives 0 when there is no entry and throws when
    // there is one.
    double getDouble() const;
    float getFloat() const;

private:
    void _m_destruct() noexcept { run_._destruct(); }
    void _m_destructAppAttrs() noexcept { run_._destructEntries(); }
};

}  // namespace _kiv::proto::msg::_struct::body
