#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/rt/reasons.h"

namespace _kiv::node {

// The reason of the first file that mattered, as the single-operation end points derive their
// result from it: the first reason stays, a failure (bit 15) replaces an earlier reason that was
// no failure, and a first failure of "already exists" gives way to the next different failure.
// Module threads report files at once, so the test and the store are one step.
class KivnFirstFileReason {
public:
    static constexpr uint16_t REASON_FILE_ALREADY_EXISTS_ = ::_kiv::reason::FILE_ALREADY_EXISTS;

    static bool isFailure(uint16_t reason) { return reason::isFailure(reason); }
    // The reason that the rule keeps when r arrives on top of f.
    static uint16_t decide(uint16_t f, uint16_t r) {
        if (f == 0) {
            return r;
        }
        if (!isFailure(r)) {
            return f;
        }
        if (!isFailure(f)) {
            return r;
        }
        return f == REASON_FILE_ALREADY_EXISTS_ && r != REASON_FILE_ALREADY_EXISTS_ ? r : f;
    }

    // Applies the rule; the value before.
    uint16_t update(uint16_t reason) {
        uint16_t recorded = value_.load();
        while (!value_.compare_exchange_weak(recorded, decide(recorded, reason))) {
        }
        return recorded;
    }
    uint16_t get() const { return value_.load(); }
    void clear() { value_.store(0); }

private:
    std::atomic<uint16_t> value_ {0};
};

}  // namespace _kiv::node
