/*
 * Clones the file sequence generator on the heap, reporting exhausted memory as a
 * LuzoStdException.
 */
#include "transfer/initiator/kivdti_file_sequence_generator.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::driver::transfer::initiator {

KivdtiFileSequenceGenerator* KivdtiFileSequenceGenerator::createClone() const {
    try {
        // The caller owns the returned copy and must delete it.
        return new KivdtiFileSequenceGenerator(*this);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::driver::transfer::initiator
