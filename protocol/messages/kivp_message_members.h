#pragma once

// Helpers the session-level messages share for their owned member bodies and bundles.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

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

// Reads a payload head of first body id and flags, then the chain behind it: recvExt takes the
// body of one id and gives the id of the next.
template <uint32_t HeadLength, class RecvExt>
void kivpRecvFlaggedChain(const char* clazz, filter::KivpMessageIOFilter* filter, KivpMessage* message,
                          uint8_t& firstBodyId, uint8_t& flags, RecvExt&& recvExt) {
    filter->msg_payload_start(message);
    uint8_t head[HeadLength];
    const size_t got = filter->s_recv(head, sizeof(head), 0, false);
    if (got < sizeof(head)) {
        _LUZOLogInfo(clazz, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, HeadLength);
        throw ::_kiv::transport::io::KivtIOException(clazz, __LINE__);
    }
    firstBodyId = head[0];
    flags = head[1];
    try {
        uint8_t id = firstBodyId;
        while (id != 0) {
            id = recvExt(id);
        }
    } catch (const _struct::KivpStructException& e) {
        throw KivpMessageException(clazz, __LINE__, &e);
    }
    filter->msg_payload_end();
}

}  // namespace _kiv::proto::msg
