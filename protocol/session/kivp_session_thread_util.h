#pragma once

#include <cstdint>
#include <exception>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_thread.h"
#include "runtime/util/kivu_thread_manager.h"

namespace _kiv::proto {

// What the end of a channel thread by an exception asks of the session.
struct KivpSessionThreadFailure {
    uint16_t reason = 0;
    // A transport failure closes the transport; every other failure resets the session.
    bool transport = false;
};

class KivpSessionThreadUtil {
public:
    // The caught-exception log form of the session's threads.
    static void logCaught(const char* clazz, int line, const ::luzo::_rt::LuzoException& e, const char* prefix);
    static void logCaught(const char* clazz, int line, const std::exception& e);
    static void logCaughtSomething(const char* clazz, int line);
    // Logs the exception in flight (called inside a catch block) and maps it to the session's
    // reason. Whatever is not a transport failure of ours aborts the session, standard and
    // unknown exceptions included: only logging them would let the session end as if nothing was lost.
    static KivpSessionThreadFailure classifyCurrent(const char* clazz, int line);
    // The reason for a failure a stage behind reports: a transport I/O failure closes the
    // transport, anything else aborts the session.
    static KivpSessionThreadFailure classifyReported(const ::luzo::_rt::LuzoException& e);
    // Starts the channel's thread; a failure to start is logged with prefix and passed on.
    static void startThread(::_kiv::util::KivuThreadManager& thread, ::luzo::_rt::LuzoRunnable* runnable,
                            const char* name, const char* clazz, int line, const char* prefix);
};

}  // namespace _kiv::proto
