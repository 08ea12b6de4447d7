#include "library/command/kiv_transfer_command_properties.h"

#include <memory>
#include <new>

#include "foundation/rt/exceptions.h"

namespace kiv::command {

namespace lr = luzo::_rt;

namespace {

struct KindName {
    const char* name;
    int32_t kind;
};

// Compared in this order; aligned-allocation kind 0 has no name.
constexpr KindName PRE_ALLOCATIONS[] = {{"none", 0}, {"native", 1}, {"standard", 2}};
constexpr KindName ALIGNED_MALLOCS[] = {{"posix", 1}, {"malloc_h", 2}, {"malloc_f", 3}};

}  // namespace

KivTransferCommandProperties::KivTransferCommandProperties() : KivCommandProperties(&transferProps_) {}

KivTransferCommandProperties::~KivTransferCommandProperties() = default;

KivTransferCommandProperties* KivTransferCommandProperties::createInstance() {
    try {
        return new KivTransferCommandProperties();
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivTransferCommandProperties* KivTransferCommandProperties::createClone() const {
    std::unique_ptr<KivTransferCommandProperties> clone(createInstance());
    try {
        clone->_copyInDeep(*this, &clone->transferProps_);
        clone->transferProps_ = transferProps_;
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    return clone.release();
}

int32_t KivTransferCommandProperties::toFileIOExtensionPreAllocation(const std::string& text) {
    for (const KindName& entry : PRE_ALLOCATIONS) {
        if (_sameName(text, entry.name)) {
            return entry.kind;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
}

int32_t KivTransferCommandProperties::toFileIOExtensionAlignedMalloc(const std::string& text) {
    for (const KindName& entry : ALIGNED_MALLOCS) {
        if (_sameName(text, entry.name)) {
            return entry.kind;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
}

}  // namespace kiv::command
