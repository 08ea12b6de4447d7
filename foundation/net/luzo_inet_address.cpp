/*
 * Splits an IPv4 or IPv6 address off the start of a host text and tests whether an address lies in
 * a network. The two finders scan by hand and set `address` on success alone, while `rest` is set
 * on each way out, so a caller can go on with it after a failure. The two membership tests compare
 * binary addresses under a mask and throw on a null pointer.
 */
#include "foundation/net/luzo_inet_address.h"

#include <cctype>
#include <cstring>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace luzo::net {

bool LuzoInetAddress::findInetAddressString(const std::string& text, char separator, std::string& address,
                                        std::string& rest) {
    // Every group needs one to three digits and the address must end where the text or
    // the separator does: "1..2.3" or "1.2.3.4.5" are no addresses.
    size_t position = 0;
    for (int group = 0; group < 4; ++group) {
        size_t start = position;
        unsigned value = 0;
        while (position < text.size() && text[position] != '.' && text[position] != separator) {
            char c = text[position];
            // Refuses a fourth digit before it is added, so `value` stays at 999 or below and
            // cannot overflow.
            if (!std::isdigit(static_cast<unsigned char>(c)) || position - start == 3) {
                rest = text;
                return false;
            }
            value = value * 10 + static_cast<unsigned>(c - '0');
            ++position;
        }
        if (position == start || value > 255) {
            rest = text;
            return false;
        }
        bool atDot = position < text.size() && text[position] == '.';
        // The first three groups must end at a dot, which is stepped over; the last must not, so
        // "1.2.3" and "1.2.3.4." both fail.
        if (group < 3) {
            if (!atDot) {
                rest = text;
                return false;
            }
            ++position;
        } else if (atDot) {
            rest = text;
            return false;
        }
    }
    address = text.substr(0, position);
    rest = text.substr(position);
    if (separator != '\0' && !rest.empty() && rest[0] == separator) rest.erase(0, 1);
    return true;
}

bool LuzoInetAddress::findInet6AddressString(const std::string& text, char separator, std::string& address,
                                         std::string& rest, bool bracketed) {
    rest.clear();
    if (text.empty()) {
        rest = text;
        return false;
    }
    std::string candidate;
    size_t close = std::string::npos;
    if (bracketed) {
        close = text.find(']');
        if (text[0] != '[' || close == std::string::npos) {
            rest = text;
            return false;
        }
        // For "[fe80::1]:22" the bracket closes at 8, so the seven characters from 1 on are taken.
        candidate = text.substr(1, close - 1);
    } else {
        candidate = text;
    }
    // The shortest text is "::", and the longest has eight groups of four digits and seven colons:
    // 32 + 7 = 39.
    if (candidate.size() < 2 || candidate.size() > 39) {
        rest = text;
        return false;
    }
    size_t partLength = 0;
    for (char c : candidate) {
        if (c == ':') {
            partLength = 0;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)) || ++partLength > 4) {
            rest = text;
            return false;
        }
    }
    address = candidate;
    // An unbracketed address is the whole text, so nothing follows it.
    if (close != std::string::npos) rest = text.substr(close + 1);
    if (separator != '\0' && !rest.empty() && rest[0] == separator) rest.erase(0, 1);
    return true;
}

bool LuzoInetAddress::includesInetAddress(const in_addr* network, const in_addr* mask, const in_addr* given) {
    if (network == nullptr || mask == nullptr || given == nullptr) {
        throw luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    bool included = ((network->s_addr ^ given->s_addr) & mask->s_addr) == 0;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_inet_addr given=0x%08X, netaddr[0x%08X, mask=0x%08X], included=%d",
                  given->s_addr, network->s_addr, mask->s_addr, included ? 1 : 0);
    return included;
}

bool LuzoInetAddress::includesInet6Address(const in6_addr* network, const in6_addr* mask, const in6_addr* given) {
    if (network == nullptr || mask == nullptr || given == nullptr) {
        throw luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Goes through the 16 bytes as four words and stops at the first that differs under the mask.
    // `memcpy` reads them without asking for word alignment.
    for (int at = 0; at < 4; ++at) {
        uint32_t n, m, g;
        std::memcpy(&n, network->s6_addr + at * 4, 4);
        std::memcpy(&m, mask->s6_addr + at * 4, 4);
        std::memcpy(&g, given->s6_addr + at * 4, 4);
        bool included = ((n ^ g) & m) == 0;
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "include_inet6_addr given[0x%08X, at=%d], netaddr[0x%08X, mask=0x%08X], included=%d", g, at, n,
                      m, included ? 1 : 0);
        if (!included) return false;
    }
    return true;
}

}  // namespace luzo::net
