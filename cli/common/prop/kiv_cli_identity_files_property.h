#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_property.h"
#include "security/auth/kivsa_key_file_finder.h"

namespace _kiv::_cli::_common::prop {

// The identity files tried for public-key authentication, in order; a "~" is kept as
// written. The first add after creation or resetAdding() replaces the list (the six
// defaults at first); later ones append.
class KivCLIIdentityFilesProperty : public KivCLICompositeProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIIdentityFilesProperty";

    static constexpr const char* DEF_SSH_ID_RSA_ = ::_kiv::auth::KivsaKeyFileFinder::DEFAULT_IDENTITY_FILES_[0];
    static constexpr const char* DEF_SSH_ID_ECDSA_ = ::_kiv::auth::KivsaKeyFileFinder::DEFAULT_IDENTITY_FILES_[1];
    static constexpr const char* DEF_SSH_ID_ED25519_ = ::_kiv::auth::KivsaKeyFileFinder::DEFAULT_IDENTITY_FILES_[2];
    static constexpr const char* DEF_ID_RSA_ = ::_kiv::auth::KivsaKeyFileFinder::DEFAULT_IDENTITY_FILES_[3];
    static constexpr const char* DEF_ID_ECDSA_ = ::_kiv::auth::KivsaKeyFileFinder::DEFAULT_IDENTITY_FILES_[4];
    static constexpr const char* DEF_ID_ED25519_ = ::_kiv::auth::KivsaKeyFileFinder::DEFAULT_IDENTITY_FILES_[5];

    KivCLIIdentityFilesProperty();
    KivCLIIdentityFilesProperty(const std::string& name, const std::string& id, bool given);
    ~KivCLIIdentityFilesProperty() override;

    // The six defaults, not given.
    static KivCLIIdentityFilesProperty* createInstance(const std::string& name);

    KivCLIIdentityFilesProperty* createClone() const override;
    // Adds the one path of text.
    void update(const std::string& text) override;
    virtual void clearIdentityFiles();
    // values: null-terminated, exactly one non-empty path, else LuzoIllegalArgumentException;
    // a null array changes nothing.
    virtual void addIdentityFiles(const char** values);

    void resetAdding() { adding_ = false; }
    size_t getNumberOfIdentityFiles() const { return files_.size(); }
    std::string getIdentityFile(size_t index) const { return files_.at(index); }
    // The paths joined by single blanks.
    std::string getDescription() const;

private:
    void _add(const char* path);

    std::vector<std::string> files_;
    bool adding_ = false;
};

}  // namespace _kiv::_cli::_common::prop
