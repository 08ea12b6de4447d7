#pragma once

#include <boost/regex.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/kiv_inter_process.h"

namespace _kiv::driver::transfer::filter {

// One filter rule: a rule code, modifier bits and a pattern compiled once into an anchored
// regular expression. Copies share the compiled expression, which is only ever read.
class KivdTransferFileFilter : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::filter::KivdTransferFileFilter";

    static constexpr unsigned char RULE_EXCLUDE_ = 1;
    static constexpr unsigned char RULE_INCLUDE_ = 2;
    static constexpr unsigned char RULE_MERGE_ = 3;
    static constexpr unsigned char RULE_DIR_MERGE_ = 4;
    static constexpr unsigned char RULE_HIDE_ = 5;
    static constexpr unsigned char RULE_SHOW_ = 6;
    static constexpr unsigned char RULE_PROTECT_ = 7;
    static constexpr unsigned char RULE_RISK_ = 8;
    static constexpr unsigned char RULE_CLEAR_ = 9;
    static constexpr unsigned char RULE_EXCLUDE_FROM_ = 0x81;
    static constexpr unsigned char RULE_INCLUDE_FROM_ = 0x82;

    static constexpr const char* RULE_EXCLUDE_TSTR_ = "exclude";
    static constexpr const char* RULE_INCLUDE_TSTR_ = "include";
    static constexpr const char* RULE_MERGE_TSTR_ = "merge";
    static constexpr const char* RULE_DIR_MERGE_TSTR_ = "dir-merge";
    static constexpr const char* RULE_HIDE_TSTR_ = "hide";
    static constexpr const char* RULE_SHOW_TSTR_ = "show";
    static constexpr const char* RULE_PROTECT_TSTR_ = "protect";
    static constexpr const char* RULE_RISK_TSTR_ = "risk";
    static constexpr const char* RULE_CLEAR_TSTR_ = "clear";
    static constexpr const char* RULE_EXCLUDE_FROM_TSTR_ = "exclude_from";
    static constexpr const char* RULE_INCLUDE_FROM_TSTR_ = "include_from";

    // The rule matches exactly the paths its pattern does not match.
    static constexpr unsigned int MODIFIER_NEGATE_ = 0x1;
    // Only on an empty exclude rule: stands for the system's own working files.
    static constexpr unsigned int MODIFIER_KIV_FILES_ = 0x2;

    // The points at which a side asks the list.
    static constexpr unsigned char OP_SOURCE_LISTING_ = 1;
    static constexpr unsigned char OP_DESTINATION_FILE_RESPONDING_ = 4;
    static constexpr unsigned char OP_SOURCE_FILE_DELETE_CHECKING_ = 7;
    static constexpr unsigned char OP_SOURCE_FILE_DELETE_EXCLUDED_CHECKING_ = 8;

    static bool supportsRule(unsigned char rule);
    static bool supportsShortRule(char c);
    // Prefix test in table order, so "exclude_from" is found as "exclude".
    static bool supportsLongRule(const char* text, size_t& wordLength);

    // The normal form "word[,modifiers] pattern" of a rule line, or of a pattern given to an
    // exclude (asExclude) or include (asInclude) option.
    static std::string normalize(const std::string& line, bool asExclude, bool asInclude);
    // Normalizes and loads the line.
    static KivdTransferFileFilter validate(const std::string& line, bool asExclude, bool asInclude);
    // The root-relative path in the form the rules match: always beginning with "/".
    static std::string normalizePathSpecifier(const std::string& specifier);

    KivdTransferFileFilter() = default;
    KivdTransferFileFilter(const KivdTransferFileFilter&) = default;
    KivdTransferFileFilter& operator=(const KivdTransferFileFilter&) = default;
    ~KivdTransferFileFilter() override = default;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    // kind 0: text is a rule line; 1: an exclude pattern; 2: an include pattern. On failure
    // the rule is left as it was.
    void load(const std::string& text, unsigned char kind);

