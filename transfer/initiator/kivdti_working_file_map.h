#pragma once

#include <cstdint>

#include "foundation/rt/reasons.h"
#include "transfer/kivdt_file_map.h"

namespace _kiv::driver::transfer::initiator {

class KivdiTransferOutputListener;
class KivdtiFile;

// The sending side's map of entries from acceptance to completion. It counts only the bytes not
// yet handed to the session, keeps the entries in sequence order for the report of unfinished
// files, and gives back its hold on every entry it still has when it is destroyed.
class KivdtiWorkingFileMap : public ::_kiv::driver::transfer::KivdtFileMap {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiWorkingFileMap";
    static constexpr uint16_t REASON_UNEXPECTED_TERMINATION_ = ::_kiv::reason::UNEXPECTED_TERMINATION;
    // "SW" records written by one report at most; the rest are counted as omitted.
    static constexpr uint64_t MAXIMUM_SW_RECORDS_ = 1000;

    KivdtiWorkingFileMap() = default;
    ~KivdtiWorkingFileMap() override;

    // Only sending entries (KivdtiFile); another kind raises LuzoIllegalArgumentException. A
    // replacing put replaces the entry in the ordered index as well.
    bool put(unsigned int sequence, ::_kiv::driver::transfer::KivdtFile* file,
             ::_kiv::driver::transfer::KivdtFile** previous) override;
    // Takes out the entry's bytes still to send, not its size.
    ::_kiv::driver::transfer::KivdtFile* remove(unsigned int sequence) override;
    // The pending bytes shrank by n; never below 0.
    void removeAmount(unsigned long long n);

    // Writes a record for every entry left and gives back the run's reason: reason unchanged,
    // or 0x9FFC when reason is 0 and an entry was left unfinished. Runs after the modules were
    // joined; the entries stay in the map.
    uint16_t dumpFilesRemaining(uint16_t reason, KivdiTransferOutputListener* listener);

private:
};

}  // namespace _kiv::driver::transfer::initiator
