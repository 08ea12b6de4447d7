#pragma once

// Table-driven checks of a property record's plain accessors. Each row names a getter and a setter
// by member pointer (a missing or misspelt accessor does not compile), the value a new record holds
// and another value. Tests build their rows from what the record must answer, not from the record's
// own table.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kiv_prop_testing {

template <class R>
struct Row {
    std::string name;
    std::function<void(const R&, const std::string&)> expectDefault;
    std::function<void(R&)> set;
    std::function<void(const R&, const std::string&)> expectOther;
};

template <class R, class G, class S>
Row<R> makeRow(const char* name, G getter, S setter,
               std::type_identity_t<std::decay_t<std::invoke_result_t<G, const R&>>> dflt,
               std::type_identity_t<std::decay_t<std::invoke_result_t<G, const R&>>> other) {
    return Row<R>{name,
                  [=](const R& r, const std::string& where) {
                      EXPECT_EQ(std::invoke(getter, r), dflt) << name << " (" << where << ")";
                  },
                  [=](R& r) { std::invoke(setter, r, other); },
                  [=](const R& r, const std::string& where) {
                      EXPECT_EQ(std::invoke(getter, r), other) << name << " (" << where << ")";
                  }};
}

// Within a rows function that names its record type `Rec`.
#define KIV_ROW(getter, setter, dflt, other) \
    ::kiv_prop_testing::makeRow<Rec>(#getter, &Rec::getter, &Rec::setter, dflt, other)

template <class R>
void expectDefaults(const std::vector<Row<R>>& rows, const R& r, const std::string& where) {
    for (const Row<R>& row : rows) {
        row.expectDefault(r, where);
    }
}

template <class R>
void expectOthers(const std::vector<Row<R>>& rows, const R& r, const std::string& where) {
    for (const Row<R>& row : rows) {
        row.expectOther(r, where);
    }
}

template <class R>
void setOthers(const std::vector<Row<R>>& rows, R& r) {
    for (const Row<R>& row : rows) {
        row.set(r);
    }
}

// A new record holds every default; each setter changes its own field only; a clone, a copy and an
// assignment carry every value, and assigning a new record back brings every default back.
template <class R>
void checkRows(const std::vector<Row<R>>& rows) {
    ASSERT_FALSE(rows.empty());
    const R fresh;
    expectDefaults(rows, fresh, "new record");

    for (const Row<R>& row : rows) {
        R one;
        row.set(one);
        row.expectOther(one, "set alone");
        for (const Row<R>& other : rows) {
            if (&other != &row) {
                other.expectDefault(one, "after setting " + row.name);
            }
        }
    }

    R filled;
    setOthers(rows, filled);
    expectOthers(rows, filled, "set");

    if constexpr (requires { filled.createClone(); }) {
        std::unique_ptr<R> clone(filled.createClone());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(typeid(*clone), typeid(R));
        expectOthers(rows, *clone, "clone");
        *clone = fresh;
        expectDefaults(rows, *clone, "clone assigned a new record");
        expectOthers(rows, filled, "source after its clone changed");
    }

    const R copied(filled);
    expectOthers(rows, copied, "copy");

    R assigned;
    assigned = filled;
    expectOthers(rows, assigned, "assigned");
    R& self = assigned;
    assigned = self;
    expectOthers(rows, assigned, "assigned to itself");
    assigned = fresh;
    expectDefaults(rows, assigned, "assigned a new record");
    expectOthers(rows, filled, "source after the target changed");
}

}  // namespace kiv_prop_testing
