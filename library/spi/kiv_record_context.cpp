#include "library/spi/kiv_record_context.h"

#include <unistd.h>

#include <memory>
#include <mutex>
#include <new>

#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_exception.h"
#include "runtime/kiv_text.h"
#include "runtime/log/kiv_log.h"
#include "runtime/util/kivu_unique_file_generator.h"

namespace kiv::_spi {

namespace {

std::string generateIdentifier(const std::string& directory) {
    return ::_kiv::util::KivuUniqueFileGenerator::generate(directory, "kiv.mr.", "", "multi-running recording context",
                                                           true);
}

void pause(unsigned microseconds) { ::usleep(microseconds); }

struct IdentifierSeam {
    std::mutex mutex;
    KivRecordContextImpl::IdentifierGenerator generator = &generateIdentifier;
    KivRecordContextImpl::Pause pause = &::kiv::_spi::pause;
};

IdentifierSeam& seam() {
    static IdentifierSeam s;
    return s;
}

}  // namespace

void KivRecordContextImpl::setIdentifierSeam(IdentifierGenerator generator, Pause pause) {
    std::lock_guard<std::mutex> lock(seam().mutex);
    seam().generator = std::move(generator);
    seam().pause = std::move(pause);
}

void KivRecordContextImpl::resetIdentifierSeam() {
    std::lock_guard<std::mutex> lock(seam().mutex);
    seam().generator = &generateIdentifier;
    seam().pause = &::kiv::_spi::pause;
}

KivRecordContextImpl* KivRecordContextImpl::createInstance(bool multiRun, const std::string& recordDirectory,
                                                           const std::string& outputSwitch,
                                                           const std::string& statisticsLogPath, bool statApplication,
                                                           bool statTransport, uint32_t amountOfCache,
                                                           bool outputLogging, const std::string& outputLoggingPath,
                                                           bool withTimestamp) {
    std::unique_ptr<KivRecordContextImpl> context;
    try {
        context.reset(new KivRecordContextImpl());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    context->multiRun_ = multiRun;
    context->statApplicationOn_ = statApplication;
    context->statTransportOn_ = statTransport;
    context->outputLoggingOn_ = outputLogging;
    if (!multiRun) {
        context->recordPath_ = statisticsLogPath;
    } else {
        context->multiRunIdentifier_ = _makeMultiRunIdentifier(recordDirectory);
        context->recordPath_ = recordDirectory;
        if (outputSwitch.empty() || ::_kiv::_rt::tcscasecmp(outputSwitch.c_str(), "THRU") == 0) {
            // The caller's switches stay.
        } else if (::_kiv::_rt::tcscasecmp(outputSwitch.c_str(), "FULL") == 0) {
            context->statApplicationOn_ = true;
            context->statTransportOn_ = true;
            context->outputLoggingOn_ = false;
        } else {
            context->statApplicationOn_ = outputSwitch.find('A') != std::string::npos;
            context->statTransportOn_ = outputSwitch.find('T') != std::string::npos;
            context->outputLoggingOn_ = outputSwitch.find('R') == std::string::npos;
        }
    }
    context->multiRunOutputSwitch_ = outputSwitch;
    context->statTransportAmountOfCache_ = amountOfCache;
    context->outputLoggingPath_ = outputLoggingPath;
    context->outputLoggingWithTimestamp_ = withTimestamp;
    return context.release();
}

KivRecordContextImpl* KivRecordContextImpl::createInstanceSingleRun(const std::string& statisticsLogPath,
                                                                    bool statApplication, bool statTransport,
                                                                    uint32_t amountOfCache, bool outputLogging,
                                                                    const std::string& outputLoggingPath,
                                                                    bool withTimestamp) {
    return createInstance(false, "", "", statisticsLogPath, statApplication, statTransport, amountOfCache,
                          outputLogging, outputLoggingPath, withTimestamp);
}

std::string KivRecordContextImpl::_makeMultiRunIdentifier(const std::string& recordDirectory) {
    IdentifierGenerator generator;
    Pause wait;
    {
        std::lock_guard<std::mutex> lock(seam().mutex);
        generator = seam().generator;
        wait = seam().pause;
    }
    for (int attempt = 0; attempt < MULTI_RUN_ID_ATTEMPTS_; ++attempt) {
        std::string identifier = generator(recordDirectory);
        if (!identifier.empty()) {
            return identifier;
        }
        wait(MULTI_RUN_ID_PAUSE_USEC_);
    }
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::_rt::KivException(CLAZZ, __LINE__,
                                    std::string("Locking for recording on multi-running was failed. ") +
                                        "You could not create a lock file after tries in 10 times (at=" +
                                        recordDirectory + ").");
}

void KivRecordContextImpl::setupOutputLogHandler(const std::string& path, bool withTimestamp) {
    if (path.empty()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (outputLogHandler_ != nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    LUZOLogHandler* handler = KIVLogHandlerCreate(path.c_str(), nullptr, 0, 0, 0, withTimestamp ? 1 : 0);
    if (handler == nullptr) {
        throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__);
    }
    outputLogHandler_ = handler;
}

KivRecordContextImpl::~KivRecordContextImpl() { _destruct(); }

void KivRecordContextImpl::_destruct() {
    if (outputLogHandler_ != nullptr) {
        KIVLogHandlerRelease(outputLogHandler_);
        outputLogHandler_ = nullptr;
    }
    multiRun_ = false;
    statApplicationOn_ = false;
    statTransportOn_ = false;
    statTransportAmountOfCache_ = 0;
    outputLoggingOn_ = false;
    outputLoggingWithTimestamp_ = false;
}

}  // namespace kiv::_spi
