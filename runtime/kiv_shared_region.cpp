/*
 * Settles by an exclusive create whether this process is the first user of a shared region or a
 * later one. The first user initialises the region, a later one goes through attach, and both get
 * back an object that stays mapped and is owned by the caller. A leftover is removed and control
 * returns to the create step.
 */
#include "runtime/kiv_shared_region.h"

#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::ipc {

using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoRuntimeException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::io::LuzoIOException;
using ::luzo::io::LuzoSharedMemoryObject;
using ::luzo::io::param::LuzoSharedMemoryObjectCreationParameters;

std::unique_ptr<LuzoSharedMemoryObject> openSharedRegion(const char* clazz, const std::string& name, size_t size,
                                                         bool freshName, const char* leftoverWarning,
                                                         const std::function<void(void*)>& initialize,
                                                         const std::function<bool(void*)>& attach) {
    // Runs at most twice: only the leftover branch repeats the loop, and it clears freshName
    // first. A region found on the second pass was made meanwhile by another process and is
    // attached to.
    for (;;) {
        LuzoSharedMemoryObjectCreationParameters parameters;
        parameters.setReadWrite(true);
        parameters.setCreateIfNotFound(true);
        parameters.setFailIfAlreadyExists(true);
        std::unique_ptr<LuzoSharedMemoryObject> object;
        try {
            object.reset(LuzoSharedMemoryObject::createInstance(name, parameters, size));
        } catch (const LuzoStdException&) {
            // It exists already.
            object.reset();
        } catch (const LuzoIOException& e) {
            throw LuzoRuntimeException(clazz, __LINE__, &e);
        }
        if (object) {
            void* region = object->mapped();
            if (region == nullptr) {
                throw LuzoNullPointerException(clazz, __LINE__);
            }
            object->lock();
            initialize(region);
            object->unlock();
            return object;
        }

        parameters.setFailIfAlreadyExists(false);
        try {
            object.reset(LuzoSharedMemoryObject::createInstance(name, parameters, 0));
        } catch (const LuzoException& e) {
            throw LuzoRuntimeException(clazz, __LINE__, &e);
        }
        if (freshName) {
            try {
                // Unlinking removes the name only; a process that still maps the old region keeps
                // it. The next create therefore gets a separate region.
                object->unlink();
            } catch (const LuzoException& e) {
                throw LuzoRuntimeException(clazz, __LINE__, &e);
            }
            object.reset();
            _LUZOLogWarn(clazz, 0, __LINE__, "%s", leftoverWarning);
            freshName = false;
            continue;
        }
        void* region = object->mapped();
        if (region == nullptr) {
            throw LuzoNullPointerException(clazz, __LINE__);
        }
        object->lock();
        if (!attach(region)) {
            // No scope guard holds this lock, so it is released by hand before the throw;
            // otherwise other users of the region could be left waiting.
            object->unlock();
            _LUZOLogUnexpected(clazz, 0, __LINE__, "Internal error.");
            throw LuzoStdException(clazz, __LINE__);
        }
        object->unlock();
        return object;
    }
}

}  // namespace _kiv::ipc
