#include "foundation/rt/failure_detail.h"

#include <mutex>

namespace _kiv::reason {

namespace {

std::mutex& detailMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<FailureDetail>& keptDetail() {
    static std::optional<FailureDetail> detail;
    return detail;
}

}  // namespace

void noteFailureDetail(const FailureDetail& detail) {
    const std::lock_guard<std::mutex> lock(detailMutex());
    if (!keptDetail().has_value()) keptDetail() = detail;
}

std::optional<FailureDetail> peekFailureDetail() {
    const std::lock_guard<std::mutex> lock(detailMutex());
    return keptDetail();
}

void clearFailureDetail() {
    const std::lock_guard<std::mutex> lock(detailMutex());
    keptDetail().reset();
}

}  // namespace _kiv::reason
