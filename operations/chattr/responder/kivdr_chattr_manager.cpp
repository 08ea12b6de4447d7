#include "operations/chattr/responder/kivdr_chattr_manager.h"

#include <limits>
#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/chattr/session/kivd_chattr_session_adapters.h"
#include "operations/chattr/session/kivd_chattr_session_manager.h"

namespace _kiv::driver::chattr::responder {

namespace lr = ::luzo::_rt;
using R = ::_kiv::driver::chattr::KivdChangeAttributeReasons;

KivdrChangeAttributeFile::~KivdrChangeAttributeFile() = default;

KivdrChangeAttributeFile* KivdrChangeAttributeFile::createInstance(uint32_t sequence, const std::string& path,
                                                                   uint32_t sourceIndex) {
    auto* file = new (std::nothrow) KivdrChangeAttributeFile(sequence, sourceIndex, path);
    if (file == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return file;
}

KivdrChangeAttributeProperties::~KivdrChangeAttributeProperties() = default;

void KivdrChangeAttributeEventListenerImpl::onBegin(KivdChangeAttributeEvent&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_begin ...");
}
void KivdrChangeAttributeEventListenerImpl::onCompleted(KivdChangeAttributeEvent&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_completed ...");
}
void KivdrChangeAttributeEventListenerImpl::onFailed(KivdChangeAttributeEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_failed %04X ...", static_cast<unsigned>(e.getReason()));
}
#define KIVDR_FILE_LINE(name, text)                                                                  \
    void KivdrChangeAttributeEventListenerImpl::name(KivdrChangeAttributeFileEvent& e) {             \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, text, e.getSequence(), e.getPath().c_str());                \
    }
KIVDR_FILE_LINE(fileOnWaiting, "file_on_waiting %u, %s ...")
KIVDR_FILE_LINE(fileOnAccepted, "file_on_accepted %u, %s ...")
KIVDR_FILE_LINE(fileOnNotifying, "file_on_notifying %u, %s ...")
KIVDR_FILE_LINE(fileOnCompleted, "file_on_completed %u, %s ...")
#undef KIVDR_FILE_LINE
void KivdrChangeAttributeEventListenerImpl::fileOnRejected(KivdrChangeAttributeFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_rejected %u, %s, reason=%04X ...", e.getSequence(), e.getPath().c_str(),
                  static_cast<unsigned>(e.getReason()));
}
void KivdrChangeAttributeEventListenerImpl::fileOnError(KivdrChangeAttributeFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_error %u, %s, reason=%04X ...", e.getSequence(), e.getPath().c_str(),
                  static_cast<unsigned>(e.getReason()));
}

void KivdrChangeAttributeOutputListenerImpl::onFileCompleted(uint32_t, uint32_t sequence, const std::string& status,
                                                             uint16_t reason, const std::string& path) {
    KivdChangeAttributeRecords::result(handler_, CLAZZ, status.c_str(), reason, sequence, path);
}
void KivdrChangeAttributeOutputListenerImpl::onFileRejected(uint32_t, uint32_t sequence, const std::string& status,
                                                            uint16_t reason, const std::string& path) {
    KivdChangeAttributeRecords::result(handler_, CLAZZ, status.c_str(), reason, sequence, path);
}
void KivdrChangeAttributeOutputListenerImpl::onFileError(uint32_t, uint32_t sequence, const std::string& status,
                                                         uint16_t reason, const std::string& path) {
    KivdChangeAttributeRecords::result(handler_, CLAZZ, status.c_str(), reason, sequence, path);
}

KivdrChangeAttributeManager::FileMap::~FileMap() { _destructFiles(); }

KivdrChangeAttributeManager::KivdrChangeAttributeManager()
    : eventListener_(&defaultEventListener_), outputListener_(&defaultOutputListener_) {
    files_.setCapacity(std::numeric_limits<size_t>::max());
}

KivdrChangeAttributeManager::~KivdrChangeAttributeManager() {
    adapter_ = nullptr;
    responderState_ = nullptr;
    supplierState_ = nullptr;
}

void KivdrChangeAttributeManager::setup(session::KivdChangeAttributeSessionManager* sessionManager,
                                        const ::_kiv::node::KivnProperties& nodeProperties,
                                        ::_kiv::driver::KivdStringConverter* converter) {
    _setStringConverter(converter);
    properties_.setup(sessionManager, nodeProperties, converter);
    _setup(sessionManager, properties_, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_READ);
}

void KivdrChangeAttributeManager::setSessionResponder(session::KivdChangeAttributeResponderSessionAdapter* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
    _bind(adapter);
}
void KivdrChangeAttributeManager::setResponderState(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(responderState_, state, CLAZZ, __LINE__);
}
void KivdrChangeAttributeManager::setTargetSupplierState(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(supplierState_, state, CLAZZ, __LINE__);
}
void KivdrChangeAttributeManager::setEventListener(KivdrChangeAttributeEventListener* listener) {
    eventListener_ = listener != nullptr ? listener : &defaultEventListener_;
}
void KivdrChangeAttributeManager::setOutputListener(KivdrChangeAttributeOutputListener* listener) {
    outputListener_ = listener != nullptr ? listener : &defaultOutputListener_;
}

