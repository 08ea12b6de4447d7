/*
 * Picks the transfer half that matches the session driver's role, loads it, and turns load
 * failures into exceptions that carry a reason code. Every failure path inside the load first has
 * the session driver delete its untaken adapter, then throws; a successful load leaves the adapter
 * alone.
 */
#include "transfer/kivdt_factory.h"

#include <exception>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/records/kivd_exception.h"
#include "transfer/kivdt_initiator.h"
#include "transfer/kivdt_responder.h"
#include "transfer/session/kivdt_session_driver.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;

namespace {

constexpr uint16_t REASON_PERMISSION_DENIED = ::_kiv::reason::FILE_ACCESS_DENIED;
constexpr uint16_t REASON_OPERATION_NOT_PERMITTED = ::_kiv::reason::OPERATION_NOT_PERMITTED;

// The reason a failed load reports; the caught exception is the cause.
uint16_t reasonOf(const lr::LuzoException& e, bool sending) {
    // A security refusal gives its reason on both sides; an unpermitted operation gives one only
    // when sending, and on the receiving side falls through to 0.
    if (dynamic_cast<const lr::LuzoSecurityException*>(&e) != nullptr) {
        return REASON_PERMISSION_DENIED;
    }
    if (sending && dynamic_cast<const lr::LuzoUnpermittedOperationException*>(&e) != nullptr) {
        return REASON_OPERATION_NOT_PERMITTED;
    }
    return 0;
}

// No half took the adapter, and the session driver never deletes it on its own.
void releaseAdapter(session::KivdtSessionDriver* sessionDriver) noexcept {
    // Runs while another failure is being handled, so an exception here must not replace that one,
    // nor leave this noexcept function, which would end the process.
    try {
        sessionDriver->deleteUntakenAdapter();
    } catch (const std::exception&) {
        // No handler, so no adapter was made.
    }
}

template <class Half, class Load>
Half* loadHalf(session::KivdtSessionDriver* sessionDriver, bool sending, int32_t line, Load load) {
    Half* half = nullptr;
    try {
        half = load();
    } catch (const lr::LuzoRuntimeException& e) {
        releaseAdapter(sessionDriver);
        throw KivdException(KivdtFactory::CLAZZ, line, &e, reasonOf(e, sending));
    } catch (const lr::LuzoStdException& e) {
        releaseAdapter(sessionDriver);
        throw KivdException(KivdtFactory::CLAZZ, line, &e, 0);
    } catch (...) {
        // Whatever the handlers above do not match, a KivdException with its own reason among
        // them, passes on unchanged once the adapter is released.
        releaseAdapter(sessionDriver);
        throw;
    }
    if (half == nullptr) {
        releaseAdapter(sessionDriver);
        throw lr::LuzoNullPointerException(KivdtFactory::CLAZZ, line);
    }
    return half;
}

}  // namespace

void KivdtFactory::loadDriver(session::KivdtSessionDriver* sessionDriver, ::_kiv::node::KivnProperties& properties,
                              ::_kiv::driver::KivdStringConverter* converter, KivdtInitiator_** initiatorOut,
                              KivdtResponder_** responderOut) {
    if (sessionDriver == nullptr || initiatorOut == nullptr || responderOut == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // The out-pointer is assigned only after loadHalf returns, so a failed load leaves both of the
    // caller's pointers as they were.
    if (sessionDriver->isInitiator()) {
        *initiatorOut = loadHalf<KivdtInitiator_>(sessionDriver, true, __LINE__, [&] {
            return KivdtInitiator_::load(sessionDriver, properties, converter);
        });
    } else {
        *responderOut = loadHalf<KivdtResponder_>(sessionDriver, false, __LINE__, [&] {
            return KivdtResponder_::load(sessionDriver, properties, converter);
        });
    }
}

}  // namespace _kiv::driver::transfer
