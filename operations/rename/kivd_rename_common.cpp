#include <cerrno>
#include <memory>

#include "driver/kivd_errno_reason.h"
#include "driver/kivd_operation_initiator_modules.h"
#include "foundation/io/luzo_file.h"
#include "foundation/rt/exceptions.h"
#include "operations/link/kivd_link_utility.h"
#include "operations/rename/kivd_rename_file.h"
#include "operations/rename/kivd_rename_properties.h"
#include "operations/rename/kivd_rename_utility.h"
#include "operations/rename/session/kivd_rename_session_manager.h"

namespace _kiv::driver::rename {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

KivdRenameFile::~KivdRenameFile() = default;

KivdRenameProperties::~KivdRenameProperties() = default;

std::string KivdRenameProperties::nextSource() {
    if (position_ >= sources_.size()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return sources_[position_++];
}

void KivdRenameProperties::_setup(session::KivdRenameSessionManager* sessionManager,
                                  const ::_kiv::node::KivnProperties& nodeProperties,
                                  ::_kiv::driver::KivdStringConverter* converter) {
    KivdProperties::_setup(sessionManager, nodeProperties, converter);
    if (sessionManager == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    force_ = sessionManager->isForce();
    interactive_ = sessionManager->isInteractive();
    noOverwrite_ = sessionManager->isNoOverwrite();
    destination_ = sessionManager->getDestination();
    const uint16_t count = sessionManager->getNumberOfSources();
    sources_.reserve(sources_.size() + count);
    for (uint16_t i = 0; i < count; i++) {
        sources_.push_back(sessionManager->getSource(i));
    }
    position_ = sources_.size();
}

bool KivdRenameUtility::isDestinationAsDirectory(const ::_kiv::driver::KivdDocumentRoots* areas, KivFile& destination,
                                                 bool, bool, uint64_t numberOfSources) {
    if (numberOfSources > 1) {
        return true;
    }
    // A name no system takes is no directory: the system is not asked of it.
    if (::_kiv::driver::kivdReasonOfLength(destination.getAbsolutePath()) != 0) {
        return false;
    }
    // Looked at beneath the areas, never by path: a directory of the destination swapped for a link
    // to outside would tell which directories exist there.
    if (::_kiv::driver::kivdLookBeneath(areas, destination.getAbsolutePath(), true).isDirectory()) {
        return true;
    }
    return std::unique_ptr<KivFile>(createDestinationDereferenced(areas, destination)) != nullptr;
}

KivFile* KivdRenameUtility::createDestinationDereferenced(const ::_kiv::driver::KivdDocumentRoots* areas,
                                                          KivFile& destination) {
    // Without areas the system follows the link itself.
    if (areas == nullptr || ::_kiv::driver::kivdReasonOfLength(destination.getAbsolutePath()) != 0) {
        return nullptr;
    }
    const ::_kiv::driver::KivdLook followed =
        ::_kiv::driver::kivdLookBeneath(areas, destination.getAbsolutePath(), true);
    if (!followed.isLink() || followed.error != EXDEV) {
        return nullptr;
    }
    // From here the link operation's rule: a link to a directory beneath the areas stands for it.
    return ::_kiv::driver::link::KivdLinkUtility::createDestinationDereferenced(areas, destination, false);
}

bool KivdRenameUtility::endsInDots(const std::string& path) {
    const std::string text = ::luzo::io::LuzoFile::withoutTrailingSeparators(path);
    const size_t slash = text.rfind('/');
    const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    return last == "." || last == "..";
}

KivFile* KivdRenameUtility::createRenameTo(KivFile& source, KivFile& destination, bool asDirectory) {
    if (asDirectory) {
        // "d/" moves d: the name is the last one written.
        std::string path = source.getPath();
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        return KivFile::createInstance(destination.getPath(), KivFile(path).getName());
    }
    // A plain copy: an operation file is never cloned.
    return KivFile::createInstance(destination.getPath());
}

KivFile* KivdRenameUtility::createFrom(KivFile& file, const std::string& baseDirectory) {
    if (file.isRelative()) {
        return KivFile::createInstance(baseDirectory, file.getPath());
    }
    return KivFile::createInstance(file.getPath());
}

}  // namespace _kiv::driver::rename
