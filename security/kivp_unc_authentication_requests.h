#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace _kiv::proto::security {

// Credentials for one network resource named by a UNC path; the flags travel as WNet
// flags. The password is wiped when the request is destroyed.
class KivpUNCAuthenticationRequest {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpUNCAuthenticationRequest";

    static KivpUNCAuthenticationRequest* createInstance(const std::string& path, const std::string& userName,
                                                        const std::string& password, unsigned int flags);
    virtual ~KivpUNCAuthenticationRequest();
    KivpUNCAuthenticationRequest(const KivpUNCAuthenticationRequest&) = delete;
    KivpUNCAuthenticationRequest& operator=(const KivpUNCAuthenticationRequest&) = delete;

    const std::string& getPath() const noexcept { return path_; }
    const std::string& getUsername() const noexcept { return userName_; }
    const std::string& getPassword() const noexcept { return password_; }
    unsigned int getFlags() const noexcept { return flags_; }

    // Sees each password right after it was wiped, before its storage is released; tests
    // use it to check that nothing of it is left.
    using WipeObserver = void (*)(const std::string& password);
    static inline WipeObserver _wipe_observer_ = nullptr;

private:
    KivpUNCAuthenticationRequest(const std::string& path, const std::string& userName, const std::string& password,
                                 unsigned int flags);

    std::string path_;
    std::string userName_;
    std::string password_;
    unsigned int flags_;
};

// The configured requests in the order added, walked once authentication has completed.
class KivpUNCAuthenticationRequests {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpUNCAuthenticationRequests";

    KivpUNCAuthenticationRequests() = default;
    virtual ~KivpUNCAuthenticationRequests();
    KivpUNCAuthenticationRequests(const KivpUNCAuthenticationRequests&) = delete;
    KivpUNCAuthenticationRequests& operator=(const KivpUNCAuthenticationRequests&) = delete;

    void add(const std::string& path, const std::string& userName, const std::string& password, unsigned int flags);
    size_t size() const noexcept { return requests_.size(); }

    void resetIterator() noexcept { cursor_ = 0; }
    bool hasNext() const noexcept { return cursor_ < requests_.size(); }
    // Past the last request nothing changes: the last request stays current.
    void next() noexcept;

    const std::string& getPath() const;
    const std::string& getUsername() const;
    const std::string& getPassword() const;
    unsigned int getFlags() const;

private:
    const KivpUNCAuthenticationRequest& _checkCurrent() const;

    std::vector<std::unique_ptr<KivpUNCAuthenticationRequest>> requests_;
    KivpUNCAuthenticationRequest* current_ = nullptr;
    // A new list's cursor stands at the end.
    size_t cursor_ = SIZE_MAX;
};

}  // namespace _kiv::proto::security
