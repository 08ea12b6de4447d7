/*
 * Supplies the link-specific parts of an operation that creates hard or symbolic links: locked
 * state changes of a file, properties taken from the session, the log lines and the choice of link
 * targets. The output listener receives its log handlers in setup, which has to come before the
 * events, and each event then picks among them. With a system file operation log, created links
 * are reported there as dated lines; without one, completions go to the output log as short
 * records. The manager leaves path decisions to KivdLinkUtility and passes it the options held in
 * its properties.
 */
#include "driver/link/initiator/kivdi_link_manager.h"

#include <sys/time.h>

#include <ctime>
#include <memory>

#include "driver/kivd_exception.h"
#include "driver/kivd_runner.h"
#include "driver/kivd_utility.h"
#include "driver/link/kivd_link_utility.h"
#include "driver/link/kivd_link_worker.h"
#include "driver/link/session/kivd_link_session_adapters.h"
#include "driver/link/session/kivd_link_session_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"

// An explicit instantiation must stand in a namespace that encloses the template's own, so it
// comes before the nested namespace below is opened.
template class ::_kiv::driver::KivdOperationInitiatorManager<
    ::_kiv::driver::link::initiator::KivdiLinkManager, ::_kiv::driver::link::initiator::KivdiLinkManagerTypes>;

namespace _kiv::driver::link::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

KivdiLinkSource::~KivdiLinkSource() = default;
KivdiLinkDestination::~KivdiLinkDestination() = default;
KivdiLinkFile::~KivdiLinkFile() = default;

// Holds the file's mutex around _updateState, which does not get the lock from anywhere else on
// this path; the change is one step for everyone who takes the same mutex.
uint8_t KivdiLinkFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

// State and reason change under one lock, so no holder of the mutex sees the new state beside the
// old reason.
uint8_t KivdiLinkFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

void KivdiLinkProperties::setup(session::KivdLinkSessionManager* sessionManager,
                                const ::_kiv::node::KivnProperties& nodeProperties,
                                ::_kiv::driver::KivdStringConverter* converter) {
    _setup(sessionManager, nodeProperties, converter);
    // A copy of the value at setup time: a later change in the session manager does not reach this
    // field by itself.
    sourceSupplyFinished_ = sessionManager->isSourceSupplyFinished();
}

std::string KivdiLinkOutputListenerImpl::printable(const std::string& path) { return KivdLinkUtility::printable(path); }

void KivdiLinkEventListenerImpl::fileOnCreating(KivdiLinkFileEvent& e) { _line("file_on_creating %u, %s ...", e); }
// Writes its own line instead of using _line, because the created flag stands between the sequence
// and the path.
void KivdiLinkEventListenerImpl::fileOnCreated(KivdiLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_created %u, created=%d, %s ...", e.getSequence(), e.isCreated() ? 1 : 0,
                  KivdiLinkOutputListenerImpl::printable(e.getPath()).c_str());
}

void KivdiLinkOutputListenerImpl::setup(uint32_t numberOfTargets, LUZOLogHandler* outputLog,
                                        LUZOLogHandler* parameterLog, LUZOLogHandler* callbackOutputLog,
                                        const std::string& foreignEndPoint, const std::string& loginUser) {
    numberOfTargets_ = numberOfTargets;
    fileOperationLog_ = ::_kiv::_rt::KivSystem::s_getFileOperationLogHandler();
    // The system's file operation log takes the place of the output log, so a caller may not give
    // both. The exception leaves the setup half done: the fields below it are not assigned.
    if (fileOperationLog_ == nullptr) {
        outputLog_ = outputLog;
    } else if (outputLog != nullptr) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    parameterLog_ = parameterLog;
    callbackOutputLog_ = callbackOutputLog;
    foreignEndPoint_ = foreignEndPoint;
    loginUser_ = loginUser;
}

