#pragma once

#include <cstdint>
#include <string>

#include "runtime/kiv_inter_process.h"

namespace _kiv::proto::security {

// The creation mask a serving session applies once it acts for a user: a common umask, and
// further bits for files only and for directories only.
class KivpPrivilegeSeparationUmask : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpPrivilegeSeparationUmask";

    KivpPrivilegeSeparationUmask() noexcept = default;
    explicit KivpPrivilegeSeparationUmask(uint16_t umask) noexcept { load(umask); }
    KivpPrivilegeSeparationUmask(uint16_t fileMask, uint16_t directoryMask) noexcept { load(fileMask, directoryMask); }
    KivpPrivilegeSeparationUmask(const KivpPrivilegeSeparationUmask& other) noexcept { _copyInDeep(other); }
    KivpPrivilegeSeparationUmask& operator=(const KivpPrivilegeSeparationUmask& other) noexcept;
    ~KivpPrivilegeSeparationUmask() override;

    void clear() noexcept;
    // The umask alone; the file and directory parts off.
    void load(uint16_t umask) noexcept;
    // The common bits become the umask, the rest of each mask its own part.
    void load(uint16_t fileMask, uint16_t directoryMask) noexcept;

    bool isAvailable() const noexcept { return hasUmask_; }
    bool hasUmask() const noexcept { return hasUmask_; }
    bool isStandard() const noexcept { return !hasFileUmask_ && !hasDirectoryUmask_; }
    bool hasFileUmask() const noexcept { return hasFileUmask_; }
    bool hasDirectoryUmask() const noexcept { return hasDirectoryUmask_; }
    // Each raises LuzoIllegalStateException while its part is not set.
    uint16_t getUmask() const;
    uint16_t getFileUmask() const;
    uint16_t getDirectoryUmask() const;

    std::string toString() const;

    // Never handed to another process: both raise KivInterProcessException.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

private:
    void _copyInDeep(const KivpPrivilegeSeparationUmask& other) noexcept;

    bool hasUmask_ = false;
    uint16_t umask_ = 0;
    bool hasFileUmask_ = false;
    uint16_t fileUmask_ = 0;
    bool hasDirectoryUmask_ = false;
    uint16_t directoryUmask_ = 0;
};

}  // namespace _kiv::proto::security
