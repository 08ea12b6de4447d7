#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/kiv_inter_process.h"

namespace luzo::_rt {
class LuzoUserSecurityContext;
}  // namespace luzo::_rt

namespace _kiv::proto::security {
class KivpPrivilegeSeparationUmask;
}  // namespace _kiv::proto::security

namespace _kiv::proto {

class KivpSessionHandler;
class KivpSessionProperties;

// A serving side's switch to the authenticated user's identity (effective ids, groups, file
// mask and the environment the client asked for) and its reversal. Process separation is not
// available: its operations raise.
class KivpSessionPrivilegeSeparationManager : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionPrivilegeSeparationManager";

    KivpSessionPrivilegeSeparationManager() = default;
    KivpSessionPrivilegeSeparationManager(const KivpSessionPrivilegeSeparationManager&) = delete;
    KivpSessionPrivilegeSeparationManager& operator=(const KivpSessionPrivilegeSeparationManager&) = delete;
    ~KivpSessionPrivilegeSeparationManager() override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    void init(KivpSessionProperties* properties, KivpSessionHandler* handler);
    void applyAccessRights();
    bool revertAccessRights();
    bool isPrivileged();
    bool requireIPCForSecondaryChannel() const;

    void createPerformProcessSeparation(int& childProcessId, int first, int second, int third, bool flag1,
                                        bool flag2);
    void waitForProcessTerminated();
    int getChildProcessID() const { return childProcessId_; }
    bool isProcessSeparationPerforming() const { return performing_; }
    bool isProcessSeparationPerformed() const { return performed_; }
    bool onProcessSeparationFinished();
    void onProcessSeparationAborted();

    ::_kiv::ipc::KivInterProcessIOFilter* getIpcIOFilter() const { return ipcFilter_; }
    ::_kiv::ipc::KivInterProcessIOFilter* acquireIpcIOFilter();
    void releaseIpcIOFilter();
    void closeIpcIOFilter();
    bool isIpcIOFilterClosed();

    // Only these environment names may be set, removed or read on a client's behalf.
    static bool isModifiableEnvironmentName(const std::string& name);

protected:
    // Called after each applied step of the switch (1 ids and groups, 2 mask); a test may fail it.
    virtual void _onSwitchStep(int step) { (void)step; }

private:
    bool _requireUNSOCK() const;
    void _performPrivilegeSeparation(uint32_t uid, uint32_t gid,
                                     const ::_kiv::proto::security::KivpPrivilegeSeparationUmask& umask,
                                     const ::luzo::_rt::LuzoUserSecurityContext& context);
    void _performEnvironmentVariableModification();
    void _revertEnvironment();
    void _createUNSOCK();
    void _closeUNSOCK();
    void _setupUNSOCKPath();
    void _closeIOHandle();
    void _destruct();

    int ioHandle_ = -1;
    int socketPair_[2] = {-1, -1};
    bool performing_ = false;
    bool performed_ = false;
    bool changed_ = false;
    bool umaskApplied_ = false;
    uint32_t savedEuid_ = 0;
    uint32_t savedEgid_ = 0;
    uint16_t savedUmask_ = 0;
    std::vector<gid_t> savedGroups_;
    int childProcessId_ = 0;
    std::mutex mutex_;
    std::condition_variable condition_;
    std::string unixSocketPath_;
    int ipcSocket_ = -1;
    int ipcState_ = 0;
    ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter_ = nullptr;
    ::_kiv::ipc::KivInterProcessIOFilter* ipcFilterInUse_ = nullptr;
    KivpSessionProperties* properties_ = nullptr;
    KivpSessionHandler* handler_ = nullptr;
    // Environment entries as they were before the client's modifications.
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

}  // namespace _kiv::proto
