#pragma once

// The property records are written as tables: one macro per record lists every accessor once,
// and the record class, its copy and its destructor expand that table. The command properties and
// the terminal's settings expand the same tables into their forwarding faces.
//
// A table is a macro taking one macro per row kind, in this order:
//   FIELD(slot, type, member, getter, setter, default)   getter and setter that only store
//   CHECKED(slot, type, member, getter, setter, default) stored getter; the setter checks and is written by hand
//   GETTER(slot, type, member, getter, default)          stored getter; a compound METHOD row sets the field
//   SECRET(member, getter, setter)                       a text overwritten before it is replaced or released
//   TEXTS(member, adder, counter, getter)                an ordered list of texts read by index
//   METHOD(slot, result, name, params, args, qualifier)  an operation written by hand; args forward params
// slot: P plain, V virtual, S static (METHOD only), VSG virtual with the setter declared first (FIELD
// only). The virtual rows stand in the order of the record's virtual operations.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "runtime/kiv_text.h"

namespace kiv::_prop {

// Scalars travel by value, texts and nested records by constant reference.
template <class T>
using KivPropertyArg = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

template <class T>
const T& kivPropertyAt(const std::vector<T>& list, uint64_t index, const char* clazz, int32_t line) {
    if (index >= list.size()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(clazz, line);
    }
    return list[static_cast<size_t>(index)];
}

// The old text is overwritten in place before the new one takes its buffer.
inline void kivPropertyReplaceSecret(std::string& secret, const std::string& value) {
    if (&secret == &value) {
        return;
    }
    ::_kiv::_rt::tsclear(secret);
    secret = value;
}

}  // namespace kiv::_prop

#define KIV_PROP_SLOT_P
#define KIV_PROP_SLOT_V virtual
#define KIV_PROP_SLOT_VSG virtual
#define KIV_PROP_SLOT_S static

#define KIV_PROP_IGNORE(...)

// Accessor declarations, in the class body.
#define KIV_PROP_GET_(slot, type, member, getter) \
    KIV_PROP_SLOT_##slot ::kiv::_prop::KivPropertyArg<type> getter() const { return member; }
#define KIV_PROP_SET_(slot, type, member, setter) \
    KIV_PROP_SLOT_##slot void setter(::kiv::_prop::KivPropertyArg<type> value) { member = value; }
#define KIV_PROP_DECLARE_FIELD_P(type, member, getter, setter) \
    KIV_PROP_GET_(P, type, member, getter) KIV_PROP_SET_(P, type, member, setter)
#define KIV_PROP_DECLARE_FIELD_V(type, member, getter, setter) \
    KIV_PROP_GET_(V, type, member, getter) KIV_PROP_SET_(V, type, member, setter)
#define KIV_PROP_DECLARE_FIELD_VSG(type, member, getter, setter) \
    KIV_PROP_SET_(V, type, member, setter) KIV_PROP_GET_(V, type, member, getter)
#define KIV_PROP_DECLARE_FIELD(slot, type, member, getter, setter, dflt) \
    KIV_PROP_DECLARE_FIELD_##slot(type, member, getter, setter)
#define KIV_PROP_DECLARE_CHECKED(slot, type, member, getter, setter, dflt) \
    KIV_PROP_GET_(slot, type, member, getter)                              \
    KIV_PROP_SLOT_##slot void setter(::kiv::_prop::KivPropertyArg<type> value);
#define KIV_PROP_DECLARE_GETTER(slot, type, member, getter, dflt) KIV_PROP_GET_(slot, type, member, getter)
#define KIV_PROP_DECLARE_SECRET(member, getter, setter)          \
    const std::string& getter() const { return member; }         \
    void setter(const std::string& value) { ::kiv::_prop::kivPropertyReplaceSecret(member, value); }
#define KIV_PROP_DECLARE_TEXTS(member, adder, counter, getter)                    \
    void adder(const std::string& value) { member.push_back(value); }             \
    uint64_t counter() const { return member.size(); }                            \
    const std::string& getter(uint64_t index) const {                             \
        return ::kiv::_prop::kivPropertyAt(member, index, CLAZZ, __LINE__);       \
    }
#define KIV_PROP_DECLARE_METHOD(slot, result, name, params, args, qualifier) \
    KIV_PROP_SLOT_##slot result name params qualifier;

#define KIV_PROP_DECLARE_ACCESSORS(TABLE)                                                                   \
    TABLE(KIV_PROP_DECLARE_FIELD, KIV_PROP_DECLARE_CHECKED, KIV_PROP_DECLARE_GETTER, KIV_PROP_DECLARE_SECRET, \
          KIV_PROP_DECLARE_TEXTS, KIV_PROP_DECLARE_METHOD)

// Data members with the values of a new record.
#define KIV_PROP_MEMBER_FIELD(slot, type, member, getter, setter, dflt) type member{dflt};
#define KIV_PROP_MEMBER_GETTER(slot, type, member, getter, dflt) type member{dflt};
#define KIV_PROP_MEMBER_SECRET(member, getter, setter) std::string member;
#define KIV_PROP_MEMBER_TEXTS(member, adder, counter, getter) std::vector<std::string> member;

#define KIV_PROP_DECLARE_MEMBERS(TABLE)                                                             \
    TABLE(KIV_PROP_MEMBER_FIELD, KIV_PROP_MEMBER_FIELD, KIV_PROP_MEMBER_GETTER, KIV_PROP_MEMBER_SECRET, \
          KIV_PROP_MEMBER_TEXTS, KIV_PROP_IGNORE)

// Deep copy of every tabled member from `other`.
#define KIV_PROP_COPY_FIELD(slot, type, member, getter, setter, dflt) member = other.member;
#define KIV_PROP_COPY_GETTER(slot, type, member, getter, dflt) member = other.member;
#define KIV_PROP_COPY_SECRET(member, getter, setter) ::kiv::_prop::kivPropertyReplaceSecret(member, other.member);
#define KIV_PROP_COPY_TEXTS(member, adder, counter, getter) member = other.member;

#define KIV_PROP_COPY_MEMBERS(TABLE)                                                                   \
    TABLE(KIV_PROP_COPY_FIELD, KIV_PROP_COPY_FIELD, KIV_PROP_COPY_GETTER, KIV_PROP_COPY_SECRET,         \
          KIV_PROP_COPY_TEXTS, KIV_PROP_IGNORE)

// Overwrites the secrets, for destructors.
#define KIV_PROP_WIPE_SECRET(member, getter, setter) ::_kiv::_rt::tsclear(member);

#define KIV_PROP_WIPE_SECRETS(TABLE) \
    TABLE(KIV_PROP_IGNORE, KIV_PROP_IGNORE, KIV_PROP_IGNORE, KIV_PROP_WIPE_SECRET, KIV_PROP_IGNORE, KIV_PROP_IGNORE)
