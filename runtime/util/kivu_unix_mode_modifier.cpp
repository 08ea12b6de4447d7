/*
 * Parses chmod-style mode texts into modifiers and applies them to file modes. The parser splits
 * the text at commas, runs a state machine over each item and hands out one modifier per clause,
 * always holding the next one ready. The list stores these modifiers and feeds a mode through them
 * in order, each working on the previous result. A modifier keeps the bits it names apart from the
 * classes it may touch, and the two are combined only in apply(). Malformed text is reported by
 * exceptions from init() or createNext().
 */
#include "runtime/util/kivu_unix_mode_modifier.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::util {

namespace {

bool isOperator(char c) {
    return c == '+' || c == '-' || c == '=';
}

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// Each class carries its special bit along with its rwx bits: setuid for u, setgid for g, sticky
// for o. Zero means that the character names no class.
uint16_t whoMask(char c) {
    switch (c) {
        case 'u': return 04700;
        case 'g': return 02070;
        case 'o': return 01007;
        case 'a': return 07777;
        default: return 0;
    }
}

// Bits are given for all classes at once and narrowed by the mask in apply(): "g+w" is 0222 &
// 02070 = 0020, and "u+s" is 06000 & 04700 = 04000.
uint16_t permissionBits(char c) {
    switch (c) {
        case 'r': return 0444;
        case 'w': return 0222;
        case 'x': return 0111;
        case 's': return 06000;
        case 't': return 01000;
        default: return 0;
    }
}

uint16_t copyFlag(char c) {
    switch (c) {
        case 'u': return KivuUnixModeModifier::FLAG_COPY_USER;
        case 'g': return KivuUnixModeModifier::FLAG_COPY_GROUP;
        case 'o': return KivuUnixModeModifier::FLAG_COPY_OTHER;
        default: return 0;
    }
}

// Permission letters ("r", "w", "x", "s", "t") and "X"; false for any other character.
bool addPermission(char c, KivuUnixModeModifier& modifier) {
    // Kept as a flag because its effect depends on the mode, which is known only in apply().
    if (c == 'X') {
        modifier.setFlags(modifier.getFlags() | KivuUnixModeModifier::FLAG_CONDITIONAL_EXECUTE);
        return true;
    }
    uint16_t bits = permissionBits(c);
    if (bits == 0) return false;
    modifier.setModifier(modifier.getModifier() | bits);
    return true;
}

bool addCopy(char c, KivuUnixModeModifier& modifier) {
    uint16_t flag = copyFlag(c);
    if (flag == 0) return false;
    modifier.setFlags(modifier.getFlags() | flag);
    return true;
}

}  // namespace

