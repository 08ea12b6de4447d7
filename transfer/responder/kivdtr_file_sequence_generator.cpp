#include "transfer/responder/kivdtr_file_sequence_generator.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::driver::transfer::responder {

KivdtrFileSequenceGenerator* KivdtrFileSequenceGenerator::createClone() const {
    try {
        return new KivdtrFileSequenceGenerator(*this);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::driver::transfer::responder
