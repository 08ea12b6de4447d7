#include "cli/common/prop/kiv_cli_identity_files_property.h"

namespace _kiv::_cli::_common::prop {

KivCLIIdentityFilesProperty::KivCLIIdentityFilesProperty() : KivCLIIdentityFilesProperty(std::string(), std::string(), false) {}

KivCLIIdentityFilesProperty::KivCLIIdentityFilesProperty(const std::string& name, const std::string& id, bool given)
    : KivCLICompositeProperty(name, id, given),
      files_{DEF_SSH_ID_RSA_, DEF_SSH_ID_ECDSA_, DEF_SSH_ID_ED25519_, DEF_ID_RSA_, DEF_ID_ECDSA_, DEF_ID_ED25519_} {}

KivCLIIdentityFilesProperty::~KivCLIIdentityFilesProperty() = default;

KivCLIIdentityFilesProperty* KivCLIIdentityFilesProperty::createInstance(const std::string& name) {
    return _allocate<KivCLIIdentityFilesProperty>(__LINE__, name, std::string(), false).release();
}

KivCLIIdentityFilesProperty* KivCLIIdentityFilesProperty::createClone() const {
    return _allocate<KivCLIIdentityFilesProperty>(__LINE__, *this).release();
}

void KivCLIIdentityFilesProperty::update(const std::string& text) {
    _onSetting();
    _add(text.c_str());
    _onSet();
}

void KivCLIIdentityFilesProperty::clearIdentityFiles() { files_.clear(); }

void KivCLIIdentityFilesProperty::addIdentityFiles(const char** values) {
    if (values == nullptr) return;
    if (values[0] == nullptr || values[1] != nullptr) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    _onSetting();
    _add(values[0]);
    _onSet();
}

void KivCLIIdentityFilesProperty::_add(const char* path) {
    if (path == nullptr || path[0] == '\0') throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    if (!adding_) {
        files_.clear();
        adding_ = true;
    }
    files_.emplace_back(path);
}

std::string KivCLIIdentityFilesProperty::getDescription() const {
    std::string description;
    for (const std::string& file : files_) {
        if (!description.empty()) description += ' ';
        description += file;
    }
    return description;
}

}  // namespace _kiv::_cli::_common::prop