// The caller owns the returned object. Allocation failure is turned into the runtime's own
// exception type, here as in createClone().
KivuUnixModeModifier* KivuUnixModeModifier::createInstance() {
    try {
        return new KivuUnixModeModifier();
    } catch (const std::bad_alloc& e) {
        throw luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivuUnixModeModifier* KivuUnixModeModifier::createClone() const {
    try {
        return new KivuUnixModeModifier(*this);
    } catch (const std::bad_alloc& e) {
        throw luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Modifiers don't travel between processes: export and import both log an error and throw.
void KivuUnixModeModifier::exportViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw _kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivuUnixModeModifier::importViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw _kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivuUnixModeModifier::addOperationAsChar(char operation) {
    switch (operation) {
        case '=': addOperation(OPERATION_SET); break;
        case '+': addOperation(OPERATION_ADD); break;
        case '-': addOperation(OPERATION_REMOVE); break;
        default: throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
}

// Slots fill from the front and zero marks a free one, so the stored codes have no gaps and
// apply() can stop at the first zero. A ninth operation throws LuzoIllegalStateException.
void KivuUnixModeModifier::addOperation(uint8_t code) {
    if (!supportsOperation(code)) throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    for (uint8_t& slot : operations_) {
        if (slot == 0) {
            slot = code;
            return;
        }
    }
    throw luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}

void KivuUnixModeModifier::setOperations(const uint8_t codes[MAX_OPERATIONS]) {
    std::memset(operations_, 0, sizeof(operations_));
    // Copying ends at the first zero or after eight codes. The old operations are already erased
    // by then, so an unsupported code throws with only the codes before it stored.
    for (size_t i = 0; i < MAX_OPERATIONS && codes[i] != 0; ++i) {
        if (!supportsOperation(codes[i])) throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        operations_[i] = codes[i];
    }
}

void KivuUnixModeModifier::getOperations(uint8_t out[MAX_OPERATIONS]) const {
    std::memcpy(out, operations_, sizeof(operations_));
}

bool KivuUnixModeModifier::hasOperations() const {
    for (uint8_t code : operations_) {
        if (supportsOperation(code)) return true;
    }
    return false;
}

bool KivuUnixModeModifier::supportsOperation(uint8_t code) {
    return code == OPERATION_SET || code == OPERATION_ADD || code == OPERATION_REMOVE;
}

uint16_t KivuUnixModeModifier::apply(uint16_t mode, bool directory, uint16_t umask, uint16_t fixedUmask) const {
    if (hasFlags(FLAG_DIRECTORIES_ONLY) && !directory) return mode;
    if (hasFlags(FLAG_FILES_ONLY) && directory) return mode;

    // A mask of zero means that no class was named, and then the umask limits the change: "+w" on
    // 0444 with umask 022 and no fixed umask has classes 07755, grants 0200 and gives 0644. With
    // named classes the umask is ignored, so "a+w" gives 0666. The fixed umask is taken out in
    // both cases.
    uint16_t classes = mask_ != 0 ? static_cast<uint16_t>(mask_ & ~fixedUmask)
                                  : static_cast<uint16_t>(07777 & ~umask & ~fixedUmask);
    uint16_t bits = 0;
    // Spreads one class's permissions over all three, leaving the mask to pick the target. For
    // "o=g" on 0640 the group's read bit becomes 0444, the mask 01007 keeps 0004, and the result
    // is 0644.
    auto copyClass = [&](uint16_t r, uint16_t w, uint16_t x) {
        if (mode & r) bits |= 0444;
        if (mode & w) bits |= 0222;
        if (mode & x) bits |= 0111;
    };
    if (hasFlags(FLAG_CONDITIONAL_EXECUTE) && (mode & 0111) != 0) bits |= 0111;
    if (hasFlags(FLAG_COPY_USER)) copyClass(0400, 0200, 0100);
    if (hasFlags(FLAG_COPY_GROUP)) copyClass(040, 020, 010);
    if (hasFlags(FLAG_COPY_OTHER)) copyClass(04, 02, 01);
    bits |= modifier_;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_mod_modifier mask=%04o, modifier=%04o, %d%d%d%d, umasks[%04o, fixed=%04o]",
                  classes, bits, hasFlags(FLAG_CONDITIONAL_EXECUTE) ? 1 : 0, hasFlags(FLAG_COPY_USER) ? 1 : 0,
                  hasFlags(FLAG_COPY_GROUP) ? 1 : 0, hasFlags(FLAG_COPY_OTHER) ? 1 : 0, umask, fixedUmask);

    // Computed once from the incoming mode, before the loop changes it, so every operation of this
    // modifier works with the same bits.
    uint16_t granted = classes & bits;
    for (uint8_t code : operations_) {
        if (code == 0) break;
        switch (code) {
            case OPERATION_SET:
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_mod_modifier subst, mode=%04o", mode);
                // Replaces the touched classes and keeps everything else: "u=r" on 0755 gives 0400
                // | 0055 = 0455. With nothing granted, as in "o=", the classes are simply cleared.
                mode = static_cast<uint16_t>(granted | (mode & ~classes));
                break;
            case OPERATION_ADD:
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_mod_modifier plus, mode=%04o", mode);
                mode = static_cast<uint16_t>(mode | granted);
                break;
            case OPERATION_REMOVE:
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_mod_modifier minus, mode=%04o", mode);
                mode = static_cast<uint16_t>(mode & ~granted);
                break;
            default:
                throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_mod_modifier applied, mode=%04o", mode);
    }
    return mode;
}

std::string KivuUnixModeModifier::toString() const {
    char text[100];
    // Shows only the first operation, even when several are stored.
    std::snprintf(text, sizeof(text), "flags=%08X, mask=%04o, op=%d, modifier=%04o", flags_, mask_, operations_[0],
                  modifier_);
    return text;
}

// Runs the same parse as load() but frees each modifier, so a bad text shows itself only by the
// exception. An empty text holds no modifiers and passes.
void KivuUnixModeModifierList::validate(const std::string& text, bool flag) {
    KivuUnixModeModifiersParser parser(text, flag);
    parser.init();
    while (parser.hasNext()) {
        std::unique_ptr<KivuUnixModeModifier> discarded(parser.createNext());
    }
}

void KivuUnixModeModifierList::load(const std::string& text, bool flag) {
    KivuUnixModeModifiersParser parser(text, flag);
    parser.init();
    while (parser.hasNext()) {
        // createNext() also reads the item after the one it returns, so an error surfaces one step
        // early: with "u+r,g+w,z" the list has gained only "u+r" when the exception leaves.
        std::unique_ptr<KivuUnixModeModifier> modifier(parser.createNext());
        modifiers_.push_back(*modifier);
    }
}

void KivuUnixModeModifierList::add(const KivuUnixModeModifier& modifier) {
    modifiers_.push_back(modifier);
}

void KivuUnixModeModifierList::clear() {
    modifiers_.clear();
    cursor_ = 0;
    iterating_ = false;
}

void KivuUnixModeModifierList::resetIterator() {
    cursor_ = 0;
    iterating_ = true;
}

// Throws unless resetIterator() was called since construction or the last clear().
bool KivuUnixModeModifierList::hasNext() const {
    if (!iterating_) throw luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return cursor_ < modifiers_.size();
}

KivuUnixModeModifier* KivuUnixModeModifierList::getNext() {
    if (!iterating_ || cursor_ >= modifiers_.size()) throw luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    // Points into the vector, so it is valid only until the list is changed; add(), load() and
    // clear() can all invalidate it.
    return &modifiers_[cursor_++];
}

// For example "o=g-w" holds two modifiers: on 0660 the first copies rw to others, giving 0666, and
// the second removes their w, giving 0664.
uint16_t KivuUnixModeModifierList::apply(uint16_t mode, bool directory, uint16_t umask, uint16_t fixedUmask) const {
    for (const auto& modifier : modifiers_) mode = modifier.apply(mode, directory, umask, fixedUmask);
    return mode;
}

KivuUnixModeModifiersParser::KivuUnixModeModifiersParser(const std::string& text, bool flag)
    : text_(text), flag_(flag) {}

KivuUnixModeModifiersParser* KivuUnixModeModifiersParser::createInstance(const std::string& text, bool flag) {
    try {
        return new KivuUnixModeModifiersParser(text, flag);
    } catch (const std::bad_alloc& e) {
        throw luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Must run before hasNext() or createNext(), because it reads the first modifier. Calling it again
// restarts from the beginning of the text.
void KivuUnixModeModifiersParser::init() {
    position_ = 0;
    item_.clear();
    itemPosition_ = 0;
    state_ = State::ITEM;
    whoMask_ = 0;
    next_ = parseNext();
}

KivuUnixModeModifier* KivuUnixModeModifiersParser::createNext() {
    if (next_ == nullptr) throw luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    std::unique_ptr<KivuUnixModeModifier> current = std::move(next_);
    // If this read throws, the unique_ptr frees the modifier already taken, and the parser is left
    // with nothing waiting.
    next_ = parseNext();
    return current.release();
}

// Handles the first character of an item and the one after an "F" or "D" prefix. With afterPrefix
// set, a second prefix is refused. Returning false makes parseNext() throw.
bool KivuUnixModeModifiersParser::startState(char c, KivuUnixModeModifier& modifier, std::string& octal,
                                             bool afterPrefix) {
    if (isOperator(c)) {
        modifier.addOperationAsChar(c);
        // whoMask_ stays zero on this path, which is what later makes apply() fall back to the
        // umask.
        state_ = State::OPERATOR_WITHOUT_WHO;
    } else if (isOctalDigit(c)) {
        octal = c;
        state_ = State::OCTAL;
    } else if (whoMask(c) != 0) {
        whoMask_ |= whoMask(c);
        state_ = State::WHO;
    } else if ((c == 'F' || c == 'D') && !afterPrefix) {
        modifier.setFlags(modifier.getFlags() |
                          (c == 'F' ? KivuUnixModeModifier::FLAG_FILES_ONLY : KivuUnixModeModifier::FLAG_DIRECTORIES_ONLY));
        state_ = State::AFTER_PREFIX;
    } else {
        return false;
    }
    return true;
}

std::unique_ptr<KivuUnixModeModifier> KivuUnixModeModifiersParser::parseNext() {
    // In NEXT_CLAUSE the current item isn't finished, so its text, position and class mask are
    // kept and no new item is cut.
    if (state_ != State::NEXT_CLAUSE) {
        if (position_ >= text_.size()) return nullptr;
        size_t comma = text_.find(',', position_);
        item_ = text_.substr(position_, comma == std::string::npos ? std::string::npos : comma - position_);
        // A trailing comma leaves the position at the end of the text and is accepted, whereas a
        // leading or doubled comma yields an empty item and throws.
        position_ = comma == std::string::npos ? text_.size() : comma + 1;
        if (item_.empty()) throw luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        itemPosition_ = 0;
        whoMask_ = 0;
        state_ = State::START;
    }

    auto modifier = std::make_unique<KivuUnixModeModifier>();
    std::string octal;
    for (; itemPosition_ < item_.size(); ++itemPosition_) {
        char c = item_[itemPosition_];
        bool accepted = true;
        switch (state_) {
            case State::START:
                accepted = startState(c, *modifier, octal, false);
                break;
            case State::AFTER_PREFIX:
                accepted = startState(c, *modifier, octal, true);
                break;
            case State::OPERATOR_WITHOUT_WHO:
                if (isOperator(c)) {
                    // Operators in a row collect in one modifier and share its bits: "+-w" adds w
                    // and then removes it.
                    modifier->addOperationAsChar(c);
                } else if (addPermission(c, *modifier)) {
                    state_ = State::PERMISSIONS;
                } else if (isOctalDigit(c)) {
                    octal = c;
                    state_ = State::OCTAL;
                } else {
                    accepted = false;
                }
                break;
            case State::OCTAL:
                if (isOctalDigit(c)) {
                    octal += c;
                } else {
                    accepted = false;
                }
                break;
            case State::WHO:
                if (whoMask(c) != 0) {
                    whoMask_ |= whoMask(c);
                } else if (isOperator(c)) {
                    modifier->addOperationAsChar(c);
                    state_ = State::OPERATOR_AFTER_WHO;
                } else if (addPermission(c, *modifier)) {
                    state_ = State::PERMISSIONS;
                } else {
                    accepted = false;
                }
                break;
            case State::OPERATOR_AFTER_WHO:
                if (isOperator(c)) {
                    modifier->addOperationAsChar(c);
                } else if (addCopy(c, *modifier)) {
                    // A copied class is the clause's value, as letters are: an operator after it
                    // begins the next clause ("o=g-w" takes w away from what was copied).
                    state_ = State::PERMISSIONS;
                } else if (addPermission(c, *modifier)) {
                    state_ = State::PERMISSIONS;
                } else {
                    accepted = false;
                }
                break;
            case State::PERMISSIONS:
                if (isOperator(c)) {
                    // The operator begins the item's next modifier.
                    modifier->setMask(whoMask_);
                    // Returning here skips the loop's increment, so the next call meets the same
                    // operator again. In "u+r-w" the second modifier starts at "-" and still
                    // applies to u.
                    state_ = State::NEXT_CLAUSE;
                    return modifier;
                }
                accepted = addPermission(c, *modifier) || addCopy(c, *modifier);
                break;
            case State::NEXT_CLAUSE:
                if (isOperator(c)) {
                    modifier->addOperationAsChar(c);
                    state_ = State::OPERATOR_AFTER_WHO;
                } else {
                    accepted = false;
                }
                break;
            case State::ITEM:
                accepted = false;
                break;
        }
        if (!accepted) throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }

    State ended = state_;
    // Set before the switch so that the next call cuts a new item, whichever way this one ends.
    state_ = State::ITEM;
    switch (ended) {
        case State::START:
        // A lone "F" or "D" has no clause to apply and is refused.
        case State::AFTER_PREFIX:
            throw luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        case State::OCTAL: {
            // The modifier field holds 16 bits; a larger number is refused, not cut.
            unsigned long value = 0;
            for (char digit : octal) {
                value = value * 8 + static_cast<unsigned long>(digit - '0');
                // Tested after every digit, so a long string of digits is refused before value can
                // overflow. "644" runs through 6, 52 and 420, which is 0644.
                if (value > 0177777) throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
            }
            modifier->setModifier(static_cast<uint16_t>(value));
            // A number addresses every class, and a nonzero mask also keeps the umask out of it.
            // Bits above 07777 are stored but dropped in apply(), so "100644" acts like "644".
            modifier->setMask(07777);
            // A bare number sets the mode; one with an operator keeps that operator, so "+111"
            // only adds execute bits.
            if (!modifier->hasOperations()) modifier->addOperation(KivuUnixModeModifier::OPERATION_SET);
            break;
        }
        default:
            // An item may end right after its operator, as "o=" does, leaving a modifier that
            // names no bits.
            modifier->setMask(whoMask_);
            break;
    }
    return modifier;
}

}  // namespace _kiv::util
