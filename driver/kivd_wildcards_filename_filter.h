#pragma once

#include <boost/regex.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver {

// Walks one directory for the names that match a wildcard name ("*" and "?", bracket classes
// kept as they are). A pattern the regular-expression engine refuses, or a match it cannot
// finish, ends the walk with a refusal: the pattern fails alone, the caller goes on with its
// other names.
class KivdWildcardsFilenameFilter : public ::_kiv::_rt::KivFilenameFilter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdWildcardsFilenameFilter";

    KivdWildcardsFilenameFilter() = default;
    KivdWildcardsFilenameFilter(const KivdWildcardsFilenameFilter&) = delete;
    KivdWildcardsFilenameFilter& operator=(const KivdWildcardsFilenameFilter&) = delete;
    ~KivdWildcardsFilenameFilter() override;

    // True, with the walk of the parent directory of `path` started, when the name holds
    // wildcards; false, nothing prepared, otherwise. LuzoIllegalArgumentException when the
    // specifier does not end with the name or the path has no parent. Without walk the pattern
    // is loaded for accept alone: a caller that lists the directory itself (beneath the areas)
    // has it never read by path.
    virtual bool loadWildcardsPattern(const std::string& name, const std::string& specifier, const std::string& path,
                                      bool walk = true);
    virtual bool hasNext();
    // A new file object of the next match (the caller deletes it); null at the end.
    virtual ::_kiv::_rt::KivFile* createNext();
    virtual std::string getSpecifier(const std::string& name) const;
    // The reason the pattern being walked fails with, once it has no further match: 0 unless it
    // could not be used (no match is then taken from it).
    uint16_t getRefusal() const { return refusal_; }
    // Whether the whole name matches; the directory plays no part. LuzoIllegalArgumentException
    // naming the pattern for a match the engine gives up on.
    bool accept(const ::_kiv::_rt::KivFile& directory, const std::string& name) override;

private:
    void _advance();
    // Ends the walk of a pattern that cannot be used.
    void _refuse(const ::luzo::_rt::LuzoIllegalArgumentException& e);

    std::string baseSpecifier_;
    std::string wildcard_;
    std::shared_ptr<const boost::regex> pattern_;
    std::unique_ptr<::_kiv::_rt::KivFile> directory_;
    std::unique_ptr<::_kiv::_rt::KivFile> next_;
    uint16_t refusal_ = 0;
};

}  // namespace _kiv::driver
