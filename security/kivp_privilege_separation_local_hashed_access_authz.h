#pragma once

#include <string>
#include <vector>

namespace _kiv::proto::security {

// One document area granted to a user of local hashed access: its path and rights, and
// optionally the specific files it is narrowed to.
class KivpPrivilegeSeparationLocalHashedAccessAuthz {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpPrivilegeSeparationLocalHashedAccessAuthz";

    KivpPrivilegeSeparationLocalHashedAccessAuthz() = default;
    KivpPrivilegeSeparationLocalHashedAccessAuthz(const KivpPrivilegeSeparationLocalHashedAccessAuthz& other) = default;
    KivpPrivilegeSeparationLocalHashedAccessAuthz& operator=(const KivpPrivilegeSeparationLocalHashedAccessAuthz& other);
    virtual ~KivpPrivilegeSeparationLocalHashedAccessAuthz();

    const std::string& getPath() const noexcept { return path_; }
    void setPath(const std::string& path) { path_ = path; }
    bool getReadable() const noexcept { return readable_; }
    void setReadable(bool readable) noexcept { readable_ = readable; }
    bool getWritable() const noexcept { return writable_; }
    void setWritable(bool writable) noexcept { writable_ = writable; }
    bool getNoChildDirectory() const noexcept { return noChildDirectory_; }
    void setNoChildDirectory(bool noChildDirectory) noexcept { noChildDirectory_ = noChildDirectory; }
    const std::string& getInfo() const noexcept { return info_; }
    void setInfo(const std::string& info) { info_ = info; }

    // Defined when the path is not empty.
    bool isDefined() const noexcept { return !path_.empty(); }
    void addSpecificFile(const std::string& path) { specificFiles_.push_back(path); }
    size_t getNumberOfSpecificFiles() const noexcept { return specificFiles_.size(); }
    // LuzoIllegalArgumentException when the index is not below the count.
    const std::string& getSpecificFile(size_t index) const;
    void clear() noexcept;

private:
    std::string path_;
    bool readable_ = false;
    bool writable_ = false;
    bool noChildDirectory_ = false;
    std::vector<std::string> specificFiles_;
    std::string info_;
};

}  // namespace _kiv::proto::security
