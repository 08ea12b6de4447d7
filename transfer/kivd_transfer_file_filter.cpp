#include "transfer/kivd_transfer_file_filter.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_text.h"

namespace _kiv::driver::transfer::filter {

namespace {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

struct LongRule {
    const char* word;
    unsigned char rule;
};

// The order of the prefix tests.
constexpr LongRule LONG_RULES[] = {
    {KivdTransferFileFilter::RULE_EXCLUDE_TSTR_, KivdTransferFileFilter::RULE_EXCLUDE_},
    {KivdTransferFileFilter::RULE_INCLUDE_TSTR_, KivdTransferFileFilter::RULE_INCLUDE_},
    {KivdTransferFileFilter::RULE_MERGE_TSTR_, KivdTransferFileFilter::RULE_MERGE_},
    {KivdTransferFileFilter::RULE_DIR_MERGE_TSTR_, KivdTransferFileFilter::RULE_DIR_MERGE_},
    {KivdTransferFileFilter::RULE_HIDE_TSTR_, KivdTransferFileFilter::RULE_HIDE_},
    {KivdTransferFileFilter::RULE_SHOW_TSTR_, KivdTransferFileFilter::RULE_SHOW_},
    {KivdTransferFileFilter::RULE_PROTECT_TSTR_, KivdTransferFileFilter::RULE_PROTECT_},
    {KivdTransferFileFilter::RULE_RISK_TSTR_, KivdTransferFileFilter::RULE_RISK_},
    {KivdTransferFileFilter::RULE_CLEAR_TSTR_, KivdTransferFileFilter::RULE_CLEAR_},
    {KivdTransferFileFilter::RULE_EXCLUDE_FROM_TSTR_, KivdTransferFileFilter::RULE_EXCLUDE_FROM_},
    {KivdTransferFileFilter::RULE_INCLUDE_FROM_TSTR_, KivdTransferFileFilter::RULE_INCLUDE_FROM_},
};

const char* longWordOf(unsigned char rule) {
    for (const LongRule& r : LONG_RULES) {
        if (r.rule == rule) {
            return r.word;
        }
    }
    return "";
}

const char* longWordOfShort(char c) {
    switch (c) {
        case '-': return KivdTransferFileFilter::RULE_EXCLUDE_TSTR_;
        case '+': return KivdTransferFileFilter::RULE_INCLUDE_TSTR_;
        case '.': return KivdTransferFileFilter::RULE_MERGE_TSTR_;
        case ':': return KivdTransferFileFilter::RULE_DIR_MERGE_TSTR_;
        case 'H': return KivdTransferFileFilter::RULE_HIDE_TSTR_;
        case 'S': return KivdTransferFileFilter::RULE_SHOW_TSTR_;
        case 'P': return KivdTransferFileFilter::RULE_PROTECT_TSTR_;
        case 'R': return KivdTransferFileFilter::RULE_RISK_TSTR_;
        case '!': return KivdTransferFileFilter::RULE_CLEAR_TSTR_;
        default: return nullptr;
    }
}

bool startsWith(const std::string& text, const char* word) {
    return text.compare(0, std::strlen(word), word) == 0;
}

// Escapes what the regular-expression syntax would read; brackets pass and form classes.
std::string translateComponent(const std::string& component) {
    static const char* const ESCAPES[][2] = {{"\\", "\\\\"}, {".", "\\."}, {"+", "\\+"}, {"^", "\\^"},
                                             {"$", "\\$"},   {"|", "\\|"}, {"{", "\\{"}, {"}", "\\}"},
                                             {"(", "\\("},   {")", "\\)"}};
    std::string text = component;
    for (const auto& e : ESCAPES) {
        ::_kiv::_rt::tstring_replace_all(text, e[0], e[1]);
    }
    if (component.find_first_of("*?") != std::string::npos) {
        // "/" never occurs inside a component, so "/*" marks a "*" until the runs are resolved.
        ::_kiv::_rt::tstring_replace_all(text, "*", "/*");
        ::_kiv::_rt::tstring_replace_all(text, "/*/*", ".*");
        ::_kiv::_rt::tstring_replace_all(text, "/*", "[^/]*");
        ::_kiv::_rt::tstring_replace_all(text, "?", "[^/]");
    }
    return text;
}

struct ParsedRule {
    unsigned char rule = 0;
    unsigned int modifiers = 0;
    std::string pattern;
};

// Reads a normalized rule line.
ParsedRule parseNormalized(const std::string& line, const char* clazz) {
    ParsedRule parsed;
    size_t position = 0;
    for (const LongRule& r : LONG_RULES) {
        if (r.rule > KivdTransferFileFilter::RULE_RISK_) {
            break;
        }
        if (startsWith(line, r.word)) {
            parsed.rule = r.rule;
            position = std::strlen(r.word);
            break;
        }
    }
    if (parsed.rule == 0) {
        if (line != KivdTransferFileFilter::RULE_CLEAR_TSTR_) {
            throw LuzoIllegalArgumentException(clazz, __LINE__);
        }
        parsed.rule = KivdTransferFileFilter::RULE_CLEAR_;
        return parsed;
    }
    bool comma = false;
    for (; position < line.size() && line[position] != ' '; ++position) {
        const char c = line[position];
        if (c == ',' && !comma) {
            comma = true;
        } else if (c == '!' && comma) {
            parsed.modifiers |= KivdTransferFileFilter::MODIFIER_NEGATE_;
        } else if (c == 'H' && comma && parsed.rule == KivdTransferFileFilter::RULE_EXCLUDE_) {
            parsed.modifiers |= KivdTransferFileFilter::MODIFIER_KIV_FILES_;
        } else {
            throw LuzoIllegalArgumentException(clazz, __LINE__);
        }
    }
    if ((parsed.modifiers & KivdTransferFileFilter::MODIFIER_KIV_FILES_) != 0 &&
        (parsed.modifiers & KivdTransferFileFilter::MODIFIER_NEGATE_) != 0) {
        throw LuzoIllegalArgumentException(clazz, __LINE__);
    }
    while (position < line.size() && line[position] == ' ') {
        ++position;
    }
    parsed.pattern = line.substr(position);
    if ((parsed.modifiers & KivdTransferFileFilter::MODIFIER_KIV_FILES_) != 0 && !parsed.pattern.empty()) {
        throw LuzoIllegalArgumentException(clazz, __LINE__);
    }
    return parsed;
}

// A pattern the engine refuses (an unclosed "[", say) is refused as any other bad rule text is.
std::shared_ptr<const boost::regex> compile(const std::string& expression) {
    return ::_kiv::driver::KivdUtility::compileRegex(expression, KivdTransferFileFilter::CLAZZ, __LINE__);
}

}  // namespace

bool KivdTransferFileFilter::supportsRule(unsigned char rule) { return rule >= RULE_EXCLUDE_ && rule <= RULE_CLEAR_; }

bool KivdTransferFileFilter::supportsShortRule(char c) { return longWordOfShort(c) != nullptr; }

bool KivdTransferFileFilter::supportsLongRule(const char* text, size_t& wordLength) {
    if (text == nullptr) {
        return false;
    }
    for (const LongRule& r : LONG_RULES) {
        const size_t length = std::strlen(r.word);
        if (std::strncmp(text, r.word, length) == 0) {
            wordLength = length;
            return true;
        }
    }
    return false;
}

std::string KivdTransferFileFilter::normalize(const std::string& line, bool asExclude, bool asInclude) {
    if (asExclude && asInclude) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    try {
        if (asExclude || asInclude) {
            // "- x" is a rule; "a b" names a file with a blank in it.
            const bool wholeRuleLine = line == "!" || (asExclude && !line.empty() && line[0] == '+') ||
                                       (asInclude && !line.empty() && line[0] == '-') ||
                                       (line.size() >= 2 && line[1] == ' ' && longWordOfShort(line[0]) != nullptr);
            if (wholeRuleLine) {
                return normalize(line, false, false);
            }
            return normalize(std::string(asExclude ? RULE_EXCLUDE_TSTR_ : RULE_INCLUDE_TSTR_) + " " + line, false,
                             false);
        }
        if (!line.empty()) {
            const char* word = longWordOfShort(line[0]);
            if (word != nullptr) {
                std::string rest = line.substr(1);
                // A short rule may end at a "_" where it may end at a blank: "-_foo" is "- foo".
                const size_t end = rest.find_first_not_of(",!H");
                if (end != std::string::npos && rest[end] == '_') {
                    rest[end] = ' ';
                }
                std::string result(word);
                if (!rest.empty() && rest[0] != ' ' && rest[0] != ',') {
                    result += ',';
                }
                result += rest;
                return result;
            }
        }
        size_t wordLength = 0;
        if (supportsLongRule(line.c_str(), wordLength)) {
            return line;
        }
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
}

KivdTransferFileFilter KivdTransferFileFilter::validate(const std::string& line, bool asExclude, bool asInclude) {
    const std::string normalized = normalize(line, asExclude, asInclude);
    KivdTransferFileFilter rule;
    rule.load(normalized, 0);
    return rule;
}

std::string KivdTransferFileFilter::normalizePathSpecifier(const std::string& specifier) {
    std::string path = specifier;
    if (path == ".") {
        path.clear();
    } else if (path.compare(0, 2, "./") == 0) {
        path.erase(0, 2);
    }
    path.insert(0, "/");
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "normalize_path_specifier done %s => %s", specifier.c_str(), path.c_str());
    return path;
}

void KivdTransferFileFilter::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivdTransferFileFilter::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivdTransferFileFilter::load(const std::string& text, unsigned char kind) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "load %s", text.c_str());
    std::string line;
    try {
        switch (kind) {
            case 0: line = text; break;
            case 1: line = std::string(RULE_EXCLUDE_TSTR_) + " " + text; break;
            case 2: line = std::string(RULE_INCLUDE_TSTR_) + " " + text; break;
            default: throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    const std::string normalized = normalize(line, false, false);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "load normalized %s", normalized.c_str());
    ParsedRule parsed = parseNormalized(normalized, CLAZZ);

    // Compile before storing anything, so a bad pattern leaves the rule as it was.
    std::shared_ptr<const boost::regex> regex;
    bool directoryOnly = false;
    if (!parsed.pattern.empty()) {
        const std::string expression = translatePattern(parsed.pattern, directoryOnly);
        regex = compile(expression);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_regex pattern created %s => %s, dir=%d", parsed.pattern.c_str(),
                      expression.c_str(), directoryOnly ? 1 : 0);
    }
    rule_ = parsed.rule;
    modifiers_ = parsed.modifiers;
    pattern_.swap(parsed.pattern);
    regex_ = std::move(regex);
    directoryOnly_ = directoryOnly;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "load done (rule=%02X, modifiers=%08X, %s).", rule_, modifiers_,
                  pattern_.c_str());
}

