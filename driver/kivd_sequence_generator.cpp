/*
 * Clones a sequence generator with the copy constructor of its own class, so a copy made through a
 * base pointer keeps its type. The caller owns the clone; a failed allocation surfaces as
 * LuzoStdException.
 */
#include "driver/kivd_sequence_generator.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::driver {

KivdSequenceGenerator* KivdSequenceGenerator::createClone() const {
    try {
        return new KivdSequenceGenerator(*this);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdOperationFileSequenceGenerator* KivdOperationFileSequenceGenerator::createClone() const {
    try {
        return new KivdOperationFileSequenceGenerator(*this);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::driver
