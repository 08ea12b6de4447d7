#include "protocol/session/kivp_session_clock.h"

#include <cerrno>
#include <ctime>

#include <atomic>

#include "foundation/rt/exceptions.h"

namespace _kiv::proto {

namespace {

std::atomic<::_kiv::transport::KivtClock> clock_ {&::_kiv::transport::KivtSystemClock};
std::atomic<KivpSessionSleep> sleep_ {&KivpSessionClock::systemSleep};

}  // namespace

int KivpSessionClock::now(struct timeval* tv) { return clock_.load(std::memory_order_acquire)(tv); }

struct timeval KivpSessionClock::nowOrThrow(const char* clazz, int line) {
    struct timeval tv {};
    if (now(&tv) != 0) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, static_cast<int32_t>(errno));
    }
    return tv;
}

void KivpSessionClock::sleepMicroseconds(long long microseconds) {
    sleep_.load(std::memory_order_acquire)(microseconds);
}

void KivpSessionClock::install(::_kiv::transport::KivtClock clock, KivpSessionSleep sleep) {
    clock_.store(clock != nullptr ? clock : &::_kiv::transport::KivtSystemClock, std::memory_order_release);
    sleep_.store(sleep != nullptr ? sleep : &KivpSessionClock::systemSleep, std::memory_order_release);
}

void KivpSessionClock::systemSleep(long long microseconds) {
    if (microseconds <= 0) {
        return;
    }
    struct timespec rest {static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

}  // namespace _kiv::proto
