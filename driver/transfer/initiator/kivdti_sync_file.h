#pragma once

#include <cstdint>
#include <string>

#include "driver/transfer/kivdt_file.h"

namespace _kiv::driver::transfer::initiator {

// The sending side's entry of one destination entry the receiving peer asks about. Only what the
// manager builds on is declared here; the sync responder's side defines it.
class KivdtiSyncFile : public ::_kiv::driver::transfer::KivdtSyncFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiSyncFile";

    // The specifier as the peer sent it.
    static KivdtiSyncFile* createInstance(uint32_t sequence, const std::string& specifier);
    ~KivdtiSyncFile() override;

    uint8_t updateState(uint8_t state, uint8_t* previous) override;
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override;
    virtual bool hasFixedSourceIndex() const;
    // LuzoIllegalStateException while no source index is fixed.
    virtual uint32_t getFixedSourceIndex() const;
    virtual void fixSourceIndex(uint32_t index);
    virtual void setAbortReason(uint16_t reason);
    virtual uint16_t getAbortReason() const;
    const std::string& getSpecifier() const;

protected:
    KivdtiSyncFile(uint32_t sequence, const std::string& specifier);

private:
    std::string specifier_;
    bool sourceIndexFixed_ = false;
    uint32_t sourceIndex_ = 0;
    uint16_t abortReason_ = 0;
};

}  // namespace _kiv::driver::transfer::initiator
