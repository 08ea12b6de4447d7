/*
 * Provides two kinds of number sequence for the driver, both set up with a maximum and a prefix
 * that are passed on to the utility base class. The file variant adds no state or counting of its
 * own, so keeping two sequences apart depends on the objects and prefixes used.
 */
#pragma once

#include "runtime/util/kivu_sequence_generator.h"

namespace _kiv::driver {

// Numbers a driver's messages and requests.
class KivdSequenceGenerator : public ::_kiv::util::KivuSequenceGenerator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdSequenceGenerator";

    KivdSequenceGenerator() = default;
    KivdSequenceGenerator(unsigned int maximum, unsigned int prefix) : KivuSequenceGenerator(maximum, prefix) {}
    KivdSequenceGenerator(const KivdSequenceGenerator& other) = default;
    KivdSequenceGenerator& operator=(const KivdSequenceGenerator& other) = default;
    ~KivdSequenceGenerator() override = default;

    // Callers get the exact type back without a cast. A further subclass needs its own override,
    // or its clones are cut down to this class.
    KivdSequenceGenerator* createClone() const override;
};

// Numbers a driver's files; the two sides of an operation use disjoint prefixes.
class KivdOperationFileSequenceGenerator : public KivdSequenceGenerator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdOperationFileSequenceGenerator";

    KivdOperationFileSequenceGenerator() = default;
    KivdOperationFileSequenceGenerator(unsigned int maximum, unsigned int prefix)
        : KivdSequenceGenerator(maximum, prefix) {}
    KivdOperationFileSequenceGenerator(const KivdOperationFileSequenceGenerator& other) = default;
    KivdOperationFileSequenceGenerator& operator=(const KivdOperationFileSequenceGenerator& other) = default;
    ~KivdOperationFileSequenceGenerator() override = default;

    KivdOperationFileSequenceGenerator* createClone() const override;
};

}  // namespace _kiv::driver
