#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace kiv::command {
class KivCommand;
}

namespace kiv::_mod {

// The registry of live commands, present between the library's first start-up and its last
// clean-up. It owns its commands only when it is destroyed itself: those still in it then go with it.
class KivLibraryManager {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivLibraryManager";

    static std::mutex MUTEX_;
    static KivLibraryManager* MAN_;

    static void s_startUp();
    // Aborts every command still registered with reason::LIBRARY_CLEANUP, then deletes them with the registry.
    static void s_cleanUp();
    // LuzoIllegalStateException without a registry.
    static void s_register(::kiv::command::KivCommand* command);
    static void s_unregister(::kiv::command::KivCommand* command);
    static void s_abort(uint16_t reason);

    KivLibraryManager(const KivLibraryManager&) = delete;
    KivLibraryManager& operator=(const KivLibraryManager&) = delete;
    virtual ~KivLibraryManager();

private:
    KivLibraryManager() = default;

    void _startUp() {}
    void _cleanUp();
    void _register(::kiv::command::KivCommand* command);
    void _unregister(::kiv::command::KivCommand* command);
    void _abortTransactions(uint16_t reason, bool onCleanUp);
    void _destruct();

    std::unordered_map<void*, ::kiv::command::KivCommand*> commands_;
};

}  // namespace kiv::_mod
