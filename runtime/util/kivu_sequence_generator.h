#pragma once

#include <mutex>

namespace _kiv::util {

// A thread-safe cyclic counter 1..maximum whose values carry fixed prefix bits.
class KivuSequenceGenerator {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuSequenceGenerator";

    KivuSequenceGenerator() = default;
    KivuSequenceGenerator(unsigned int maximum, unsigned int prefix);
    KivuSequenceGenerator(const KivuSequenceGenerator& other);
    KivuSequenceGenerator& operator=(const KivuSequenceGenerator& other);
    virtual ~KivuSequenceGenerator() = default;

    virtual KivuSequenceGenerator* createClone() const;
    // Not locked: called while no other thread uses the generator.
    virtual void reset(unsigned int maximum, unsigned int prefix);
    // prefix | counter; a counter that runs into the prefix bits starts again at 1.
    virtual unsigned int next();

private:
    unsigned int maximum_ = 0xFFFFFFFFu;
    unsigned int prefix_ = 0;
    unsigned int counter_ = 1;
    std::mutex lock_;
};

}  // namespace _kiv::util
