#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/kiv_inter_process.h"

namespace _kiv::util {

// One chmod-style change: the classes it may touch (mask), the bits it names
// (modifier) and up to eight operations applied in order.
class KivuUnixModeModifier : public _kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUnixModeModifier";

    static constexpr uint16_t FLAG_FILES_ONLY = 0x8000;        // "F"
    static constexpr uint16_t FLAG_DIRECTORIES_ONLY = 0x4000;  // "D"
    static constexpr uint16_t FLAG_CONDITIONAL_EXECUTE = 0x0080;  // "X"
    static constexpr uint16_t FLAG_COPY_USER = 0x0040;
    static constexpr uint16_t FLAG_COPY_GROUP = 0x0020;
    static constexpr uint16_t FLAG_COPY_OTHER = 0x0010;

    static constexpr uint8_t OPERATION_SET = 1;
    static constexpr uint8_t OPERATION_ADD = 2;
    static constexpr uint8_t OPERATION_REMOVE = 4;
    static constexpr size_t MAX_OPERATIONS = 8;

    KivuUnixModeModifier() = default;
    KivuUnixModeModifier(const KivuUnixModeModifier&) = default;
    KivuUnixModeModifier& operator=(const KivuUnixModeModifier&) = default;
    ~KivuUnixModeModifier() override = default;

    static KivuUnixModeModifier* createInstance();
    KivuUnixModeModifier* createClone() const;

    void exportViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter* filter) override;

    void setFlags(uint16_t flags) { flags_ = flags; }
    uint16_t getFlags() const { return flags_; }
    void setMask(uint16_t mask) { mask_ = mask; }
    uint16_t getMask() const { return mask_; }
    void setModifier(uint16_t modifier) { modifier_ = modifier; }
    uint16_t getModifier() const { return modifier_; }
    bool hasFlags(uint16_t bits) const { return (flags_ & bits) == bits; }

    void addOperationAsChar(char operation);
    void addOperation(uint8_t code);
    void setOperations(const uint8_t codes[MAX_OPERATIONS]);
    void getOperations(uint8_t out[MAX_OPERATIONS]) const;
    bool hasOperations() const;
    static bool supportsOperation(uint8_t code);

    // The mode after this modifier. Without named classes it touches only the permission
    // bits the umask leaves; the fixed umask's bits are never touched.
    uint16_t apply(uint16_t mode, bool directory, uint16_t umask, uint16_t fixedUmask) const;

    std::string toString() const;

private:
    uint16_t flags_ = 0;
    uint16_t mask_ = 0;
    uint16_t modifier_ = 0;
    uint8_t operations_[MAX_OPERATIONS] = {};
};

// An ordered list of modifiers, as read from a mode text such as "u+rwx,g-w,o=".
class KivuUnixModeModifierList {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUnixModeModifierList";

    KivuUnixModeModifierList() = default;
    KivuUnixModeModifierList(const KivuUnixModeModifierList&) = default;
    KivuUnixModeModifierList& operator=(const KivuUnixModeModifierList&) = default;
    virtual ~KivuUnixModeModifierList() = default;

    static void validate(const std::string& text, bool flag);
    // Appends the text's modifiers; on failure those appended before it stay.
    void load(const std::string& text, bool flag);
    void add(const KivuUnixModeModifier& modifier);

    void clear();
    size_t size() const { return modifiers_.size(); }
    bool empty() const { return modifiers_.empty(); }

    void resetIterator();
    bool hasNext() const;
    KivuUnixModeModifier* getNext();

    // Every modifier in list order, each on the result of the one before.
    uint16_t apply(uint16_t mode, bool directory, uint16_t umask, uint16_t fixedUmask) const;

private:
    std::vector<KivuUnixModeModifier> modifiers_;
    size_t cursor_ = 0;
    bool iterating_ = false;
};

// Reads a mode text one modifier ahead of the caller.
class KivuUnixModeModifiersParser {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUnixModeModifiersParser";

    KivuUnixModeModifiersParser(const std::string& text, bool flag);
    KivuUnixModeModifiersParser(const KivuUnixModeModifiersParser&) = delete;
    KivuUnixModeModifiersParser& operator=(const KivuUnixModeModifiersParser&) = delete;
    virtual ~KivuUnixModeModifiersParser() = default;

    static KivuUnixModeModifiersParser* createInstance(const std::string& text, bool flag);

    void init();
    bool hasNext() const { return next_ != nullptr; }
    // The waiting modifier, owned by the caller from now on; the next one is read at once.
    KivuUnixModeModifier* createNext();

private:
    enum class State { ITEM, START, AFTER_PREFIX, OPERATOR_WITHOUT_WHO, OCTAL, WHO, OPERATOR_AFTER_WHO, PERMISSIONS,
                       NEXT_CLAUSE };

    std::unique_ptr<KivuUnixModeModifier> parseNext();
    bool startState(char c, KivuUnixModeModifier& modifier, std::string& octal, bool afterPrefix);

    std::string text_;
    [[maybe_unused]] bool flag_;
    size_t position_ = 0;    // start of the next item in the text
    std::string item_;
    size_t itemPosition_ = 0;
    State state_ = State::ITEM;
    uint16_t whoMask_ = 0;
    std::unique_ptr<KivuUnixModeModifier> next_;
};

}  // namespace _kiv::util
