#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/kiv_inter_process.h"

namespace _kiv::proto {

// One change to, or read of, an environment variable of the serving process. In a request the
// value is what to set (command 1) and the error code is 0; in a response the value is what was
// read (command 3) and the error code is 0 or the errno of the failed call.
class KivpEnvironmentVariableModifier {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpEnvironmentVariableModifier";

    // A new entry on the heap; the caller deletes it.
    static KivpEnvironmentVariableModifier* createInstance(uint8_t command, bool overwrite, const std::string& name,
                                                           const std::string& value, uint16_t errorCode);

    KivpEnvironmentVariableModifier() = default;
    KivpEnvironmentVariableModifier(uint8_t command, bool overwrite, const std::string& name,
                                    const std::string& value, uint16_t errorCode);
    KivpEnvironmentVariableModifier(const KivpEnvironmentVariableModifier& other) = default;
    KivpEnvironmentVariableModifier& operator=(const KivpEnvironmentVariableModifier& other) = default;
    virtual ~KivpEnvironmentVariableModifier();

    KivpEnvironmentVariableModifier* createClone() const;

    uint8_t getCommand() const noexcept { return command_; }
    bool isOverwrite() const noexcept { return overwrite_; }
    const std::string& getName() const noexcept { return name_; }
    const std::string& getValue() const noexcept { return value_; }
    uint16_t getErrorCode() const noexcept { return errorCode_; }

    // Entries never go to another process: both raise KivInterProcessException.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter);
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter);

private:
    uint8_t command_ = 0;
    bool overwrite_ = false;
    std::string name_;
    std::string value_;
    uint16_t errorCode_ = 0;
};

// The modifiers of one hello (a request set) or of one response (a response set). Lifecycle:
// init once, add any number, fix; iterate any time after init. Each call holds the set's lock; a
// whole iteration does not, so callers iterate after fix, when nothing changes any more.
class KivpEnvironmentVariableModifierSet : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpEnvironmentVariableModifierSet";

    static KivpEnvironmentVariableModifierSet* createInstance();

    KivpEnvironmentVariableModifierSet() = default;
    KivpEnvironmentVariableModifierSet(const KivpEnvironmentVariableModifierSet&) = delete;
    KivpEnvironmentVariableModifierSet& operator=(const KivpEnvironmentVariableModifierSet&) = delete;
    ~KivpEnvironmentVariableModifierSet() override;

    // A misplaced call of the operations below raises LuzoIllegalStateException and changes
    // nothing: init on an initialised set; add before init or after fix; fix, resetIterator and
    // hasNext before init; next before init or past the last entry.
    void init(bool response);
    void add(uint8_t command, bool overwrite, const std::string& name, const std::string& value,
             uint16_t errorCode);
    void fix();

    bool isInitialized();
    bool isFixed();
    bool isResponse();
    bool hasModifiers();

    void resetIterator();
    bool hasNext();
    // Copies the entry under the cursor into the caller's variables and moves on.
    void next(uint8_t& command, bool& overwrite, std::string& name, std::string& value, uint16_t& errorCode);

    // Sets never go to another process: both raise KivInterProcessException.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

private:
    using List = std::list<std::unique_ptr<KivpEnvironmentVariableModifier>>;

    std::mutex mutex_;
    bool initialized_ = false;
    bool fixed_ = false;
    bool response_ = false;
    List entries_;
    List::iterator cursor_ = entries_.end();
};

}  // namespace _kiv::proto
