/*
 * Turns one line of log settings into a level, an on/off switch, a rolling rule and a path.
 * createInstance and update both go through _parse, which reads the words once from left to right,
 * so their order decides what each one means. The results are kept in child properties that clones
 * copy deeply, while the rolling rule is handed to the base class.
 */
#include "cli/common/prop/kiv_cli_application_log_property.h"

#include <cstdint>
#include <vector>

#include "cli/common/prop/kiv_cli_property_exception.h"
#include "cli/common/prop/kiv_cli_text_fields.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::_common::prop {

namespace {

struct Level {
    const char* word;
    int32_t level;
};

// INFO is not listed because it is the result for every word that matches none of these.
const Level LEVELS[] = {
    {"EMERG", KivCLIApplicationLogProperty::LEVEL_EMERG},     {"ALERT", KivCLIApplicationLogProperty::LEVEL_ALERT},
    {"CRIT", KivCLIApplicationLogProperty::LEVEL_CRIT},       {"ERR", KivCLIApplicationLogProperty::LEVEL_ERR},
    {"WARNING", KivCLIApplicationLogProperty::LEVEL_WARNING}, {"DEBUG", KivCLIApplicationLogProperty::LEVEL_DEBUG},
};

bool is(const std::string& word, const char* name) { return _kiv::_rt::tcscasecmp(word.c_str(), name) == 0; }

}  // namespace

// Neither constructor creates the level parts; _updateLevel makes them on the first parse.
KivCLIApplicationLogProperty::KivCLIApplicationLogProperty() : KivCLIRollingSupportedLogProperty() {
    enabled_.reset(KivCLIBooleanProperty::createInstance(ENABLED_, true, false));
    path_.reset(KivCLIStringProperty::createInstance(PATH_, DEFAULT_PATH_, true));
}

KivCLIApplicationLogProperty::KivCLIApplicationLogProperty(const std::string& name, const std::string& id, bool given)
    : KivCLIRollingSupportedLogProperty(name, id, given) {
    enabled_.reset(KivCLIBooleanProperty::createInstance(ENABLED_, true, false));
    // Starts with an empty path instead of DEFAULT_PATH_, so a line without a path leaves it
    // empty.
    path_.reset(KivCLIStringProperty::createInstance(PATH_, std::string(), !given));
}

KivCLIApplicationLogProperty::~KivCLIApplicationLogProperty() = default;

KivCLIApplicationLogProperty* KivCLIApplicationLogProperty::createInstance(const std::string& name,
                                                                           const std::string& text, bool hasDefault) {
    auto property = _allocate<KivCLIApplicationLogProperty>(__LINE__, name, std::string(), !hasDefault);
    property->_parse(text);
    // Ownership passes to the caller only after parsing has succeeded.
    return property.release();
}

KivCLIApplicationLogProperty* KivCLIApplicationLogProperty::createClone() const {
    auto clone = _allocate<KivCLIApplicationLogProperty>(__LINE__);
    clone->_copyInDeep(*this);
    return clone.release();
}

void KivCLIApplicationLogProperty::_copyInDeep(const KivCLIApplicationLogProperty& other) {
    // Name, mark and rolling come along too, so a clone reads like its original.
    KivCLIRollingSupportedLogProperty::_copyInDeep(other);
    level_ = _cloneOf(other.level_);
    levelText_ = _cloneOf(other.levelText_);
    enabled_ = _cloneOf(other.enabled_);
    path_ = _cloneOf(other.path_);
}

void KivCLIApplicationLogProperty::update(const std::string& text) {
    _onSetting();
    _parse(text);
    // Not reached when _parse throws.
    _onSet();
}

// The text keeps the word as it was typed: "err" gives LEVEL_ERR with the text "err", while "foo"
// or an empty word gives LEVEL_INFO with "INFO".
void KivCLIApplicationLogProperty::_updateLevel(const std::string& word) {
    int32_t level = LEVEL_INFO;
    std::string levelText = "INFO";
    for (const Level& candidate : LEVELS) {
        if (is(word, candidate.word)) {
            level = candidate.level;
            levelText = word;
            break;
        }
    }
    // Both level parts are created together, so testing one is enough.
    if (level_) {
        level_->setValue(level);
        levelText_->update(levelText);
    } else {
        level_.reset(KivCLIIntegerProperty::createInstance(VALUE_, level, false));
        levelText_.reset(KivCLIStringProperty::createInstance(VALUE_AS_STRING_, levelText, false));
    }
}

// "ERR no FileSize 5 1024 /var/x" gives level ERR, switched off, rolling "FileSize 5 1024" and
// path "/var/x". next is the index of the first word not yet used.
void KivCLIApplicationLogProperty::_parse(const std::string& text) {
    const std::vector<std::string> words = splitFieldsKeepingEmpty(text, " ", SIZE_MAX);
    size_t next = 0;
    _updateLevel(next < words.size() ? words[next++] : std::string());

    // The switch may be left out; enabled_ then keeps its value, which is true after construction.
    if (next < words.size() && (is(words[next], "yes") || is(words[next], "no"))) {
        enabled_->setValue(is(words[next], "yes"));
        ++next;
    }

    std::string rolling;
    if (next < words.size()) {
        size_t arguments = 0;
        if (is(words[next], "FileSize")) {
            arguments = 2;
        } else if (is(words[next], "DatePattern")) {
            arguments = 1;
        }
        if (arguments > 0) {
            // Counts the words after the rolling type. For "INFO FileSize 5" next is 1, so 3 - 1 -
            // 1 = 1 is less than 2 and the line is rejected.
            if (words.size() - next - 1 < arguments) {
                throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::INVALID_VALUE);
            }
            rolling = words[next++];
            for (size_t i = 0; i < arguments; ++i) rolling += " " + words[next++];
        }
    }
    // Without a path word the current path stays, and words after the path are not read.
    if (next < words.size()) path_->update(words[next]);

    // Skipped when the line has no rolling type, so a rule set earlier is not touched.
    if (!rolling.empty()) KivCLIRollingSupportedLogProperty::_parse(_kiv::_rt::tstring_trim_white_spaces(rolling));
}

int32_t KivCLIApplicationLogProperty::getLevel() const { return _checkPart(level_, CLAZZ, __LINE__).getValue(); }

const std::string& KivCLIApplicationLogProperty::getLevelAsString() const {
    return _checkPart(levelText_, CLAZZ, __LINE__).getValue();
}

bool KivCLIApplicationLogProperty::isEnabled() const { return _checkPart(enabled_, CLAZZ, __LINE__).getValue(); }

const std::string& KivCLIApplicationLogProperty::getPath() const {
    return _checkPart(path_, CLAZZ, __LINE__).getValue();
}

}  // namespace _kiv::_cli::_common::prop
