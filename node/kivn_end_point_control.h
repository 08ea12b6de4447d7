#pragma once

#include <cstdint>
#include <string>

#include "node/kivn_end_point.h"

namespace _kiv::node {

// An end point for a control driver: nothing to run, nothing to report. Abstract; no program
// of this system makes one.
class KivnEndPointControl : public KivnEndPoint {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointControl";
    static constexpr const char* REMOTER_TAG_ = "_kiv::node::KivnRemoter";

    // Neither builds an end point.
    static KivnEndPointControl* build() { return nullptr; }
    static KivnEndPointControl* buildInSession() { return nullptr; }

    void execute() override {}
    void start() override {}
    void shutdown() override {}
    uint16_t getExitCode() override { return 0; }
    // A control end point never crosses to another process.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
};

}  // namespace _kiv::node
