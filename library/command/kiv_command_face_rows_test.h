#pragma once

// Table-driven checks of a command properties face. Each row names the face's getter and setter
// and the record's getter and setter by member pointer (a missing or misspelt accessor on either
// side does not compile), the value a new object holds and another value. A probe is a subclass
// that hands out the records behind the face.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "library/command/kiv_command_properties.h"

namespace kiv_command_testing {

// A command properties class with its records in reach.
template <class C>
class RecordProbe : public C {
public:
    ::kiv::_prop::KivSessionProperties& session() { return this->_sessionProps(); }
    ::kiv::_prop::KivHostProperties& host() { return this->_hostProps(); }
    ::kiv::_prop::KivOperationProperties& operation() { return this->_operationProps(); }
    auto& record() {
        if constexpr (requires { this->transferProps_; }) {
            return this->transferProps_;
        } else {
            return this->record_;
        }
    }
};

// The list forwarders of a face: what is added through one side is counted and read in order
// through the other; an index past the end raises.
template <class P, class R, class FA, class FC, class FG, class RA, class RC, class RG>
void checkTexts(const char* name, std::function<R&(P&)> recordOf, FA faceAdd, FC faceCount, FG faceGet, RA recordAdd,
                RC recordCount, RG recordGet) {
    P probe;
    R& record = recordOf(probe);
    EXPECT_EQ(std::invoke(faceCount, std::as_const(probe)), 0u) << name;
    std::invoke(faceAdd, probe, std::string("a"));
    std::invoke(recordAdd, record, std::string("b"));
    std::invoke(faceAdd, probe, std::string("a"));
    EXPECT_EQ(std::invoke(faceCount, std::as_const(probe)), 3u) << name;
    EXPECT_EQ(std::invoke(recordCount, std::as_const(record)), 3u) << name;
    const char* expected[] = {"a", "b", "a"};
    for (uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::invoke(faceGet, std::as_const(probe), i), expected[i]) << name << " " << i;
        EXPECT_EQ(std::invoke(recordGet, std::as_const(record), i), expected[i]) << name << " " << i;
    }
    EXPECT_THROW(std::invoke(faceGet, std::as_const(probe), uint64_t{3}), luzo::_rt::LuzoIllegalArgumentException)
        << name;
}

template <class F, class P>
struct FaceRow {
    std::string name;
    // On a new probe: the default on both sides, a value set through the face read through the
    // record, and a value set through the record read through the face.
    std::function<void(P&)> check;
    std::function<void(F&)> fill;
    std::function<void(const F&, const std::string&)> expectOther;
    std::function<void(const F&, const std::string&)> expectDefault;
};

template <class F, class P, class R, class FG, class FS, class RG, class RS>
FaceRow<F, P> makeFaceRow(const char* name, std::function<R&(P&)> recordOf, FG faceGet, FS faceSet, RG recordGet,
                          RS recordSet,
                          std::type_identity_t<std::decay_t<std::invoke_result_t<FG, const F&>>> dflt,
                          std::type_identity_t<std::decay_t<std::invoke_result_t<FG, const F&>>> other) {
    using V = std::decay_t<std::invoke_result_t<FG, const F&>>;
    static_assert(std::is_same_v<V, std::decay_t<std::invoke_result_t<RG, const R&>>>, "face and record differ");
    return FaceRow<F, P>{
        name,
        [=](P& probe) {
            R& record = recordOf(probe);
            const F& face = probe;
            EXPECT_EQ(std::invoke(faceGet, face), dflt) << name << " (face of a new object)";
            EXPECT_EQ(std::invoke(recordGet, std::as_const(record)), dflt) << name << " (record of a new object)";
            std::invoke(faceSet, static_cast<F&>(probe), V(other));
            EXPECT_EQ(std::invoke(recordGet, std::as_const(record)), other) << name << " (set through the face)";
            std::invoke(recordSet, record, V(dflt));
            EXPECT_EQ(std::invoke(faceGet, face), dflt) << name << " (set through the record)";
        },
        [=](F& face) { std::invoke(faceSet, face, V(other)); },
        [=](const F& face, const std::string& where) {
            EXPECT_EQ(std::invoke(faceGet, face), other) << name << " (" << where << ")";
        },
        [=](const F& face, const std::string& where) {
            EXPECT_EQ(std::invoke(faceGet, face), dflt) << name << " (" << where << ")";
        }};
}

// Within a rows function that names `Face`, `Rec`, `Probe`, `FaceType` (what the rows are read
// on) and a `std::function<Rec&(Probe&)> recordOf`.
#define KIV_FACE_ROW(getter, setter, dflt, other)                                                          \
    ::kiv_command_testing::makeFaceRow<FaceType, Probe, Rec>(#getter, recordOf, &Face::getter, &Face::setter, \
                                                             &Rec::getter, &Rec::setter, dflt, other)
// A forwarder named otherwise than the record operation it reaches.
#define KIV_FACE_ROW_AS(getter, setter, recordGetter, recordSetter, dflt, other)                           \
    ::kiv_command_testing::makeFaceRow<FaceType, Probe, Rec>(#getter, recordOf, &Face::getter, &Face::setter, \
                                                             &Rec::recordGetter, &Rec::recordSetter, dflt, other)

template <class F, class P>
void checkRows(const std::vector<FaceRow<F, P>>& rows) {
    ASSERT_FALSE(rows.empty());
    for (const FaceRow<F, P>& row : rows) {
        P probe;
        row.check(probe);
    }
}

template <class F, class P>
void fillRows(const std::vector<FaceRow<F, P>>& rows, F& face) {
    for (const FaceRow<F, P>& row : rows) {
        row.fill(face);
    }
}

template <class F, class P>
void expectOthers(const std::vector<FaceRow<F, P>>& rows, const F& face, const std::string& where) {
    for (const FaceRow<F, P>& row : rows) {
        row.expectOther(face, where);
    }
}

template <class F, class P>
void expectDefaults(const std::vector<FaceRow<F, P>>& rows, const F& face, const std::string& where) {
    for (const FaceRow<F, P>& row : rows) {
        row.expectDefault(face, where);
    }
}

}  // namespace kiv_command_testing
