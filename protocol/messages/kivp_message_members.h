#pragma once

// Helpers the session-level messages share for their owned member bodies and bundles.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg {

// A new member; a failed allocation is LuzoStdException naming the message class.
template <class T, class... Args>
std::unique_ptr<T> kivpNewMember(const char* clazz, int32_t line, Args&&... args) {
    try {
        std::unique_ptr<T> made(new T(std::forward<Args>(args)...));
        return made;
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, e);
    }
}

// The member, created on first use.
template <class T, class... Args>
T* kivpEnsureMember(std::unique_ptr<T>& member, const char* clazz, int32_t line, Args&&... args) {
    if (!member) {
        member = kivpNewMember<T>(clazz, line, std::forward<Args>(args)...);
    }
    return member.get();
}

// What a member contributes to the chain: a body when present.
template <class T>
_struct::body::KivpStructExtensionBodyChainElement* kivpChained(const std::unique_ptr<T>& member) noexcept {
    return member.get();
}

// A bundle takes a place in the chain only with listed entries: its id with no body behind it
// would make the receiver read whatever follows as that body.
template <class T>
_struct::body::KivpStructExtensionBodyChainElement* kivpChainedBundle(const std::unique_ptr<T>& bundle) noexcept {
    return bundle && bundle->size() > 0 ? bundle.get() : nullptr;
}

template <class T>
void kivpFixMember(const std::unique_ptr<T>& member) {
    if (member) {
        member->_fix2send();
    }
}

template <class T>
void kivpFixBundle(const std::unique_ptr<T>& bundle) {
    if (bundle && bundle->size() > 0) {
        bundle->_fix2send();
    }
}

template <class T>
uint64_t kivpMemberLength(const std::unique_ptr<T>& member) {
    return member ? static_cast<uint64_t>(member->_length()) : 0;
}

template <class T>
uint64_t kivpBundleLength(const std::unique_ptr<T>& bundle) {
    return bundle && bundle->size() > 0 ? static_cast<uint64_t>(bundle->_length()) : 0;
}

}  // namespace _kiv::proto::msg
