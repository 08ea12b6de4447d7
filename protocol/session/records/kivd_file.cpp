#include "protocol/session/records/kivd_file.h"

#include <memory>
#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::driver {

KivdFile::~KivdFile() = default;

KivdFile* KivdFile::createClone() const {
    try {
        std::unique_ptr<KivdFile> clone(new KivdFile());
        if (isSubstantial()) {
            clone->_copyInDeep(*this);
        }
        return clone.release();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdInputFile::~KivdInputFile() = default;

}  // namespace _kiv::driver
