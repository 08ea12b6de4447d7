#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/body/kivp_struct_arena.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

// Framing shared by the messages that carry a chain of like bodies after an 8-byte payload head
// (first body id, then zeros). Each message passes in its own members, its CLAZZ and its own texts,
// so what it logs and raises still names the message itself.
namespace _kiv::proto::msg::chain {

constexpr uint32_t PAYLOAD_HEAD_LENGTH = 8;

template <class Body, class Deleter = std::default_delete<Body>>
using Bodies = std::vector<std::unique_ptr<Body, Deleter>>;

inline uint32_t clampedTotal(uint64_t total) noexcept {
    return total > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<uint32_t>(total);
}

// Appends the body being built; false when there is no current body.
template <class Body, class Deleter>
bool fixCurrent(Bodies<Body, Deleter>& bodies, std::unique_ptr<Body, Deleter>& building, Body*& current) {
    if (current == nullptr) {
        return false;
    }
    if (building != nullptr && current == building.get()) {
        bodies.push_back(std::move(building));
    }
    current = nullptr;
    return true;
}

template <class Body, class Deleter>
void next(const char* clazz, Bodies<Body, Deleter>& bodies, size_t& cursor, std::unique_ptr<Body, Deleter>& building,
          Body*& current) {
    if (cursor >= bodies.size()) {
        throw KivpMessageException(clazz, __LINE__, "Already reached to the end of the iterator.");
    }
    // A body being built but never appended is given up once the cursor moves on.
    building.reset();
    current = bodies[cursor++].get();
}

template <class Body, class Deleter>
uint32_t length(const char* clazz, KivpMessageHeader* header, const Bodies<Body, Deleter>& bodies) {
    uint64_t total = static_cast<uint64_t>(header->_length()) + PAYLOAD_HEAD_LENGTH;
    try {
        for (const auto& body : bodies) {
            total += body->_length();
        }
    } catch (const _struct::KivpStructException& e) {
        throw KivpMessageException(clazz, __LINE__, &e);
    }
    return clampedTotal(total);
}

// Appends the body being built, or ends the change of one reached through the cursor, and keeps
// the message's length: an appended body adds its own length to a sum already known (counting all
// of them again at every append made a bundle quadratic to build); anything else is counted
// afresh. A sum of 0 is unknown.
template <class Body, class Deleter>
void fixCurrentKeepingLength(const char* clazz, KivpMessageHeader* header, Bodies<Body, Deleter>& bodies,
                             std::unique_ptr<Body, Deleter>& building, Body*& current, uint32_t& lengthCache) {
    if (current == nullptr) {
        return;
    }
    const bool appended = building != nullptr && current == building.get();
    fixCurrent(bodies, building, current);
    if (appended && lengthCache != 0) {
        try {
            lengthCache = clampedTotal(static_cast<uint64_t>(lengthCache) + bodies.back()->_length());
        } catch (const _struct::KivpStructException& e) {
            throw KivpMessageException(clazz, __LINE__, &e);
        }
        return;
    }
    lengthCache = 0;
    lengthCache = length(clazz, header, bodies);
}

// Links the bodies to one another and fixes each.
template <class Body, class Deleter>
void fix2send(const char* clazz, uint8_t bodyId, const Bodies<Body, Deleter>& bodies) {
    try {
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodies[i]->setNextMessageBody(i + 1 < bodies.size() ? bodyId : 0);
        }
        for (const auto& body : bodies) {
            body->_fix2send();
        }
    } catch (const _struct::KivpStructException& e) {
        throw KivpMessageException(clazz, __LINE__, &e);
    }
}

template <class Body, class Deleter, class NetIO>
void send(const char* clazz, filter::KivpMessageIOFilter* filter, KivpMessage* message, KivpMessageHeader* header,
          NetIO& netio, uint8_t firstBodyId, const Bodies<Body, Deleter>& bodies) {
    header->s_send(filter);
    if (netio != 0) {
        return;
    }
    filter->msg_payload_start(message);
    filter->s_send8(firstBodyId);
    filter->s_send8(0);
    filter->s_send16(0);
    filter->s_send32(0);
    netio += PAYLOAD_HEAD_LENGTH;
    try {
        for (const auto& body : bodies) {
            body->s_send(filter);
        }
    } catch (const _struct::KivpStructException& e) {
        throw KivpMessageException(clazz, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(clazz, 0, __LINE__, "[%02x]", firstBodyId);
}

// unknownLog takes the unknown id as its one argument; a null unknownText raises without a message.
template <class Body, class Deleter, class NetIO>
void recv(const char* clazz, filter::KivpMessageIOFilter* filter, KivpMessage* message, NetIO& netio,
          uint8_t& firstBodyId, uint8_t bodyId, Bodies<Body, Deleter>& bodies, const char* unknownLog,
          const char* unknownText, _struct::body::KivpStructArena* arena = nullptr) {
    if (netio != 0) {
        return;
    }
    filter->msg_payload_start(message);
    try {
        uint8_t head[PAYLOAD_HEAD_LENGTH];
        const size_t got = filter->s_recv(head, sizeof(head), 0, false);
        if (got < sizeof(head)) {
            _LUZOLogInfo(clazz, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, PAYLOAD_HEAD_LENGTH);
            throw ::_kiv::transport::io::KivtIOException(clazz, __LINE__);
        }
        firstBodyId = head[0];
        netio += PAYLOAD_HEAD_LENGTH;
        uint8_t id = firstBodyId;
        while (id == bodyId) {
            std::unique_ptr<Body, Deleter> body;
            if constexpr (std::is_same_v<Deleter, _struct::body::KivpStructArenaDelete>) {
                // Bodies held in the message's arena are made there, and told of it.
                body = _struct::body::_kivp_arena_new<Body>(arena, clazz, __LINE__, arena);
            } else {
                body.reset(new (std::nothrow) Body());
                if (body == nullptr) {
                    throw ::luzo::_rt::LuzoStdException(clazz, __LINE__, std::bad_alloc());
                }
            }
            body->s_recv(filter);
            id = body->getNextMessageBody();
            bodies.push_back(std::move(body));
        }
        if (id != 0) {
            _LUZOLogInfo(clazz, 0, __LINE__, unknownLog, static_cast<unsigned>(id));
            if (unknownText == nullptr) {
                throw KivpMessageException(clazz, __LINE__);
            }
            throw KivpMessageException(clazz, __LINE__, unknownText);
        }
    } catch (const _struct::KivpStructException& e) {
        throw KivpMessageException(clazz, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(clazz, 0, __LINE__, "[%02x]", firstBodyId);
}

}  // namespace _kiv::proto::msg::chain
