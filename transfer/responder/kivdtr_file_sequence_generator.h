#pragma once

#include "driver/kivd_sequence_generator.h"

namespace _kiv::driver::transfer::responder {

// The receiving side's sequences: bit 31 set, 0x80000001 to 0xFFFFFFFF, then 0x80000001 again, so
// that they never meet the sending side's.
class KivdtrFileSequenceGenerator : public ::_kiv::driver::KivdOperationFileSequenceGenerator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileSequenceGenerator";
    static constexpr unsigned int MAXIMUM_ = 0x7FFFFFFF;
    static constexpr unsigned int PREFIX_ = 0x80000000;

    KivdtrFileSequenceGenerator() : KivdOperationFileSequenceGenerator(MAXIMUM_, PREFIX_) {}
    KivdtrFileSequenceGenerator(const KivdtrFileSequenceGenerator& other) = default;
    KivdtrFileSequenceGenerator& operator=(const KivdtrFileSequenceGenerator& other) = default;
    ~KivdtrFileSequenceGenerator() override = default;

    KivdtrFileSequenceGenerator* createClone() const override;
};

}  // namespace _kiv::driver::transfer::responder
