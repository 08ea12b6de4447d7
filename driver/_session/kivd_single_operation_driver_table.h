#pragma once

// The bodies of the driver-table entries of a single-operation driver, one template per form;
// each operation's side names its entries (unmangled C functions) and points them here. An
// entry is one null check and one call: a library exception becomes status 128 with its clone in
// the exception slot, any other exception leaves the entry; the no-catch forms let every
// exception pass.

#include <cstdlib>
#include <new>

#include "foundation/rt/exceptions.h"
#include "protocol/session/kfmp_sess_driver.h"

namespace _kiv::proto::evt {
class KivpEvent;
}  // namespace _kiv::proto::evt

namespace _kiv::driver::_session::table {

constexpr int TEXT_BLOCK_NOT_TAKEN_ = 225;

// A zeroed table from the C heap, as the session driver base frees it; LuzoStdException naming
// the side's session driver when it cannot be allocated.
inline _KFMP_SESS_DRIVER* allocate(const char* clazz) {
    auto* table = static_cast<_KFMP_SESS_DRIVER*>(std::calloc(1, sizeof(_KFMP_SESS_DRIVER)));
    if (table == nullptr) {
        throw ::luzo::_rt::LuzoStdException(clazz, __LINE__, std::bad_alloc());
    }
    return table;
}

template <class Fn>
int guarded(::luzo::_rt::LuzoException** exception, Fn fn) {
    try {
        fn();
    } catch (const ::luzo::_rt::LuzoException& e) {
        *exception = e.createClone();
        return KFMP_SESS_DRIVER_EXCEPTION_;
    }
    return KFMP_SESS_DRIVER_DONE_;
}

template <class Adapter>
int isNotAnyMoreRequestesPerformed(void* adapter, bool* answer, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || answer == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    *answer = static_cast<Adapter*>(adapter)->isNotAnyMoreRequestesPerformed();
    return KFMP_SESS_DRIVER_DONE_;
}

template <class Adapter>
int isNotAnyMoreRequestesArizes(void* adapter, bool* answer, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || answer == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    *answer = static_cast<Adapter*>(adapter)->isNotAnyMoreNotificationArizes();
    return KFMP_SESS_DRIVER_DONE_;
}

template <class Adapter>
int noTransportWorkAnyMore(void* adapter, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return guarded(exception, [adapter] { static_cast<Adapter*>(adapter)->noTransportWorkAnyMore(); });
}

template <class Adapter>
int noFurtherNotification(void* adapter, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    static_cast<Adapter*>(adapter)->noFurtherNotification();
    return KFMP_SESS_DRIVER_DONE_;
}

template <class Adapter>
int waitForNextMessage(void* adapter, int microseconds, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return guarded(exception, [adapter, microseconds] {
        static_cast<Adapter*>(adapter)->waitForNextMessage(microseconds < 0 ? 0U : static_cast<uint32_t>(microseconds));
    });
}

template <class Adapter>
int nextEvent(void* adapter, ::_kiv::proto::evt::KivpEvent** event, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return guarded(exception, [adapter, event] { static_cast<Adapter*>(adapter)->nextEvent(event); });
}

// A taken kind.
template <class Adapter, class Item, auto Call>
int forward(void* adapter, Item* item, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return guarded(exception, [adapter, item] { (static_cast<Adapter*>(adapter)->*Call)(item); });
}

// A taken kind whose failures always leave the entry.
template <class Adapter, class Item, auto Call>
int forwardNoCatch(void* adapter, Item* item, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    (static_cast<Adapter*>(adapter)->*Call)(item);
    return KFMP_SESS_DRIVER_DONE_;
}

// A taken kind that answers "not taken" once handled (the client's failed signal).
template <class Adapter, class Item, auto Call>
int forwardThenEmpty(void* adapter, Item* item, ::luzo::_rt::LuzoException** exception) {
    const int status = forward<Adapter, Item, Call>(adapter, item, exception);
    return status == KFMP_SESS_DRIVER_DONE_ ? KFMP_SESS_DRIVER_EMPTY_ : status;
}

template <class Item>
int notTaken(void* adapter, Item*, ::luzo::_rt::LuzoException** exception) {
    return adapter == nullptr || exception == nullptr ? KFMP_SESS_DRIVER_NO_ARGUMENT_ : KFMP_SESS_DRIVER_EMPTY_;
}

template <class Item>
int alwaysEmpty(void*, Item*, ::luzo::_rt::LuzoException**) {
    return KFMP_SESS_DRIVER_EMPTY_;
}

template <class Item>
int noTextBlocks(void*, Item*, ::luzo::_rt::LuzoException**) {
    return TEXT_BLOCK_NOT_TAKEN_;
}

}  // namespace _kiv::driver::_session::table
