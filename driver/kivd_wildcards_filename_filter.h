#pragma once

#include <memory>
#include <string>

#include <boost/regex.hpp>

#include "runtime/kiv_file.h"

namespace _kiv::driver {

// Walks one directory for the names that match a wildcard name ("*" and "?", bracket classes
// kept as they are). A pattern the regular-expression engine refuses, or a match it cannot
// finish, raises LuzoIllegalArgumentException naming the pattern.
class KivdWildcardsFilenameFilter : public ::_kiv::_rt::KivFilenameFilter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdWildcardsFilenameFilter";

    KivdWildcardsFilenameFilter() = default;
    KivdWildcardsFilenameFilter(const KivdWildcardsFilenameFilter&) = delete;
    KivdWildcardsFilenameFilter& operator=(const KivdWildcardsFilenameFilter&) = delete;
    ~KivdWildcardsFilenameFilter() override;

    // True, with the walk of the parent directory of `path` started, when the name holds
    // wildcards; false, nothing prepared, otherwise. LuzoIllegalArgumentException when the
    // specifier does not end with the name or the path has no parent.
    virtual bool loadWildcardsPattern(const std::string& name, const std::string& specifier, const std::string& path);
    virtual bool hasNext();
    // A new file object of the next match (the caller deletes it); null at the end.
    virtual ::_kiv::_rt::KivFile* createNext();
    virtual std::string getSpecifier(const std::string& name) const;
    // Whether the whole name matches; the directory plays no part.
    bool accept(const ::_kiv::_rt::KivFile& directory, const std::string& name) override;

private:
    void _advance();

    std::string baseSpecifier_;
    std::string wildcard_;
    std::shared_ptr<const boost::regex> pattern_;
    std::unique_ptr<::_kiv::_rt::KivFile> directory_;
    std::unique_ptr<::_kiv::_rt::KivFile> next_;
};

}  // namespace _kiv::driver
