#pragma once

#include <cstdint>

#include "foundation/rt/reasons.h"
#include "transfer/kivdt_file_map.h"

namespace _kiv::driver::transfer::responder {

class KivdrTransferOutputListener;
class KivdtrFile;

// The receiving side's map of entries between modules (the manager's listing and working maps).
// It counts the bytes still to be received, keeps the entries in sequence order for the report of
// unfinished files, can keep that report from writing records when the sending half of a local
// copy writes them, and gives back its hold on every entry it still has when it is destroyed.
class KivdtrWorkingFileMap : public ::_kiv::driver::transfer::KivdtFileMap {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrWorkingFileMap";
    static constexpr uint16_t REASON_UNEXPECTED_TERMINATION_ = ::_kiv::reason::UNEXPECTED_TERMINATION;
    // "SW" records of one report at most; the rest are counted as omitted.
    static constexpr uint64_t MAXIMUM_SW_RECORDS_ = 1000;

    KivdtrWorkingFileMap() = default;
    ~KivdtrWorkingFileMap() override;

    // Only loopback counts: its records are then suppressed.
    void setDumpConfiguration(unsigned int numberOfSources, bool loopback);
    bool isSuppressingDumpRecords() const { return suppressDumpRecords_; }

    // Only receiving entries (KivdtrFile); another kind raises LuzoIllegalArgumentException.
    bool put(unsigned int sequence, ::_kiv::driver::transfer::KivdtFile* file,
             ::_kiv::driver::transfer::KivdtFile** previous) override;
    // Takes out the entry's bytes still to receive.
    ::_kiv::driver::transfer::KivdtFile* remove(unsigned int sequence) override;
    // The pending bytes shrank by n; never below 0.
    void removeAmount(unsigned long long n);

    // Reports every entry left and gives back the run's reason: reason unchanged, or 0x9FFC when
    // reason is 0 and an entry was left unfinished. Runs after the modules were joined; the
    // entries stay in the map. Null raises LuzoNullPointerException.
    uint16_t dumpFilesRemaining(uint16_t reason, KivdrTransferOutputListener* listener);

    // Tells each held entry, in sequence order.
    void onPrePrivilegeSeparationReverting();

private:
    bool suppressDumpRecords_ = false;
};

}  // namespace _kiv::driver::transfer::responder
