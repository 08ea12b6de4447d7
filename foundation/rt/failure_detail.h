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
// Forgets the kept detail, so a rerun starts without the last run's.
void clearFailureDetail();

}  // namespace _kiv::reason
