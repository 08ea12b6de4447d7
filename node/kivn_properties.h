#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "node/kivn_document_root_property.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::node {

// The settings a client and a serving node have in common. Plain values: setters store what
// they are given, getters return it. (The settings the session reads so far; the rest of the
// node's settings join here in place.)
class KivnProperties : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnProperties";

    KivnProperties();
    KivnProperties(const KivnProperties& other);
    KivnProperties& operator=(const KivnProperties& other);
    ~KivnProperties() override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    virtual KivnProperties* createClone() const;

    virtual uint32_t getTransportTimeout() const;
    virtual void setTransportTimeout(uint32_t seconds);
    virtual void addDocumentRootProperty(const std::string& name, bool reject, const std::string& path,
                                         int pathResolve, bool homeIsolation, bool read, bool write, bool overwrite,
                                         bool deletion);
    virtual size_t getNumberOfDocumentRootProperties() const;
    // The owned entry itself; an index at or beyond the count raises std::out_of_range.
    virtual const KivnDocumentRootProperty& getDocumentRootProperty(size_t index) const;

    void setQwtpTargetThroughput(int64_t throughput);
    int64_t getQwtpTargetThroughput() const;
    void setTcpCongControl(const std::string& name);
    const std::string& getTcpCongControl() const;
    void setTcpSocketSendBuffer(uint64_t bytes);
    uint64_t getTcpSocketSendBuffer() const;

private:
    uint32_t transportTimeout_ = 0;
    std::vector<std::unique_ptr<KivnDocumentRootProperty>> documentRoots_;
    int64_t qwtpTargetThroughput_ = 0;
    std::string tcpCongControl_;
    uint64_t tcpSocketSendBuffer_ = 0;
};

}  // namespace _kiv::node
