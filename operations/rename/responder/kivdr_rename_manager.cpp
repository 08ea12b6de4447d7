#include "operations/rename/responder/kivdr_rename_manager.h"

#include <memory>
#include <mutex>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "operations/rename/session/kivd_rename_session_manager.h"
#include "protocol/session/records/kivd_document_root.h"

template class ::_kiv::driver::KivdOperationResponderFilesManager<
    ::_kiv::driver::rename::responder::KivdrRenameManager, ::_kiv::driver::rename::responder::KivdrRenameManagerTypes>;

namespace _kiv::driver::rename::responder {

namespace lr = ::luzo::_rt;

KivdrRenameFile* KivdrRenameFile::createInstance(uint32_t sequence, const std::string& specifier,
                                                 bool renameAsDirectory, bool destinationAsDirectory,
                                                 uint32_t sourceIndex) {
    auto* file = new (std::nothrow)
        KivdrRenameFile(sequence, sourceIndex, specifier, renameAsDirectory, destinationAsDirectory);
    if (file == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return file;
}

KivdrRenameFile::~KivdrRenameFile() = default;

uint8_t KivdrRenameFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

uint8_t KivdrRenameFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

void KivdrRenameProperties::setup(session::KivdRenameSessionManager* sessionManager,
                                  const ::_kiv::node::KivnProperties& nodeProperties,
                                  ::_kiv::driver::KivdStringConverter* converter) {
    _setup(sessionManager, nodeProperties, converter);
}

KivdrRenameManager::KivdrRenameManager() = default;

KivdrRenameManager::~KivdrRenameManager() = default;

}  // namespace _kiv::driver::rename::responder
