#pragma once

namespace kiv::terminal {

// How an abort of a terminal's operation is to act.
class KivTerminalAbortOptions {
public:
    KivTerminalAbortOptions() = default;
    KivTerminalAbortOptions(const KivTerminalAbortOptions& other) = default;
    KivTerminalAbortOptions& operator=(const KivTerminalAbortOptions& other) = default;
    virtual ~KivTerminalAbortOptions() = default;

    // Whether the abort takes effect at once.
    void setImmediately(bool immediately) { immediately_ = immediately; }
    bool isImmediately() const { return immediately_; }

private:
    bool immediately_ = false;
};

}  // namespace kiv::terminal
