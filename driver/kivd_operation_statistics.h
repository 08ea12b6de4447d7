#pragma once

#include <cstdint>

namespace _kiv::driver {

// The file counts of a single-operation half over its conversion statistics (`Base`). The
// serving side's query also copies the conversion counts (`QueryBase`), the client's does not.
template <class Base, bool QueryBase>
class KivdOperationStatistics : public Base {
public:
    void printToStd() override {}
    void update(uint64_t completed, uint64_t rejected, uint64_t error) {
        completed_ = completed;
        rejected_ = rejected;
        error_ = error;
    }
    uint64_t getNumberOfFilesCompleted() const { return completed_; }
    uint64_t getNumberOfFilesRejected() const { return rejected_; }
    uint64_t getNumberOfFilesError() const { return error_; }
    void query(KivdOperationStatistics& out) const {
        if constexpr (QueryBase) {
            Base::query(out);
        }
        out.update(completed_, rejected_, error_);
    }

private:
    uint64_t completed_ = 0;
    uint64_t rejected_ = 0;
    uint64_t error_ = 0;
};

}  // namespace _kiv::driver
