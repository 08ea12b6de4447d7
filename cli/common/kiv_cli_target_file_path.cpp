#include "cli/common/kiv_cli_target_file_path.h"

#include <strings.h>

#include <boost/filesystem.hpp>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "foundation/net/luzo_inet_address.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::_common {

namespace {

constexpr const char* LOCAL_PREFIX = "LOCAL:";
constexpr const char* NO_HOST_AFTER_USER = "The path includes a user name, but it dose not have a host name.";

bool isHostNameCharacter(unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; }

bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

TargetFilePath::TargetFilePath(const std::string& description, uint16_t defaultPort, bool bareHostAllowed,
                               bool userNameAllowed) {
    if (description.empty()) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    _parsePathDsecription(description, defaultPort, bareHostAllowed, userNameAllowed);
}

void TargetFilePath::_parsePathDsecription(const std::string& description, uint16_t defaultPort,
                                           bool bareHostAllowed, bool userNameAllowed) {
    if (_findLocalPrefix(description) || _findRemotePrefix(description)) return;

    std::string host, remainder;
    const size_t at = description.find('@');
    if (userNameAllowed && at != std::string::npos) {
        const std::string rest = description.substr(at + 1);
        if (rest.empty()) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, NO_HOST_AFTER_USER);
        // After "@" a host alone names the server's default directory, whatever the caller allows otherwise.
        if (!_findRemoteHost(rest, true, host, remainder)) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, NO_HOST_AFTER_USER);
        }
        _findRemotePort(remainder, defaultPort);
        remoteUsername_ = description.substr(0, at);
    } else {
        if (!_findRemoteHost(description, bareHostAllowed, host, remainder)) {
            targetPath_ = description;
            return;
        }
        _findRemotePort(remainder, defaultPort);
    }
    remoteHost_ = host;
    remote_ = true;
}

bool TargetFilePath::_findLocalPrefix(const std::string& description) {
    if (description.size() < 6 || ::strncasecmp(description.c_str(), LOCAL_PREFIX, 6) != 0) return false;
    localSpecified_ = true;
    targetPath_ = description.substr(6);
    return true;
}

bool TargetFilePath::_findRemotePrefix(const std::string& description) {
    if (description[0] != ':') return false;
    remoteIndicated_ = true;
    targetPath_ = description.substr(1);
    return true;
}

bool TargetFilePath::_findRemoteHost(const std::string& text, bool bareHostAllowed, std::string& host,
                                     std::string& remainder) {
    if (!text.empty() && text[0] == '[' && text.find(']') != std::string::npos) {
        std::string address, rest;
        if (::luzo::net::LuzoInetAddress::findInet6AddressString(text, ':', address, rest, true)) {
            host = address;
            remainder = rest;
            return true;
        }
    }
    std::string candidate;
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        if (!bareHostAllowed) return false;
        candidate = text;
        remainder.clear();
    } else {
        candidate = text.substr(0, colon);
        remainder = text.substr(colon + 1);
    }
    std::string address, rest;
    if (!::luzo::net::LuzoInetAddress::findInetAddressString(candidate, '\0', address, rest) &&
        !_isFQDN(candidate)) {
        return false;
    }
    host = candidate;
    return true;
}

void TargetFilePath::_findRemotePort(const std::string& remainder, uint16_t defaultPort) {
    const size_t colon = remainder.find(':');
    const std::string candidate = remainder.substr(0, colon);
    bool digits = candidate.size() <= 5;
    for (unsigned char c : candidate) digits = digits && isAsciiDigit(c);
    if (!digits) {
        remotePort_ = defaultPort;
        defaultPort_ = true;
        targetPath_ = remainder;
        return;
    }
    if (candidate.empty()) {
        remotePort_ = defaultPort;
        defaultPort_ = true;
    } else {
        const unsigned long value = std::strtoul(candidate.c_str(), nullptr, 10);
        // A five-digit port above the range is refused rather than wrapped into another port.
        if (value > 65535) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        remotePort_ = static_cast<uint16_t>(value);
    }
    targetPath_ = colon == std::string::npos ? std::string() : remainder.substr(colon + 1);
}

