#pragma once

#include "driver/kivd_sequence_generator.h"

namespace _kiv::driver::transfer::initiator {

// The sending side's sequences: 1 to 0x7FFFFFFF, then 1 again, so that they never meet the
// receiving side's, which have bit 31 set.
class KivdtiFileSequenceGenerator : public ::_kiv::driver::KivdOperationFileSequenceGenerator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiFileSequenceGenerator";
    static constexpr unsigned int MAXIMUM_ = 0x7FFFFFFF;
    static constexpr unsigned int PREFIX_ = 0;

    KivdtiFileSequenceGenerator() : KivdOperationFileSequenceGenerator(MAXIMUM_, PREFIX_) {}
    KivdtiFileSequenceGenerator(const KivdtiFileSequenceGenerator& other) = default;
    KivdtiFileSequenceGenerator& operator=(const KivdtiFileSequenceGenerator& other) = default;
    ~KivdtiFileSequenceGenerator() override = default;

    KivdtiFileSequenceGenerator* createClone() const override;
};

}  // namespace _kiv::driver::transfer::initiator