void KivdTransferFileFilter::setRule(unsigned char rule) {
    if (!supportsRule(rule)) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    rule_ = rule;
}

void KivdTransferFileFilter::setPatternOrFilename(const std::string& pattern) {
    std::shared_ptr<const boost::regex> regex;
    bool directoryOnly = false;
    if (!pattern.empty()) {
        const std::string expression = translatePattern(pattern, directoryOnly);
        regex = compile(expression);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_regex pattern created %s => %s, dir=%d", pattern.c_str(),
                      expression.c_str(), directoryOnly ? 1 : 0);
    }
    try {
        pattern_ = pattern;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    regex_ = std::move(regex);
    directoryOnly_ = directoryOnly;
}

std::string KivdTransferFileFilter::getRegularExpression() const { return regex_ ? regex_->str() : std::string(); }

std::string KivdTransferFileFilter::translatePattern(const std::string& pattern, bool& directoryOnly) {
    std::string expression;
    try {
        // A pattern may match at any depth already; a leading "**/" there also stands for no
        // directory at all, so "**/x" matches "x" at the top as rsync has it.
        size_t start = 0;
        while (pattern.compare(start, 3, "**/") == 0 && pattern.size() > start + 3 && pattern[start + 3] != '/') {
            start += 3;
        }
        std::string component;
        for (const char c : pattern.substr(start)) {
            if (c == '/') {
                if (!component.empty()) {
                    expression += translateComponent(component);
                    component.clear();
                }
                expression += '/';
            } else {
                component += c;
            }
        }
        if (!component.empty()) {
            expression += translateComponent(component);
        }
        if (pattern.empty() || pattern[0] != '/') {
            expression.insert(0, ".*/");
        }
        expression.insert(0, "^");
        expression += '$';
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    directoryOnly = !pattern.empty() && pattern.back() == '/';
    return expression;
}

bool KivdTransferFileFilter::performFilter(const std::string& path, bool isDirectory, unsigned char operationKind,
                                           bool& accepted, bool& rejected) const {
    const bool result = _performFilter(path, isDirectory, operationKind, accepted, rejected);
    if (operationKind != OP_SOURCE_LISTING_ && operationKind != OP_DESTINATION_FILE_RESPONDING_ &&
        operationKind != OP_SOURCE_FILE_DELETE_CHECKING_ && operationKind != OP_SOURCE_FILE_DELETE_EXCLUDED_CHECKING_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_filter skipped [unexpected_op].");
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "perform_filter done result[%d, acc=%d, rej=%d], input[%s, %d, %02X], filter[%s, invalid=%d]",
                  result ? 1 : 0, accepted ? 1 : 0, rejected ? 1 : 0, path.c_str(), isDirectory ? 1 : 0,
                  operationKind, toString().c_str(), invalidated_ ? 1 : 0);
    return result;
}

bool KivdTransferFileFilter::_performFilter(const std::string& path, bool isDirectory, unsigned char operationKind,
                                            bool& accepted, bool& rejected) const {
    if (invalidated_ || path.empty() || path == "/") {
        return false;
    }
    if (!supportsRule(rule_)) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (rule_ == RULE_MERGE_ || rule_ == RULE_DIR_MERGE_ || rule_ == RULE_CLEAR_ || !regex_) {
        return false;
    }
    // A directory-only pattern matches no other entry, so negated it matches every other one
    // ("-! */" excludes all but directories).
    if (directoryOnly_ && !isDirectory && !hasModifiers(MODIFIER_NEGATE_)) {
        return false;
    }
    // Which flag a match sets at this point; null where the rule does not apply.
    bool* decision = nullptr;
    switch (operationKind) {
        case OP_SOURCE_LISTING_:
            decision = rule_ == RULE_HIDE_ ? &rejected : rule_ == RULE_SHOW_ ? &accepted : nullptr;
            break;
        case OP_DESTINATION_FILE_RESPONDING_:
            decision = rule_ == RULE_EXCLUDE_ ? &rejected : rule_ == RULE_INCLUDE_ ? &accepted : nullptr;
            break;
        case OP_SOURCE_FILE_DELETE_CHECKING_:
            decision = (rule_ == RULE_EXCLUDE_ || rule_ == RULE_PROTECT_) ? &rejected
                       : (rule_ == RULE_INCLUDE_ || rule_ == RULE_RISK_) ? &accepted
                                                                          : nullptr;
            break;
        case OP_SOURCE_FILE_DELETE_EXCLUDED_CHECKING_:
            decision = rule_ == RULE_EXCLUDE_ ? &accepted : nullptr;
            break;
        default:
            break;
    }
    if (decision == nullptr) {
        return false;
    }
    bool matched = false;
    try {
        if (!directoryOnly_) {
            matched = boost::regex_match(path, *regex_);
        } else if (isDirectory) {
            matched = boost::regex_match(path + "/", *regex_);
        }
    } catch (const std::runtime_error& e) {
        // Patterns may come from a peer: a match the engine gives up on is no match, never an
        // exception out of the filter.
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "The path was not matched: the regular expression gave up (%s).", e.what());
        return false;
    }
    if (hasModifiers(MODIFIER_NEGATE_)) {
        matched = !matched;
    }
    if (!matched) {
        return false;
    }
    *decision = true;
    return true;
}

