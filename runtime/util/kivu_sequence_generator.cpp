#include "runtime/util/kivu_sequence_generator.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::util {

KivuSequenceGenerator::KivuSequenceGenerator(unsigned int maximum, unsigned int prefix)
    : maximum_(maximum), prefix_(prefix) {}

KivuSequenceGenerator::KivuSequenceGenerator(const KivuSequenceGenerator& other)
    : maximum_(other.maximum_), prefix_(other.prefix_), counter_(other.counter_) {}

KivuSequenceGenerator& KivuSequenceGenerator::operator=(const KivuSequenceGenerator& other) {
    if (this != &other) {
        maximum_ = other.maximum_;
        prefix_ = other.prefix_;
        counter_ = other.counter_;
    }
    return *this;
}

KivuSequenceGenerator* KivuSequenceGenerator::createClone() const {
    try {
        return new KivuSequenceGenerator(*this);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivuSequenceGenerator::reset(unsigned int maximum, unsigned int prefix) {
    maximum_ = maximum;
    prefix_ = prefix;
    counter_ = 1;
}

unsigned int KivuSequenceGenerator::next() {
    std::lock_guard<std::mutex> guard(lock_);
    unsigned int c = counter_;
    if ((c & prefix_) != 0) {
        if (c == 1) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        c = 1;
    }
    counter_ = c < maximum_ ? c + 1 : 1;
    return prefix_ | c;
}

}  // namespace _kiv::util