bool TargetFilePath::_isValidFQDNPart(const std::string& label) {
    for (unsigned char c : label) {
        if (!isHostNameCharacter(c)) return false;
    }
    return true;
}

bool TargetFilePath::_isFQDN(const std::string& text) {
    const size_t lastDot = text.rfind('.');
    if (lastDot == std::string::npos) {
        if (text.empty() || !_isValidFQDNPart(text)) return false;
        return !(text.size() == 1 && isAsciiLetter(static_cast<unsigned char>(text[0])));
    }
    size_t start = 0;
    while (start <= lastDot) {
        const size_t dot = text.find('.', start);
        if (!_isValidFQDNPart(text.substr(start, dot - start))) return false;
        start = dot + 1;
    }
    const std::string last = text.substr(lastDot + 1);
    if (last.size() < 2) return false;
    for (unsigned char c : last) {
        if (!isAsciiLetter(c)) return false;
    }
    return true;
}

void TargetFilePath::applyHostAndPort(const std::string& host, uint16_t port, bool remoteSpecifierRequired) {
    if (host.empty()) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    if (localSpecified_) {
        throw ::luzo::_rt::LuzoIllegalStateException(
            CLAZZ, __LINE__,
            "The local specifier of 'LOCAL:' is specified, but trying to set a host and a port of remote server.");
    }
    if (!remoteHost_.empty()) {
        if (::strcasecmp(host.c_str(), remoteHost_.c_str()) == 0 && port == remotePort_) return;
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (remoteSpecifierRequired && !remoteIndicated_) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "The remote specifier of ':' is required.");
    }
    remoteHost_ = host;
    remotePort_ = port;
    defaultPort_ = false;
    remote_ = true;
}

void TargetFilePath::applyPort(uint16_t port) {
    if (!remote_ || remoteHost_.empty()) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__,
                                                     "The path is not remote or dose not include a host name.");
    }
    remotePort_ = port;
    defaultPort_ = false;
}

void TargetFilePath::validateAsSecondWithoutUsername() const {
    if (!remoteUsername_.empty()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(
            CLAZZ, __LINE__, "A path specified after the first one cannot include a user name.");
    }
}

bool TargetFilePath::isIncludeWildcardInTargetPath() const {
    const std::string name = boost::filesystem::path(targetPath_).filename().string();
    return name.find_first_of("*?") != std::string::npos;
}

void TargetFilePath::printTargetPath() const {
    if (remote_) {
        std::printf("%s:%d:%s", remoteHost_.c_str(), static_cast<int>(remotePort_), targetPath_.c_str());
    } else {
        std::printf("LOCAL:%s", targetPath_.c_str());
    }
    if (isIncludeWildcardInTargetPath()) std::fputs(" <include Wildcard>", stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string TargetFilePath::getDescription() const {
    if (!remote_) return targetPath_;
    return remoteHost_ + ":" + std::to_string(remotePort_) + ":" + targetPath_;
}

bool TargetFilePath::isExistOnLocal() const {
    if (remote_) return false;
    boost::system::error_code ec;
    const auto status = boost::filesystem::status(targetPath_, ec);
    return status.type() != boost::filesystem::status_error && status.type() != boost::filesystem::file_not_found;
}

bool TargetFilePath::isDirectoryOnLocal() const {
    if (remote_) return false;
    boost::system::error_code ec;
    return boost::filesystem::is_directory(boost::filesystem::status(targetPath_, ec));
}

bool TargetFilePath::isFileOnLocal() const {
    if (remote_) return false;
    boost::system::error_code ec;
    return boost::filesystem::is_regular_file(boost::filesystem::status(targetPath_, ec));
}

}  // namespace _kiv::_cli::_common