std::string KivdTransferFileFilter::toString() const {
    std::string text(longWordOf(rule_));
    if (hasModifiers(MODIFIER_NEGATE_)) {
        text += ",!";
    }
    text += ' ';
    text += pattern_;
    return text;
}

KivdTransferFileFilterList::KivdTransferFileFilterList(const KivdTransferFileFilterList& other)
    : rules_(other.rules_) {}

KivdTransferFileFilterList& KivdTransferFileFilterList::operator=(const KivdTransferFileFilterList& other) {
    if (this != &other) {
        rules_ = other.rules_;
        position_ = 0;
        iterating_ = false;
        current_ = nullptr;
    }
    return *this;
}

void KivdTransferFileFilterList::add(const KivdTransferFileFilter& rule) {
    try {
        rules_.push_back(rule);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "add done %s", rule.toString().c_str());
}

void KivdTransferFileFilterList::add(const std::string& line) {
    KivdTransferFileFilter rule;
    rule.load(line, 0);
    add(rule);
}

void KivdTransferFileFilterList::fix() {
    bool clearSeen = false;
    for (size_t i = rules_.size(); i-- > 0;) {
        if (clearSeen) {
            rules_[i].invalidate();
        } else if (rules_[i].hasRule(KivdTransferFileFilter::RULE_CLEAR_)) {
            clearSeen = true;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "fix clear_rule found (%zu rules following will be cleared).", i);
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "fix done (filters=%zu).", rules_.size());
}

