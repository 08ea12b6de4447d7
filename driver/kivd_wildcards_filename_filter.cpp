#include "driver/kivd_wildcards_filename_filter.h"

#include "driver/kivd_utility.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::driver {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

KivdWildcardsFilenameFilter::~KivdWildcardsFilenameFilter() {
    if (directory_) {
        directory_->abortDirectoryIterator();
    }
}

bool KivdWildcardsFilenameFilter::loadWildcardsPattern(const std::string& name, const std::string& specifier,
                                                       const std::string& path) {
    if (!KivdUtility::hasWildcards(name)) {
        return false;
    }
    if (specifier.size() < name.size() || specifier.compare(specifier.size() - name.size(), name.size(), name) != 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    KivFile file {path};
    std::unique_ptr<KivFile> parent(file.createParent());
    if (!parent) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (directory_) {
        directory_->abortDirectoryIterator();
    }
    baseSpecifier_ = specifier.substr(0, specifier.size() - name.size());
    pattern_.assign(KivdUtility::makeRegexAsWildcard(name));
    directory_ = std::move(parent);
    next_.reset();
    if (directory_->isDirectory(false)) {
        directory_->resetDirectoryIterator();
        _advance();
    } else {
        directory_.reset();
    }
    return true;
}

void KivdWildcardsFilenameFilter::_advance() {
    next_.reset();
    while (directory_ && directory_->hasNext()) {
        std::unique_ptr<KivFile> entry(directory_->createNext());
        if (entry && KivdUtility::matchesWithRegex(entry->getName(), pattern_)) {
            next_ = std::move(entry);
            return;
        }
    }
}

bool KivdWildcardsFilenameFilter::hasNext() { return next_ != nullptr; }

KivFile* KivdWildcardsFilenameFilter::createNext() {
    if (!next_) {
        return nullptr;
    }
    KivFile* result = next_.release();
    _advance();
    return result;
}

}  // namespace _kiv::driver
