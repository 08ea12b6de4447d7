#pragma once

namespace _kiv::driver::transfer::initiator {

// When the module that hands data chunks to the session adapter sends a partly filled bundle. A
// bundle is otherwise sent only when a further chunk joins it, and what holds the next chunk back
// may be the answers to the very chunks in it (a working map full of entries whose writes have not
// been confirmed): the bundle goes out once a whole idle pause of the module brought nothing.
class KivdtiIdleBundleFlush {
public:
    // One step of the module; true on the second idle step in a row, when the caller sends the
    // adapter's partly filled bundle.
    bool step(bool idle) noexcept {
        if (!idle) {
            idleSteps_ = 0;
            return false;
        }
        return idleSteps_ < 2 && ++idleSteps_ == 2;
    }

private:
    unsigned idleSteps_ = 0;
};

}  // namespace _kiv::driver::transfer::initiator
