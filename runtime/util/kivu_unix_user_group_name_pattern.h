#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/regex.hpp>

namespace _kiv::util {

// One login rule: a shell wildcard for a user or group name and, for user rules, an
// optional host network ("address" or "address/prefix") the peer must lie in.
class KivuUnixUserGroupNamePattern {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUnixUserGroupNamePattern";

    KivuUnixUserGroupNamePattern() = default;
    KivuUnixUserGroupNamePattern(const KivuUnixUserGroupNamePattern& other);
    KivuUnixUserGroupNamePattern& operator=(const KivuUnixUserGroupNamePattern& other);
    virtual ~KivuUnixUserGroupNamePattern() = default;

    // Stores both texts, then builds the network and the name expression; a failure is
    // raised after the texts are stored.
    void setPattern(const std::string& namePattern, const std::string& hostNetwork);
    const std::string& getNamePattern() const { return namePattern_; }
    const std::string& getHostNetwork() const { return hostNetwork_; }

    // `address` is a 4-byte IPv4 or a 16-byte IPv6 address in network byte order; null or
    // length 0 when the peer is not known.
    bool matches(const std::string& name, const void* address, size_t addressLength) const;

    std::string toString() const;

    size_t getAddressLength() const { return addressLength_; }

private:
    void setupNetmask();
    void setupRegex();
    bool matchesHostNetwork(const uint8_t* address, size_t addressLength) const;

    std::string namePattern_;
    std::string hostNetwork_;
    std::shared_ptr<const boost::regex> nameExpression_;
    uint8_t inetAddress_[4] = {};
    uint8_t inet6Address_[16] = {};
    size_t addressLength_ = 0;
    uint8_t inetMask_[4] = {};
    uint8_t inet6Mask_[16] = {};
    size_t maskLength_ = 0;
};

// An ordered list of login rules, all for users or all for groups.
class KivuUnixUserGroupNamePatternList {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUnixUserGroupNamePatternList";

    KivuUnixUserGroupNamePatternList() = default;
    KivuUnixUserGroupNamePatternList(const KivuUnixUserGroupNamePatternList&) = default;
    KivuUnixUserGroupNamePatternList& operator=(const KivuUnixUserGroupNamePatternList&) = default;
    virtual ~KivuUnixUserGroupNamePatternList() = default;

    void setForUser(bool forUser);
    bool isForUser() const { return forUser_; }

    void add(const KivuUnixUserGroupNamePattern& pattern);
    // "NAME" or, in a user list, "NAME@NETWORK".
    void add(const std::string& text);

    bool matches(const std::string& name, const void* address, size_t addressLength) const;

    void clear();
    size_t size() const { return patterns_.size(); }
    bool empty() const { return patterns_.empty(); }

    void resetIterator();
    bool hasNext() const;
    const KivuUnixUserGroupNamePattern* getNext();

    std::string toString() const;

private:
    bool forUser_ = false;
    std::vector<KivuUnixUserGroupNamePattern> patterns_;
    size_t cursor_ = 0;
    bool iterating_ = false;
};

}  // namespace _kiv::util