void KivdiLinkOutputListenerImpl::onSourceDetermined(uint32_t index, const std::string&, uint16_t,
                                                     const std::string& path) {
    if (parameterLog_ == nullptr) {
        return;
    }
    // A single target is written without its index, as "TARGET path"; with two or more, index 1
    // gives "TARGET1 path".
    if (numberOfTargets_ < 2) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "TARGET %s", printable(path).c_str());
    } else {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "TARGET%u %s", index, printable(path).c_str());
    }
}

void KivdiLinkOutputListenerImpl::onDestinationDetermined(const std::string&, uint16_t, const std::string& path) {
    if (parameterLog_ != nullptr) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "LINK_NAME/DIR %s", printable(path).c_str());
    }
}

void KivdiLinkOutputListenerImpl::onParametersDetermined(const KivdiLinkProperties& p) {
    if (parameterLog_ == nullptr) {
        return;
    }
    // The order of this table is the order of the lines in the log. Each option is written whether
    // set or not, so a symbolic link without force gives both "OPT force no" and "OPT symbolic
    // yes".
    const struct {
        const char* name;
        bool value;
    } options[] = {{"force", p.isForce()},
                   {"interactive", p.isInteractive()},
                   {"no_dereference", p.isNoDereference()},
                   {"symbolic", p.isSymbolic()},
                   {"logical", p.isLogical()},
                   {"physical", p.isPhysical()},
                   {"dest_dir", p.isDestinationDirectory()},
                   {"no_dest_dir", p.isNoDestinationDirectory()}};
    for (const auto& option : options) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "OPT %s %s", option.name, option.value ? "yes" : "no");
    }
}

// Reason and sequence are written in uppercase hex with leading zeros: reason 0x9FFD and sequence
// 26 give "9FFD FL 0000001A" between the result and the path.
void KivdiLinkOutputListenerImpl::_record(LUZOLogHandler* handler, const char* result, uint16_t reason,
                                          uint32_t sequence, const std::string& path) {
    _LUZOOLog(handler, CLAZZ, 0, __LINE__, "%s %04X FL %08X %s", result, static_cast<unsigned>(reason), sequence,
              printable(path).c_str());
}

void KivdiLinkOutputListenerImpl::_dated(bool creation, const std::string& kind, const std::string& targetPath,
                                         const std::string& linkPath) {
    timeval now {};
    // A failing clock call or time conversion drops the whole line; the link operation itself is
    // not affected.
    if (gettimeofday(&now, nullptr) != 0) {
        return;
    }
    tm local {};
    const time_t seconds = now.tv_sec;
    // localtime_r fills the caller's own buffer, whereas localtime would share one static result
    // between threads.
    if (localtime_r(&seconds, &local) == nullptr) {
        return;
    }
    const std::string target = printable(targetPath);
    const std::string link = printable(linkPath);
    // The two forms differ in where the kind stands: a creation reads "LinkCreated[FL] target
    // link", a completion "FL H target link". In both, tm_year counts from 1900 and tm_mon from 0,
    // hence the additions, and the microseconds are padded to six digits, so 1500 appears as
    // .001500.
    if (creation) {
        _LUZOOLog(fileOperationLog_, CLAZZ, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s %s[FL] %s %s",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long long>(now.tv_usec), foreignEndPoint_.c_str(), loginUser_.c_str(),
                  kind.c_str(), target.c_str(), link.c_str());
    } else {
        _LUZOOLog(fileOperationLog_, CLAZZ, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s FL %s %s %s",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long long>(now.tv_usec), foreignEndPoint_.c_str(), loginUser_.c_str(),
                  kind.c_str(), target.c_str(), link.c_str());
    }
}

void KivdiLinkOutputListenerImpl::onFileCreated(uint32_t, uint32_t, const std::string&, bool created,
                                                const std::string& targetPath, const std::string& linkPath,
                                                bool symbolic) {
    // An event for a link that was not created writes nothing, and without a file operation log
    // the outcome is first recorded on completion.
    if (fileOperationLog_ != nullptr && created) {
        _dated(true, symbolic ? "SymbolicLinkCreated" : "LinkCreated", targetPath, linkPath);
    }
}

