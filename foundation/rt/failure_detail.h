#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a run's failure line adds to its reason's text: the file or operand the failure concerns
// and the cause the system gave for it (the error number's text, the TLS library's reason, the
// certificate check's reason). The failure is noted where it happens, often on another thread than
// the one that prints the line; the first one noted in a run stays.
namespace _kiv::reason {

struct FailureDetail {
    uint16_t reason = 0;  // the reason the failure was reported with
    std::string text;     // replaces the reason's own text when not empty
    std::string name;     // the file or operand as the terminal shows it (escaped); empty for none
    std::string cause;    // empty for none
};

// Keeps the detail unless one is already kept.
void noteFailureDetail(const FailureDetail& detail);
// The kept detail, if any.
std::optional<FailureDetail> peekFailureDetail();
// Forgets the kept detail, the shown failures and the kept causes, so a rerun starts without the
// last run's.
void clearFailureDetail();

// A file's failure named on a line of its own as it happened: the run's last line does not say
// the same reason again.
void noteFailureShown(uint16_t reason);
bool wasFailureShown(uint16_t reason);

// The system's cause of one file's failure, noted by the half that made the failing call (the
// writing half of a local copy or a pull is in this process) and taken by the line that names the
// file; the reason alone travels between the halves. A few are kept at a time.
// The file is known by its sequence number in the run, which both halves share.
void noteFileCause(uint32_t sequence, const std::string& cause);
// The cause noted for the file, forgotten once taken; empty when none.
std::string takeFileCause(uint32_t sequence);
// The same for a deletion the receiving side's walk asked about: its entries are numbered apart
// from the files.
void noteSyncFileCause(uint32_t sequence, const std::string& cause);
std::string takeSyncFileCause(uint32_t sequence);

}  // namespace _kiv::reason
