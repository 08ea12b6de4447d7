/*
 * Turns exceptions that reach a session thread into a log entry and a failure value, a reason plus
 * a flag for transport trouble. One path classifies the exception in flight and logs it on the
 * way; the other classifies an exception object handed over by reference and logs nothing.
 * Starting a thread uses the same logging but lets the exception continue to the caller. The
 * functions here keep no state of their own.
 */
#include "protocol/session/kivp_session_thread_util.h"

#include <string>

#include "protocol/messages/kivp_exception.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_message_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;

void KivpSessionThreadUtil::logCaught(const char* clazz, int line, const lr::LuzoException& e, const char* prefix) {
    // The prefix becomes part of the format string: "start: " yields "start: %s". A literal
    // percent sign in it must therefore be doubled.
    std::string format = prefix != nullptr ? std::string(prefix) + "%s" : std::string("%s");
    if (LUZOLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
        _LUZOLogInfo(clazz, 0, line, format.c_str(), e.getMessages().c_str());
    } else {
        _LUZOLogDebug(clazz, 0, line, format.c_str(), e.what());
    }
}

void KivpSessionThreadUtil::logCaught(const char* clazz, int line, const std::exception& e) {
    _LUZOLogUnexpected(clazz, 0, line, "Unexpected std::exception was caught.%s", e.what());
}

void KivpSessionThreadUtil::logCaughtSomething(const char* clazz, int line) {
    _LUZOLogUnexpected(clazz, 0, line, "Unexpected something as exception was caught.");
}

KivpSessionThreadFailure KivpSessionThreadUtil::classifyCurrent(const char* clazz, int line) {
    try {
        // Rethrows the current exception so that the handlers below can sort it by type; with none
        // in flight this ends the process through std::terminate. The first matching handler wins,
        // so the LuzoException base must stay below its derived types, or it would take their
        // cases and return GENERAL_ERROR.
        throw;
    } catch (const ::_kiv::transport::io::KivtIOException& e) {
        logCaught(clazz, line, e, nullptr);
        return {reason::NET_UNAVAIL, true};
    } catch (const msg::KivpMessageException& e) {
        logCaught(clazz, line, e, nullptr);
        return {reason::INTERNAL_ERROR, false};
    } catch (const KivpException& e) {
        logCaught(clazz, line, e, nullptr);
        return {reason::INTERNAL_ERROR, false};
    } catch (const lr::LuzoStdException& e) {
        logCaught(clazz, line, e, nullptr);
        return {reason::INTERNAL_ERROR, false};
    } catch (const lr::LuzoRuntimeException& e) {
        logCaught(clazz, line, e, nullptr);
        return {reason::INTERNAL_ERROR, false};
    } catch (const lr::LuzoException& e) {
        logCaught(clazz, line, e, nullptr);
        return {reason::GENERAL_ERROR, false};
    } catch (const std::exception& e) {
        logCaught(clazz, line, e);
        return {reason::INTERNAL_ERROR, false};
    } catch (...) {
        logCaughtSomething(clazz, line);
        return {reason::INTERNAL_ERROR, false};
    }
}

KivpSessionThreadFailure KivpSessionThreadUtil::classifyReported(const lr::LuzoException& e) {
    // The pointer form of the cast yields null on a mismatch instead of throwing.
    if (dynamic_cast<const ::_kiv::transport::io::KivtIOException*>(&e) != nullptr) {
        return {reason::NET_UNAVAIL, true};
    }
    return {reason::INTERNAL_ERROR, false};
}

void KivpSessionThreadUtil::startThread(::_kiv::util::KivuThreadManager& thread, lr::LuzoRunnable* runnable,
                                        const char* name, const char* clazz, int line, const char* prefix) {
    try {
        thread.start(runnable, name);
    } catch (const lr::LuzoException& e) {
        logCaught(clazz, line, e, prefix);
        // A bare throw keeps the dynamic type, so a caller can still tell the derived exceptions
        // apart; throwing e would slice it to the base.
        throw;
    }
}

}  // namespace _kiv::proto
