#pragma once

#include <string>

#include "runtime/kiv_inter_process.h"

namespace _kiv::node {

// One configured document area of a serving side: name, reject flag, directory, path-resolve
// mode (the document roots' DOC_PRSLV values), home isolation and the four access rights.
class KivnDocumentRootProperty : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnDocumentRootProperty";

    KivnDocumentRootProperty();
    // All four access rights start false.
    KivnDocumentRootProperty(const std::string& name, bool reject, const std::string& path, int pathResolve,
                             bool homeIsolation);
    KivnDocumentRootProperty(const KivnDocumentRootProperty& other);
    KivnDocumentRootProperty& operator=(const KivnDocumentRootProperty& other);
    ~KivnDocumentRootProperty() override;

    // Document areas never cross processes: both log "Internal error." and raise
    // KivInterProcessException.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    virtual KivnDocumentRootProperty* createClone() const;
    virtual void setAccessPermission(bool read, bool write, bool overwrite, bool deletion);
    virtual std::string getName() const;
    virtual bool getReject() const;
    virtual std::string getPath() const;
    virtual int getPathResolve() const;
    virtual bool getHomeIsolation() const;
    virtual bool getAccessRead() const;
    virtual bool getAccessWrite() const;
    virtual bool getAccessOverwrite() const;
    virtual bool getAccessDelete() const;

private:
    std::string name_;
    bool reject_ = false;
    std::string path_;
    int pathResolve_ = 0;
    bool homeIsolation_ = false;
    bool read_ = false;
    bool write_ = false;
    bool overwrite_ = false;
    bool delete_ = false;
};

}  // namespace _kiv::node
