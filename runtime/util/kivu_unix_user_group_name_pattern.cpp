#include "runtime/util/kivu_unix_user_group_name_pattern.h"

#include <arpa/inet.h>

#include <cstring>

#include "foundation/log/luzo_log.h"
#include "foundation/net/luzo_inet_address.h"
#include "foundation/rt/exceptions.h"
#include "foundation/util/luzo_path_text.h"

namespace _kiv::util {

namespace {

constexpr const char* LIST_CLAZZ = KivuUnixUserGroupNamePatternList::CLAZZ;

// The 16-byte form of an IPv4 peer on a dual-stack socket: ::ffff:a.b.c.d.
bool isInetMappedInet6(const uint8_t* address) {
    static const uint8_t PREFIX[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(address, PREFIX, sizeof(PREFIX)) == 0;
}

std::string addressText(const void* address, size_t addressLength) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address != nullptr && addressLength == 16) {
        inet_ntop(AF_INET6, address, text, sizeof(text));
    } else if (address != nullptr && addressLength == 4) {
        inet_ntop(AF_INET, address, text, sizeof(text));
    }
    return text;
}

}  // namespace

KivuUnixUserGroupNamePattern::KivuUnixUserGroupNamePattern(const KivuUnixUserGroupNamePattern& other) {
    *this = other;
}

KivuUnixUserGroupNamePattern& KivuUnixUserGroupNamePattern::operator=(const KivuUnixUserGroupNamePattern& other) {
    if (this != &other) {
        if (other.nameExpression_ == nullptr) {
            // A pattern never given its texts has nothing to rebuild.
            namePattern_ = other.namePattern_;
            hostNetwork_ = other.hostNetwork_;
            nameExpression_.reset();
            std::memset(inetAddress_, 0, sizeof(inetAddress_));
            std::memset(inet6Address_, 0, sizeof(inet6Address_));
            std::memset(inetMask_, 0, sizeof(inetMask_));
            std::memset(inet6Mask_, 0, sizeof(inet6Mask_));
            addressLength_ = 0;
            maskLength_ = 0;
        } else {
            setPattern(other.namePattern_, other.hostNetwork_);
        }
    }
    return *this;
}

void KivuUnixUserGroupNamePattern::setPattern(const std::string& namePattern, const std::string& hostNetwork) {
    namePattern_ = namePattern;
    hostNetwork_ = hostNetwork;
    setupNetmask();
    setupRegex();
}