session::KivdChangeAttributeResponderSessionAdapter* KivdrChangeAttributeManager::_checkAdapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}

::_kiv::driver::_session::KivdSessionAdapter* KivdrChangeAttributeManager::_adapter() const { return _checkAdapter(); }

bool KivdrChangeAttributeManager::_allModulesFinished() const {
    return responderState_ != nullptr && responderState_->isFinished() &&
           (supplierState_ == nullptr || supplierState_->isFinished());
}

KivdrChangeAttributeFile* KivdrChangeAttributeManager::ensureFile(uint32_t sequence, uint32_t sourceIndex,
                                                                  const std::string& path, bool* created) {
    if (created != nullptr) {
        *created = false;
    }
    if (auto* found = static_cast<KivdrChangeAttributeFile*>(files_.get(sequence)); found != nullptr) {
        return found;
    }
    std::unique_ptr<KivdrChangeAttributeFile> file(KivdrChangeAttributeFile::createInstance(sequence, path, sourceIndex));
    ::_kiv::driver::KivdOperationFile* previous = nullptr;
    if (!files_.put(sequence, file.get(), &previous)) {
        return nullptr;
    }
    if (created != nullptr) {
        *created = true;
    }
    return file.release();
}

void KivdrChangeAttributeManager::_checkFile(const KivdrChangeAttributeFile* file) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__, "The given input file to modify is null.");
    }
}

namespace {
KivdrChangeAttributeFileEvent eventOf(const KivdrChangeAttributeFile& file, uint16_t reason) {
    KivdrChangeAttributeFileEvent event;
    event.setValues(file.getSourceIndex(), file.getSequence(), file.getSpecifier(), file.isModified(), reason);
    return event;
}
}  // namespace

void KivdrChangeAttributeManager::notifyFileAccepted(KivdrChangeAttributeFile* file) {
    _checkFile(file);
    KivdrChangeAttributeFileEvent event = eventOf(*file, 0);
    file->updateState(STATE_ACCEPTED_, nullptr);
    eventListener_.load()->fileOnAccepted(event);
}

void KivdrChangeAttributeManager::notifyFileNotifying(KivdrChangeAttributeFile* file) {
    _checkFile(file);
    KivdrChangeAttributeFileEvent event = eventOf(*file, 0);
    file->updateState(STATE_NOTIFYING_, nullptr);
    eventListener_.load()->fileOnNotifying(event);
}

void KivdrChangeAttributeManager::notifyFileCompleted(KivdrChangeAttributeFile* file) {
    _end(file, Ending::COMPLETED, 0);
}
void KivdrChangeAttributeManager::notifyFileRejected(KivdrChangeAttributeFile* file, uint16_t reason) {
    _end(file, Ending::REJECTED, reason);
}
void KivdrChangeAttributeManager::notifyFileError(KivdrChangeAttributeFile* file, uint16_t reason) {
    _end(file, Ending::ERROR, reason);
}

void KivdrChangeAttributeManager::_end(KivdrChangeAttributeFile* file, Ending ending, uint16_t reason) {
    _checkFile(file);
    KivdrChangeAttributeFileEvent event = eventOf(*file, reason);
    const uint8_t state = ending == Ending::COMPLETED  ? STATE_COMPLETED_
                          : ending == Ending::REJECTED ? STATE_REJECTED_
                                                       : STATE_ERROR_;
    file->updateState(state, reason, nullptr);
    KivdrChangeAttributeOutputListener* output = outputListener_.load();
    switch (ending) {
        case Ending::COMPLETED:
            output->onFileCompleted(file->getSourceIndex(), file->getSequence(), "OK", 0, file->getSpecifier());
            break;
        // A file out of the document area gets its line too: a recursive run names each file it
        // could not change.
        case Ending::REJECTED:
            output->onFileRejected(file->getSourceIndex(), file->getSequence(), R::statusOf(reason), reason,
                                   file->getSpecifier());
            break;
        case Ending::ERROR:
            output->onFileError(file->getSourceIndex(), file->getSequence(), "NG", reason, file->getSpecifier());
            break;
    }
    files_.remove(file->getSequence());
    KivdrChangeAttributeEventListener* listener = eventListener_.load();
    switch (ending) {
        case Ending::COMPLETED:
            listener->fileOnCompleted(event);
            break;
        case Ending::REJECTED:
            listener->fileOnRejected(event);
            break;
        case Ending::ERROR:
            listener->fileOnError(event);
            break;
    }
    delete file;
}

}  // namespace _kiv::driver::chattr::responder
