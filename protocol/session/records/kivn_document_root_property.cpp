#include "protocol/session/records/kivn_document_root_property.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::node {

KivnDocumentRootProperty::KivnDocumentRootProperty() = default;

KivnDocumentRootProperty::KivnDocumentRootProperty(const std::string& name, bool reject, const std::string& path,
                                                   int pathResolve, bool homeIsolation)
    : name_(name), reject_(reject), path_(path), pathResolve_(pathResolve), homeIsolation_(homeIsolation) {}

KivnDocumentRootProperty::KivnDocumentRootProperty(const KivnDocumentRootProperty& other) = default;

KivnDocumentRootProperty& KivnDocumentRootProperty::operator=(const KivnDocumentRootProperty& other) = default;

KivnDocumentRootProperty::~KivnDocumentRootProperty() = default;

void KivnDocumentRootProperty::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivnDocumentRootProperty::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

KivnDocumentRootProperty* KivnDocumentRootProperty::createClone() const {
    try {
        return new KivnDocumentRootProperty(*this);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivnDocumentRootProperty::setAccessPermission(bool read, bool write, bool overwrite, bool deletion) {
    read_ = read;
    write_ = write;
    overwrite_ = overwrite;
    delete_ = deletion;
}

std::string KivnDocumentRootProperty::getName() const { return name_; }
bool KivnDocumentRootProperty::getReject() const { return reject_; }
std::string KivnDocumentRootProperty::getPath() const { return path_; }
int KivnDocumentRootProperty::getPathResolve() const { return pathResolve_; }
bool KivnDocumentRootProperty::getHomeIsolation() const { return homeIsolation_; }
bool KivnDocumentRootProperty::getAccessRead() const { return read_; }
bool KivnDocumentRootProperty::getAccessWrite() const { return write_; }
bool KivnDocumentRootProperty::getAccessOverwrite() const { return overwrite_; }
bool KivnDocumentRootProperty::getAccessDelete() const { return delete_; }

}  // namespace _kiv::node
