#include "library/mod/kiv_library_manager.h"

#include <memory>
#include <new>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "library/command/kiv_command.h"
#include "library/spi/kiv_spi_utility.h"

namespace kiv::_mod {

std::mutex KivLibraryManager::MUTEX_;
KivLibraryManager* KivLibraryManager::MAN_ = nullptr;

void KivLibraryManager::s_startUp() {
    std::lock_guard<std::mutex> lock(MUTEX_);
    if (MAN_ != nullptr) {
        return;
    }
    try {
        MAN_ = new KivLibraryManager();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    MAN_->_startUp();
}

void KivLibraryManager::s_cleanUp() {
    std::unique_ptr<KivLibraryManager> registry;
    {
        std::lock_guard<std::mutex> lock(MUTEX_);
        if (MAN_ == nullptr) {
            return;
        }
        MAN_->_cleanUp();
        registry.reset(MAN_);
        MAN_ = nullptr;
    }
    // Out of the lock: each command's destructor tries to unregister and finds no registry.
    registry.reset();
}

void KivLibraryManager::s_register(::kiv::command::KivCommand* command) {
    std::lock_guard<std::mutex> lock(MUTEX_);
    if (MAN_ == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    MAN_->_register(command);
}

void KivLibraryManager::s_unregister(::kiv::command::KivCommand* command) {
    std::lock_guard<std::mutex> lock(MUTEX_);
    if (MAN_ != nullptr) {
        MAN_->_unregister(command);
    }
}

void KivLibraryManager::s_abort(uint16_t reason) {
    std::lock_guard<std::mutex> lock(MUTEX_);
    if (MAN_ != nullptr) {
        MAN_->_abortTransactions(reason, false);
    }
}

KivLibraryManager::~KivLibraryManager() { _destruct(); }

void KivLibraryManager::_cleanUp() { _abortTransactions(::_kiv::reason::LIBRARY_CLEANUP, true); }

void KivLibraryManager::_register(::kiv::command::KivCommand* command) {
    commands_.emplace(static_cast<void*>(command), command);
}

void KivLibraryManager::_unregister(::kiv::command::KivCommand* command) { commands_.erase(static_cast<void*>(command)); }

void KivLibraryManager::_abortTransactions(uint16_t reason, bool onCleanUp) {
    for (auto& entry : commands_) {
        try {
            if (onCleanUp) {
                entry.second->abort(reason);
            } else {
                entry.second->onAbort(reason);
            }
        } catch (const ::luzo::_rt::LuzoException& e) {
            ::kiv::_spi::KivSpiUtility::logException(CLAZZ, __LINE__, "%s", e);
        }
    }
}

void KivLibraryManager::_destruct() {
    // Taken out of the map first: a command's destructor never finds itself in it.
    std::unordered_map<void*, ::kiv::command::KivCommand*> left;
    left.swap(commands_);
    for (auto& entry : left) {
        delete entry.second;
    }
}

}  // namespace kiv::_mod