void KivdiLinkOutputListenerImpl::onFileCompleted(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                                  const std::string& path, bool created,
                                                  const std::string& targetPath, const std::string& linkPath,
                                                  bool symbolic) {
    // The callback log gets its copy in the short form whichever log is chosen below.
    if (callbackOutputLog_ != nullptr) {
        _record(callbackOutputLog_, result, reason, sequence, path);
    }
    if (fileOperationLog_ == nullptr) {
        _record(outputLog_, result, reason, sequence, path);
    } else if (created) {
        // With a file operation log, a completion that created no link leaves a record in the
        // callback log alone, if there is one.
        _dated(false, symbolic ? "S" : "H", targetPath, linkPath);
    }
}

void KivdiLinkOutputListenerImpl::onFileRejected(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                                 const std::string& path) {
    if (callbackOutputLog_ != nullptr) {
        _record(callbackOutputLog_, result, reason, sequence, path);
    }
    _record(outputLog_, result, reason, sequence, path);
}

void KivdiLinkOutputListenerImpl::onFileError(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                              const std::string& path) {
    if (callbackOutputLog_ != nullptr) {
        _record(callbackOutputLog_, result, reason, sequence, path);
    }
    _record(outputLog_, result, reason, sequence, path);
}

void KivdiLinkOutputListenerImpl::onFileWaiting(uint32_t, uint32_t sequence, const char* result,
                                                const std::string& path) {
    if (callbackOutputLog_ != nullptr) {
        // The four dashes fill the place of the reason digits, as a waiting file comes without a
        // reason; the columns stay in line with those of _record.
        _LUZOOLog(callbackOutputLog_, CLAZZ, 0, __LINE__, "%s ---- FL %08X %s", result, sequence,
                  printable(path).c_str());
    }
    _LUZOOLog(outputLog_, CLAZZ, 0, __LINE__, "%s ---- FL %08X %s", result, sequence, printable(path).c_str());
}

void KivdiLinkOutputListenerImpl::onFileOmitted(uint64_t count) {
    if (callbackOutputLog_ != nullptr) {
        // The count is decimal, unlike the hex sequences of the other records. The cast is needed
        // because %llu expects unsigned long long, and uint64_t is a different type on some
        // platforms.
        _LUZOOLog(callbackOutputLog_, CLAZZ, 0, __LINE__, "SW ---- FL %llu FILES OMITTED",
                  static_cast<unsigned long long>(count));
    }
    _LUZOOLog(outputLog_, CLAZZ, 0, __LINE__, "SW ---- FL %llu FILES OMITTED", static_cast<unsigned long long>(count));
}

KivdiLinkManager::KivdiLinkManager() = default;

KivdiLinkManager::~KivdiLinkManager() = default;

// The answer depends on the two directory options and the number of sources besides the
// destination, so it has meaning only once properties_ has been set up.
bool KivdiLinkManager::hasDestinationAsDirectory(KivFile* dereferenced) {
    return KivdLinkUtility::isDestinationAsDirectory(getDestination(), dereferenced,
                                                     properties_.isDestinationDirectory(),
                                                     properties_.isNoDestinationDirectory(),
                                                     properties_.getNumberOfSources());
}

// The link's own file and the option to expand relative targets count for symbolic links alone.
// For a hard link the link argument is ignored and the logical option is passed instead; the
// current directory goes into both.
KivFile* KivdiLinkManager::createTargetToAcquire(KivFile& target, KivFile* link) {
    if (properties_.isSymbolic()) {
        return KivdLinkUtility::createSymlinkTarget(target, getCurrentDirectory(),
                                                    properties_.getSymlinkTargetExpandRelativeToAbsolute(), link);
    }
    return KivdLinkUtility::createLinkTarget(target, getCurrentDirectory(), properties_.isLogical());
}

}  // namespace _kiv::driver::link::initiator
