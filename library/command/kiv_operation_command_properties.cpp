#include "library/command/kiv_operation_command_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace kiv::command {

namespace lr = luzo::_rt;

#define KIV_COMMAND_OPERATION_CONSTRUCTION(Clazz)            \
    Clazz::Clazz() : KivCommandProperties(&record_) {}       \
    Clazz* Clazz::createInstance() {                         \
        try {                                                \
            return new Clazz();                              \
        } catch (const std::bad_alloc& e) {                  \
            throw lr::LuzoStdException(CLAZZ, __LINE__, e);  \
        }                                                    \
    }

// The clone gets its own records: the base is pointed at the clone's record, never the source's.
#define KIV_COMMAND_OPERATION_DEFINITIONS(Clazz)             \
    KIV_COMMAND_OPERATION_CONSTRUCTION(Clazz)                \
    Clazz::~Clazz() = default;                               \
    Clazz* Clazz::createClone() const {                      \
        std::unique_ptr<Clazz> clone(createInstance());      \
        try {                                                \
            clone->_copyInDeep(*this, &clone->record_);      \
            clone->record_ = record_;                        \
        } catch (const std::bad_alloc& e) {                  \
            throw lr::LuzoStdException(CLAZZ, __LINE__, e);  \
        }                                                    \
        return clone.release();                              \
    }

KIV_COMMAND_OPERATION_DEFINITIONS(KivLinkCommandProperties)
KIV_COMMAND_OPERATION_DEFINITIONS(KivRenameCommandProperties)
KIV_COMMAND_OPERATION_DEFINITIONS(KivRemoveCommandProperties)
KIV_COMMAND_OPERATION_DEFINITIONS(KivMakeDirectoryCommandProperties)
KIV_COMMAND_OPERATION_DEFINITIONS(KivListRawCommandProperties)
KIV_COMMAND_OPERATION_DEFINITIONS(KivFindRawCommandProperties)
KIV_COMMAND_OPERATION_DEFINITIONS(KivChangeAttributeCommandProperties)
KIV_COMMAND_OPERATION_DEFINITIONS(KivPrintWorkingDirectoryCommandProperties)

KIV_COMMAND_OPERATION_CONSTRUCTION(KivRemoteOperationCommandProperties)

KivRemoteOperationCommandProperties::~KivRemoteOperationCommandProperties() { _destruct(); }

KivRemoteOperationCommandProperties* KivRemoteOperationCommandProperties::createClone() const {
    std::unique_ptr<KivRemoteOperationCommandProperties> clone(createInstance());
    try {
        clone->_copyInDeep(*this, &clone->record_);
        clone->record_ = record_;
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    if (commandProperties_) {
        clone->commandProperties_.reset(commandProperties_->createClone());
    }
    return clone.release();
}

void KivRemoteOperationCommandProperties::setCommandProperties(const KivCommandProperties& properties) {
    std::unique_ptr<KivCommandProperties> clone(properties.createClone());
    commandProperties_ = std::move(clone);
}

const KivCommandProperties& KivRemoteOperationCommandProperties::getCommandProperties() const {
    if (!commandProperties_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *commandProperties_;
}

void KivRemoteOperationCommandProperties::_destruct() { commandProperties_.reset(); }

}  // namespace kiv::command