    void setRule(unsigned char rule);
    void setModifiers(unsigned int modifiers) { modifiers_ = modifiers; }
    // Compiles the pattern; on failure nothing is changed.
    void setPatternOrFilename(const std::string& pattern);

    unsigned char getRule() const { return rule_; }
    bool hasRule(unsigned char rule) const { return rule_ == rule; }
    unsigned int getModifiers() const { return modifiers_; }
    bool hasModifiers(unsigned int bits) const { return (modifiers_ & bits) == bits; }
    const std::string& getPatternOrFilename() const { return pattern_; }
    bool isInvalidated() const { return invalidated_; }
    bool isDirectoryOnly() const { return directoryOnly_; }
    // The compiled expression's text; empty when none was compiled.
    std::string getRegularExpression() const;

    void invalidate() { invalidated_ = true; }

    // True when this rule decided about the path; then it has set accepted or rejected. The
    // flags are only ever set, never cleared.
    bool performFilter(const std::string& path, bool isDirectory, unsigned char operationKind, bool& accepted,
                       bool& rejected) const;

    std::string toString() const;

    // The anchored regular-expression text of a pattern, and whether it names directories only.
    static std::string translatePattern(const std::string& pattern, bool& directoryOnly);

private:
    bool _performFilter(const std::string& path, bool isDirectory, unsigned char operationKind, bool& accepted,
                        bool& rejected) const;

    unsigned char rule_ = 0;
    unsigned int modifiers_ = 0;
    std::string pattern_;
    bool invalidated_ = false;
    std::shared_ptr<const boost::regex> regex_;
    bool directoryOnly_ = false;
};

// An ordered list of rules: the first rule that decides wins; a clear rule voids the rules
// before it once fix() has run. Several threads may evaluate one list at once; the explicit
// iterator belongs to the one thread that copies the rules into a request.
class KivdTransferFileFilterList {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::filter::KivdTransferFileFilterList";

    KivdTransferFileFilterList() = default;
    KivdTransferFileFilterList(const KivdTransferFileFilterList& other);
    KivdTransferFileFilterList& operator=(const KivdTransferFileFilterList& other);
    virtual ~KivdTransferFileFilterList() = default;

    void add(const KivdTransferFileFilter& rule);
    // Loads a rule line; on failure nothing is appended.
    void add(const std::string& line);
    void fix();
    void clear() { rules_.clear(); }
    size_t size() const { return rules_.size(); }
    bool empty() const { return rules_.empty(); }

    void resetIterator() const;
    bool hasNext() const;
    const KivdTransferFileFilter* getNext() const;

    bool performFilter(const std::string& path, bool isDirectory, unsigned char operationKind, bool& accepted,
                       bool& rejected) const;
    // The deletion check (operation kind 7). protectionOnly: by the protect and risk rules alone,
    // what --delete-excluded leaves in force, since it deletes what the exclude rules leave out but
    // not what the user protected.
    bool performDeletionCheck(const std::string& path, bool isDirectory, bool protectionOnly, bool& accepted,
                              bool& rejected) const;
    // Whether the deletion check keeps the entry named by a transfer specifier ("./a/x"; a
    // directory without its trailing separator, told by isDirectory) from deletion: a rule decided
    // and rejected it.
    bool keepsFromDeletion(const std::string& specifier, bool isDirectory, bool protectionOnly) const;
    // Whether a rule of the operation kind decides the entry named by a transfer specifier and
    // rejects it (hidden on listing, excluded on receipt).
    bool rejects(const std::string& specifier, bool isDirectory, unsigned char operationKind) const;
    // Whether test holds for one of the directories that lead to the entry a transfer specifier
    // names ("./a/b/x": "./a", "./a/b"; the leading "." is none): a rule that leaves out a
    // directory leaves out all below it.
    static bool anyDirectoryAbove(const std::string& specifier, const std::function<bool(const std::string&)>& test);

private:
    std::vector<KivdTransferFileFilter> rules_;
    mutable size_t position_ = 0;
    mutable bool iterating_ = false;
    mutable const KivdTransferFileFilter* current_ = nullptr;
};

}  // namespace _kiv::driver::transfer::filter