void KivuUnixUserGroupNamePattern::setupRegex() {
    std::string expression = luzo::util::LuzoPathText::makeRegexAsWildcard(namePattern_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_regex : %s", expression.c_str());
    nameExpression_ = luzo::util::LuzoPathText::compileRegex(expression, CLAZZ, __LINE__);
}

void KivuUnixUserGroupNamePattern::setupNetmask() {
    std::memset(inetAddress_, 0, sizeof(inetAddress_));
    std::memset(inet6Address_, 0, sizeof(inet6Address_));
    std::memset(inetMask_, 0, sizeof(inetMask_));
    std::memset(inet6Mask_, 0, sizeof(inet6Mask_));
    addressLength_ = 0;
    maskLength_ = 0;
    if (hostNetwork_.empty()) return;

    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_netmask cidr %s", hostNetwork_.c_str());
    size_t slash = hostNetwork_.find('/');
    std::string addressPart = hostNetwork_.substr(0, slash);
    std::string prefixPart = slash == std::string::npos ? std::string() : hostNetwork_.substr(slash + 1);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_netmask addr %s", addressPart.c_str());

    std::string found, rest;
    size_t length = 0;
    int family = AF_UNSPEC;
    if (luzo::net::LuzoInetAddress::findInetAddressString(addressPart, '\0', found, rest)) {
        length = 4;
        family = AF_INET;
    } else if (luzo::net::LuzoInetAddress::findInet6AddressString(addressPart, '\0', found, rest, false)) {
        length = 16;
        family = AF_INET6;
    } else {
        throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    uint8_t* address = length == 4 ? inetAddress_ : inet6Address_;
    if (inet_pton(family, addressPart.c_str(), address) != 1) {
        throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    addressLength_ = length;

    // A prefix wider than the family could not be stored in the mask: refused.
    size_t bits = length * 8;
    if (!prefixPart.empty()) {
        if (prefixPart.find_first_not_of("0123456789") != std::string::npos || prefixPart.size() > 3) {
            throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        bits = std::stoul(prefixPart);
        if (bits > length * 8) throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    uint8_t* mask = length == 4 ? inetMask_ : inet6Mask_;
    for (size_t i = 0; i < bits / 8; ++i) mask[i] = 0xFF;
    if (bits % 8 != 0) mask[bits / 8] = static_cast<uint8_t>(0xFF00u >> (bits % 8));
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_netmask cidr : %s [%s, %s]", hostNetwork_.c_str(), addressPart.c_str(),
                  prefixPart.c_str());
    maskLength_ = addressLength_;
}

bool KivuUnixUserGroupNamePattern::matchesHostNetwork(const uint8_t* address, size_t addressLength) const {
    if (address == nullptr || addressLength == 0) return false;
    if (addressLength_ == 4 && addressLength == 16 && isInetMappedInet6(address)) {
        address += 12;
        addressLength = 4;
    }
    if (addressLength != addressLength_) return false;
    if (addressLength == 4) {
        in_addr network, mask, given;
        std::memcpy(&network, inetAddress_, 4);
        std::memcpy(&mask, inetMask_, 4);
        std::memcpy(&given, address, 4);
        return luzo::net::LuzoInetAddress::includesInetAddress(&network, &mask, &given);
    }
    in6_addr network, mask, given;
    std::memcpy(&network, inet6Address_, 16);
    std::memcpy(&mask, inet6Mask_, 16);
    std::memcpy(&given, address, 16);
    return luzo::net::LuzoInetAddress::includesInet6Address(&network, &mask, &given);
}

bool KivuUnixUserGroupNamePattern::matches(const std::string& name, const void* address,
                                           size_t addressLength) const {
    bool matched = nameExpression_ != nullptr && luzo::util::LuzoPathText::matchesWithRegex(name, *nameExpression_);
    bool hasNetwork = addressLength_ != 0 && maskLength_ != 0;
    if (matched && hasNetwork) {
        matched = matchesHostNetwork(static_cast<const uint8_t*>(address), addressLength);
    }
    if (hasNetwork) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "matches_with_host_network %d, cond=%s, input=%s@%s", matched ? 1 : 0,
                      toString().c_str(), name.c_str(), addressText(address, addressLength).c_str());
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "matches : %d, cond=%s, input=%s", matched ? 1 : 0, toString().c_str(),
                      name.c_str());
    }
    return matched;
}

std::string KivuUnixUserGroupNamePattern::toString() const {
    return hostNetwork_.empty() ? namePattern_ : namePattern_ + "@" + hostNetwork_;
}

void KivuUnixUserGroupNamePatternList::setForUser(bool forUser) {
    if (!patterns_.empty()) throw luzo::_rt::LuzoIllegalStateException(LIST_CLAZZ, __LINE__);
    forUser_ = forUser;
}

void KivuUnixUserGroupNamePatternList::add(const KivuUnixUserGroupNamePattern& pattern) {
    if (!forUser_ && !pattern.getHostNetwork().empty()) {
        throw luzo::_rt::LuzoIllegalArgumentException(LIST_CLAZZ, __LINE__);
    }
    patterns_.push_back(pattern);
}

void KivuUnixUserGroupNamePatternList::add(const std::string& text) {
    KivuUnixUserGroupNamePattern pattern;
    size_t at = forUser_ ? text.find('@') : std::string::npos;
    if (at == std::string::npos) {
        pattern.setPattern(text, std::string());
    } else {
        pattern.setPattern(text.substr(0, at), text.substr(at + 1));
    }
    add(pattern);
}

bool KivuUnixUserGroupNamePatternList::matches(const std::string& name, const void* address,
                                               size_t addressLength) const {
    for (const auto& pattern : patterns_) {
        if (pattern.matches(name, address, addressLength)) return true;
    }
    return false;
}

void KivuUnixUserGroupNamePatternList::clear() {
    patterns_.clear();
    cursor_ = 0;
    iterating_ = false;
}

void KivuUnixUserGroupNamePatternList::resetIterator() {
    cursor_ = 0;
    iterating_ = true;
}

bool KivuUnixUserGroupNamePatternList::hasNext() const {
    if (!iterating_) throw luzo::_rt::LuzoIllegalStateException(LIST_CLAZZ, __LINE__);
    return cursor_ < patterns_.size();
}

const KivuUnixUserGroupNamePattern* KivuUnixUserGroupNamePatternList::getNext() {
    if (!iterating_ || cursor_ >= patterns_.size()) throw luzo::_rt::LuzoIllegalStateException(LIST_CLAZZ, __LINE__);
    return &patterns_[cursor_++];
}

std::string KivuUnixUserGroupNamePatternList::toString() const {
    std::string text;
    for (size_t i = 0; i < patterns_.size(); ++i) {
        if (i > 0) text += ' ';
        text += patterns_[i].toString();
    }
    return text;
}

}  // namespace _kiv::util
