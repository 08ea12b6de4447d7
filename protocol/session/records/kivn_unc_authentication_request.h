#pragma once

#include <cstdint>
#include <string>

#include "protocol/session/records/kivn_secret_text.h"

namespace _kiv::node {

// One request to log on to a network share path on the serving side. The flags are the session
// layer's and are stored unchanged. Whenever a request is destroyed or assigned over, its password
// is overwritten with zero bytes first and its flags are set to 0.
class KivnUNCAuthenticationRequest {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnUNCAuthenticationRequest";

    static KivnUNCAuthenticationRequest* createInstance(const std::string& path, const std::string& username,
                                                        const std::string& password, uint32_t flags);
    KivnUNCAuthenticationRequest() = default;
    KivnUNCAuthenticationRequest(const std::string& path, const std::string& username, const std::string& password,
                                 uint32_t flags);
    KivnUNCAuthenticationRequest(const KivnUNCAuthenticationRequest& other);
    KivnUNCAuthenticationRequest& operator=(const KivnUNCAuthenticationRequest& other);
    virtual ~KivnUNCAuthenticationRequest();

    KivnUNCAuthenticationRequest* createClone() const;

    const std::string& getPath() const { return path_; }
    const std::string& getUsername() const { return username_; }
    const std::string& getPassword() const { return password_.get(); }
    uint32_t getFlags() const { return flags_; }

private:
    std::string path_;
    std::string username_;
    KivnSecretText password_;
    uint32_t flags_ = 0;
};

}  // namespace _kiv::node
