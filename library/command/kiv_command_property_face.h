#pragma once

// The command properties are thin faces over the property records: a class body expands a
// record's table once more, so every forwarder keeps the record's name, arguments and result and
// no name is written twice. KIV_COMMAND_RECORD names the record the rows forward to and is
// defined around each expansion.
//
// A row keeps the record's slot unless a face moves it; a move is keyed by the row's getter (or
// operation) name, defined before the expansion:
//   #define KIV_COMMAND_SLOT_<name> ~, <slot>
// Face slots: V virtual; VSG virtual, setter first; LATE virtual, setter first, in a later pass;
// P plain; HIDE protected, the names prefixed with "_"; S static; SKIP not on this face.
//   #define KIV_COMMAND_NOTHROW_<name> ~, noexcept
// declares the row's forwarders not to throw.

#include "library/prop/kiv_property_table.h"

#define KIV_COMMAND_SECOND_(first, second, ...) second
#define KIV_COMMAND_SECOND(...) KIV_COMMAND_SECOND_(__VA_ARGS__)
#define KIV_COMMAND_CAT_(a, b) a##b
#define KIV_COMMAND_CAT(a, b) KIV_COMMAND_CAT_(a, b)

#define KIV_COMMAND_SLOT(name, slot) KIV_COMMAND_SECOND(KIV_COMMAND_SLOT_##name, slot, ~)
#define KIV_COMMAND_NOTHROW(name) KIV_COMMAND_SECOND(KIV_COMMAND_NOTHROW_##name, , ~)

// One forwarder of each shape; `lead` is empty, `virtual` or `static`, `pre` a name prefix.
#define KIV_COMMAND_GET_(lead, pre, type, getter)                                                             \
    lead ::kiv::_prop::KivPropertyArg<type> pre##getter() const KIV_COMMAND_NOTHROW(getter) {                 \
        return KIV_COMMAND_RECORD.getter();                                                                     \
    }
#define KIV_COMMAND_SET_(lead, pre, type, getter, setter)                                                     \
    lead void pre##setter(::kiv::_prop::KivPropertyArg<type> value) KIV_COMMAND_NOTHROW(getter) {             \
        KIV_COMMAND_RECORD.setter(value);                                                                       \
    }
#define KIV_COMMAND_METHOD_(lead, result, name, params, args, qualifier) \
    lead result name params qualifier KIV_COMMAND_NOTHROW(name) { return KIV_COMMAND_RECORD.name args; }

// Pass VIRTUAL: the virtual rows, in table order.
#define KIV_COMMAND_VIRTUAL_FIELD_V(type, getter, setter) \
    KIV_COMMAND_GET_(virtual, , type, getter) KIV_COMMAND_SET_(virtual, , type, getter, setter)
#define KIV_COMMAND_VIRTUAL_FIELD_VSG(type, getter, setter) \
    KIV_COMMAND_SET_(virtual, , type, getter, setter) KIV_COMMAND_GET_(virtual, , type, getter)
#define KIV_COMMAND_VIRTUAL_GETTER_V(type, getter) KIV_COMMAND_GET_(virtual, , type, getter)
#define KIV_COMMAND_VIRTUAL_METHOD_V(result, name, params, args, qualifier) \
    KIV_COMMAND_METHOD_(virtual, result, name, params, args, qualifier)

// Pass LATE: the rows a face makes virtual after the others of their record.
#define KIV_COMMAND_LATE_FIELD_LATE KIV_COMMAND_VIRTUAL_FIELD_VSG

// Pass PLAIN: the public non-virtual rows and the statics.
#define KIV_COMMAND_PLAIN_FIELD_P(type, getter, setter) \
    KIV_COMMAND_GET_(, , type, getter) KIV_COMMAND_SET_(, , type, getter, setter)
#define KIV_COMMAND_PLAIN_GETTER_P(type, getter) KIV_COMMAND_GET_(, , type, getter)
#define KIV_COMMAND_PLAIN_METHOD_P(result, name, params, args, qualifier) \
    KIV_COMMAND_METHOD_(, result, name, params, args, qualifier)
#define KIV_COMMAND_PLAIN_METHOD_S(result, name, params, args, qualifier) \
    static result name params KIV_COMMAND_NOTHROW(name) { return decltype(KIV_COMMAND_RECORD)::name args; }