void KivdTransferFileFilterList::resetIterator() const {
    position_ = 0;
    iterating_ = true;
    current_ = nullptr;
}

bool KivdTransferFileFilterList::hasNext() const {
    if (!iterating_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (position_ < rules_.size()) {
        return true;
    }
    iterating_ = false;
    return false;
}

const KivdTransferFileFilter* KivdTransferFileFilterList::getNext() const {
    if (!iterating_ || position_ >= rules_.size()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    current_ = &rules_[position_++];
    return current_;
}

bool KivdTransferFileFilterList::performFilter(const std::string& path, bool isDirectory,
                                               unsigned char operationKind, bool& accepted, bool& rejected) const {
    // A cursor of its own: other threads may be walking the same list.
    for (const KivdTransferFileFilter& rule : rules_) {
        if (rule.performFilter(path, isDirectory, operationKind, accepted, rejected)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_filter matched result[acc=%d, rej=%d], input[%s, %d, %02X].",
                          accepted ? 1 : 0, rejected ? 1 : 0, path.c_str(), isDirectory ? 1 : 0, operationKind);
            return true;
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_filter not_matched input[%s, %d, %02X].", path.c_str(),
                  isDirectory ? 1 : 0, operationKind);
    return false;
}

bool KivdTransferFileFilterList::performDeletionCheck(const std::string& path, bool isDirectory, bool protectionOnly,
                                                      bool& accepted, bool& rejected) const {
    if (!protectionOnly) {
        return performFilter(path, isDirectory, KivdTransferFileFilter::OP_SOURCE_FILE_DELETE_CHECKING_, accepted,
                             rejected);
    }
    for (const KivdTransferFileFilter& rule : rules_) {
        if (!rule.hasRule(KivdTransferFileFilter::RULE_PROTECT_) && !rule.hasRule(KivdTransferFileFilter::RULE_RISK_)) {
            continue;
        }
        if (rule.performFilter(path, isDirectory, KivdTransferFileFilter::OP_SOURCE_FILE_DELETE_CHECKING_, accepted,
                               rejected)) {
            return true;
        }
    }
    return false;
}

bool KivdTransferFileFilterList::anyDirectoryAbove(const std::string& specifier,
                                                   const std::function<bool(const std::string&)>& test) {
    const size_t start = specifier.compare(0, 2, "./") == 0 ? 2 : 0;
    for (size_t slash = specifier.find('/', start); slash != std::string::npos;
         slash = specifier.find('/', slash + 1)) {
        if (slash != 0 && test(specifier.substr(0, slash))) {
            return true;
        }
    }
    return false;
}

bool KivdTransferFileFilterList::rejects(const std::string& specifier, bool isDirectory,
                                         unsigned char operationKind) const {
    if (rules_.empty()) {
        return false;
    }
    bool accepted = false;
    bool rejected = false;
    return performFilter(KivdTransferFileFilter::normalizePathSpecifier(specifier), isDirectory, operationKind,
                         accepted, rejected) &&
           rejected;
}

bool KivdTransferFileFilterList::keepsFromDeletion(const std::string& specifier, bool isDirectory,
                                                   bool protectionOnly) const {
    bool accepted = false;
    bool rejected = false;
    return performDeletionCheck(KivdTransferFileFilter::normalizePathSpecifier(specifier), isDirectory, protectionOnly,
                                accepted, rejected) &&
           rejected;
}

}  // namespace _kiv::driver::transfer::filter
