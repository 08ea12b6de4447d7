#pragma once

#include <getopt.h>

#include <string>

namespace _kiv::_cli::_common {

namespace prop {
class KivCLIClientCommandProperties;
}  // namespace prop

// An exclusive lock, for as long as it is held, on a run's output record file or, for a record of
// the default name, on the directory it is written in. Every program takes it before its command
// writes the record, so that no two runs ever write one record file.
class KivCLIRecordClaim {
public:
    KivCLIRecordClaim() = default;
    KivCLIRecordClaim(const KivCLIRecordClaim&) = delete;
    KivCLIRecordClaim& operator=(const KivCLIRecordClaim&) = delete;
    ~KivCLIRecordClaim() { release(); }

    // 1 claimed, 0 held by another run, -1 not claimable (nothing can be opened there).
    int claim(const std::string& path);
    // The record the options name: empty when it is claimed or is no file two runs share (a
    // multi-run record is each run's own); else the refusal line's text, which names the file and
    // the options of the program (its long options, table) that run it side by side.
    std::string claimRecordOf(const prop::KivCLIClientCommandProperties& options, const struct option* table);
    void release();

private:
    int descriptor_ = -1;
};

}  // namespace _kiv::_cli::_common