#define KIV_COMMAND_PLAIN_SECRET_P(getter, setter)                                           \
    const std::string& getter() const { return KIV_COMMAND_RECORD.getter(); }                \
    void setter(const std::string& value) { KIV_COMMAND_RECORD.setter(value); }
#define KIV_COMMAND_PLAIN_TEXTS_P(adder, counter, getter)                                            \
    void adder(const std::string& value) { KIV_COMMAND_RECORD.adder(value); }                        \
    uint64_t counter() const { return KIV_COMMAND_RECORD.counter(); }                                \
    const std::string& getter(uint64_t index) const { return KIV_COMMAND_RECORD.getter(index); }

// Pass HIDDEN: the rows kept for subclasses under "_" names.
#define KIV_COMMAND_HIDDEN_FIELD_HIDE(type, getter, setter) \
    KIV_COMMAND_GET_(, _, type, getter) KIV_COMMAND_SET_(, _, type, getter, setter)

// Pass SHOWN: a subclass's public forwarders to the hidden rows of its base.
#define KIV_COMMAND_SHOWN_FIELD_HIDE(type, getter, setter)                                            \
    ::kiv::_prop::KivPropertyArg<type> getter() const KIV_COMMAND_NOTHROW(getter) { return _##getter(); } \
    void setter(::kiv::_prop::KivPropertyArg<type> value) KIV_COMMAND_NOTHROW(getter) { _##setter(value); }

// Every other combination of pass and slot a row can take forwards nothing in that pass. A slot
// outside this list leaves an unknown name behind, so a misspelt slot fails to compile.
#define KIV_COMMAND_VIRTUAL_FIELD_LATE(...)
#define KIV_COMMAND_VIRTUAL_FIELD_P(...)
#define KIV_COMMAND_VIRTUAL_FIELD_HIDE(...)
#define KIV_COMMAND_VIRTUAL_FIELD_SKIP(...)
#define KIV_COMMAND_VIRTUAL_GETTER_P(...)
#define KIV_COMMAND_VIRTUAL_GETTER_SKIP(...)
#define KIV_COMMAND_VIRTUAL_SECRET_P(...)
#define KIV_COMMAND_VIRTUAL_SECRET_SKIP(...)
#define KIV_COMMAND_VIRTUAL_TEXTS_P(...)
#define KIV_COMMAND_VIRTUAL_TEXTS_SKIP(...)
#define KIV_COMMAND_VIRTUAL_METHOD_P(...)
#define KIV_COMMAND_VIRTUAL_METHOD_S(...)
#define KIV_COMMAND_VIRTUAL_METHOD_SKIP(...)
#define KIV_COMMAND_LATE_FIELD_V(...)
#define KIV_COMMAND_LATE_FIELD_VSG(...)
#define KIV_COMMAND_LATE_FIELD_P(...)
#define KIV_COMMAND_LATE_FIELD_HIDE(...)
#define KIV_COMMAND_LATE_FIELD_SKIP(...)
#define KIV_COMMAND_LATE_GETTER_V(...)
#define KIV_COMMAND_LATE_GETTER_P(...)
#define KIV_COMMAND_LATE_GETTER_SKIP(...)
#define KIV_COMMAND_LATE_SECRET_P(...)
#define KIV_COMMAND_LATE_SECRET_SKIP(...)
#define KIV_COMMAND_LATE_TEXTS_P(...)
#define KIV_COMMAND_LATE_TEXTS_SKIP(...)
#define KIV_COMMAND_LATE_METHOD_V(...)
#define KIV_COMMAND_LATE_METHOD_P(...)
#define KIV_COMMAND_LATE_METHOD_S(...)
#define KIV_COMMAND_LATE_METHOD_SKIP(...)
#define KIV_COMMAND_PLAIN_FIELD_V(...)
#define KIV_COMMAND_PLAIN_FIELD_VSG(...)
#define KIV_COMMAND_PLAIN_FIELD_LATE(...)
#define KIV_COMMAND_PLAIN_FIELD_HIDE(...)
#define KIV_COMMAND_PLAIN_FIELD_SKIP(...)
#define KIV_COMMAND_PLAIN_GETTER_V(...)
#define KIV_COMMAND_PLAIN_GETTER_SKIP(...)
#define KIV_COMMAND_PLAIN_SECRET_SKIP(...)
#define KIV_COMMAND_PLAIN_TEXTS_SKIP(...)
#define KIV_COMMAND_PLAIN_METHOD_V(...)
#define KIV_COMMAND_PLAIN_METHOD_SKIP(...)
#define KIV_COMMAND_HIDDEN_FIELD_V(...)
#define KIV_COMMAND_HIDDEN_FIELD_VSG(...)
#define KIV_COMMAND_HIDDEN_FIELD_LATE(...)
#define KIV_COMMAND_HIDDEN_FIELD_P(...)
#define KIV_COMMAND_HIDDEN_FIELD_SKIP(...)
#define KIV_COMMAND_HIDDEN_GETTER_V(...)
#define KIV_COMMAND_HIDDEN_GETTER_P(...)
#define KIV_COMMAND_HIDDEN_GETTER_SKIP(...)
#define KIV_COMMAND_HIDDEN_SECRET_P(...)
#define KIV_COMMAND_HIDDEN_SECRET_SKIP(...)
#define KIV_COMMAND_HIDDEN_TEXTS_P(...)
#define KIV_COMMAND_HIDDEN_TEXTS_SKIP(...)
#define KIV_COMMAND_HIDDEN_METHOD_V(...)
#define KIV_COMMAND_HIDDEN_METHOD_P(...)
#define KIV_COMMAND_HIDDEN_METHOD_S(...)
#define KIV_COMMAND_HIDDEN_METHOD_SKIP(...)
#define KIV_COMMAND_SHOWN_FIELD_V(...)
#define KIV_COMMAND_SHOWN_FIELD_VSG(...)
#define KIV_COMMAND_SHOWN_FIELD_LATE(...)
#define KIV_COMMAND_SHOWN_FIELD_P(...)
#define KIV_COMMAND_SHOWN_FIELD_SKIP(...)
#define KIV_COMMAND_SHOWN_GETTER_V(...)
#define KIV_COMMAND_SHOWN_GETTER_P(...)
#define KIV_COMMAND_SHOWN_GETTER_SKIP(...)
#define KIV_COMMAND_SHOWN_SECRET_P(...)
#define KIV_COMMAND_SHOWN_SECRET_SKIP(...)
#define KIV_COMMAND_SHOWN_TEXTS_P(...)
#define KIV_COMMAND_SHOWN_TEXTS_SKIP(...)
#define KIV_COMMAND_SHOWN_METHOD_V(...)
#define KIV_COMMAND_SHOWN_METHOD_P(...)
#define KIV_COMMAND_SHOWN_METHOD_S(...)
#define KIV_COMMAND_SHOWN_METHOD_SKIP(...)

// Row dispatch: FIELD and CHECKED rows are keyed by their getter, METHOD rows by their name.
#define KIV_COMMAND_ROW_FIELD_(pass, slot, type, member, getter, setter, dflt) \
    KIV_COMMAND_CAT(pass##_FIELD_, KIV_COMMAND_SLOT(getter, slot))(type, getter, setter)
#define KIV_COMMAND_ROW_GETTER_(pass, slot, type, member, getter, dflt) \
    KIV_COMMAND_CAT(pass##_GETTER_, KIV_COMMAND_SLOT(getter, slot))(type, getter)
#define KIV_COMMAND_ROW_SECRET_(pass, member, getter, setter) \
    KIV_COMMAND_CAT(pass##_SECRET_, KIV_COMMAND_SLOT(getter, P))(getter, setter)
#define KIV_COMMAND_ROW_TEXTS_(pass, member, adder, counter, getter) \
    KIV_COMMAND_CAT(pass##_TEXTS_, KIV_COMMAND_SLOT(getter, P))(adder, counter, getter)
#define KIV_COMMAND_ROW_METHOD_(pass, slot, result, name, params, args, qualifier) \
    KIV_COMMAND_CAT(pass##_METHOD_, KIV_COMMAND_SLOT(name, slot))(result, name, params, args, qualifier)

#define KIV_COMMAND_VIRTUAL_FIELD(...) KIV_COMMAND_ROW_FIELD_(KIV_COMMAND_VIRTUAL, __VA_ARGS__)
#define KIV_COMMAND_VIRTUAL_GETTER(...) KIV_COMMAND_ROW_GETTER_(KIV_COMMAND_VIRTUAL, __VA_ARGS__)
#define KIV_COMMAND_VIRTUAL_SECRET(...) KIV_COMMAND_ROW_SECRET_(KIV_COMMAND_VIRTUAL, __VA_ARGS__)
#define KIV_COMMAND_VIRTUAL_TEXTS(...) KIV_COMMAND_ROW_TEXTS_(KIV_COMMAND_VIRTUAL, __VA_ARGS__)
#define KIV_COMMAND_VIRTUAL_METHOD(...) KIV_COMMAND_ROW_METHOD_(KIV_COMMAND_VIRTUAL, __VA_ARGS__)
#define KIV_COMMAND_LATE_FIELD(...) KIV_COMMAND_ROW_FIELD_(KIV_COMMAND_LATE, __VA_ARGS__)
#define KIV_COMMAND_LATE_GETTER(...) KIV_COMMAND_ROW_GETTER_(KIV_COMMAND_LATE, __VA_ARGS__)
#define KIV_COMMAND_LATE_SECRET(...) KIV_COMMAND_ROW_SECRET_(KIV_COMMAND_LATE, __VA_ARGS__)
#define KIV_COMMAND_LATE_TEXTS(...) KIV_COMMAND_ROW_TEXTS_(KIV_COMMAND_LATE, __VA_ARGS__)
#define KIV_COMMAND_LATE_METHOD(...) KIV_COMMAND_ROW_METHOD_(KIV_COMMAND_LATE, __VA_ARGS__)
#define KIV_COMMAND_PLAIN_FIELD(...) KIV_COMMAND_ROW_FIELD_(KIV_COMMAND_PLAIN, __VA_ARGS__)
#define KIV_COMMAND_PLAIN_GETTER(...) KIV_COMMAND_ROW_GETTER_(KIV_COMMAND_PLAIN, __VA_ARGS__)
#define KIV_COMMAND_PLAIN_SECRET(...) KIV_COMMAND_ROW_SECRET_(KIV_COMMAND_PLAIN, __VA_ARGS__)
#define KIV_COMMAND_PLAIN_TEXTS(...) KIV_COMMAND_ROW_TEXTS_(KIV_COMMAND_PLAIN, __VA_ARGS__)
#define KIV_COMMAND_PLAIN_METHOD(...) KIV_COMMAND_ROW_METHOD_(KIV_COMMAND_PLAIN, __VA_ARGS__)
#define KIV_COMMAND_HIDDEN_FIELD(...) KIV_COMMAND_ROW_FIELD_(KIV_COMMAND_HIDDEN, __VA_ARGS__)
#define KIV_COMMAND_HIDDEN_GETTER(...) KIV_COMMAND_ROW_GETTER_(KIV_COMMAND_HIDDEN, __VA_ARGS__)
#define KIV_COMMAND_HIDDEN_SECRET(...) KIV_COMMAND_ROW_SECRET_(KIV_COMMAND_HIDDEN, __VA_ARGS__)
#define KIV_COMMAND_HIDDEN_TEXTS(...) KIV_COMMAND_ROW_TEXTS_(KIV_COMMAND_HIDDEN, __VA_ARGS__)
#define KIV_COMMAND_HIDDEN_METHOD(...) KIV_COMMAND_ROW_METHOD_(KIV_COMMAND_HIDDEN, __VA_ARGS__)
#define KIV_COMMAND_SHOWN_FIELD(...) KIV_COMMAND_ROW_FIELD_(KIV_COMMAND_SHOWN, __VA_ARGS__)
#define KIV_COMMAND_SHOWN_GETTER(...) KIV_COMMAND_ROW_GETTER_(KIV_COMMAND_SHOWN, __VA_ARGS__)
#define KIV_COMMAND_SHOWN_SECRET(...) KIV_COMMAND_ROW_SECRET_(KIV_COMMAND_SHOWN, __VA_ARGS__)
#define KIV_COMMAND_SHOWN_TEXTS(...) KIV_COMMAND_ROW_TEXTS_(KIV_COMMAND_SHOWN, __VA_ARGS__)
#define KIV_COMMAND_SHOWN_METHOD(...) KIV_COMMAND_ROW_METHOD_(KIV_COMMAND_SHOWN, __VA_ARGS__)

// The forwarders of one pass over one table.
#define KIV_COMMAND_FACE(pass, TABLE)                                                                \
    TABLE(KIV_COMMAND_##pass##_FIELD, KIV_COMMAND_##pass##_FIELD, KIV_COMMAND_##pass##_GETTER,      \
          KIV_COMMAND_##pass##_SECRET, KIV_COMMAND_##pass##_TEXTS, KIV_COMMAND_##pass##_METHOD)
