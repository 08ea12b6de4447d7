#include "library/mod/kiv_interaction_handler_apis.h"

#include <openssl/crypto.h>
#include <time.h>

#include <exception>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "library/mod/kiv_mod_create.h"
#include "security/interaction/kivp_question_events.h"
#include "transfer/kivdt_interaction_events.h"

namespace kiv::_mod {

namespace {

namespace dti = ::_kiv::driver::transfer::interaction;
namespace pi = ::_kiv::proto::interaction;
using ::luzo::util::interaction::LuzoConfirmationEventResponse;

constexpr const char* OVERWRITE_FORMAT_ =
    "Returning no response on request of confirmation on overwriting file because of an user thrown exception. %s";
constexpr const char* FILE_FILTER_FORMAT_ =
    "Returning no response on request of file filtering because of an user thrown exception. %s";
constexpr const char* USERNAME_FORMAT_ =
    "Returning no response on request of user name because of an user thrown exception. %s";
constexpr const char* PASSPHRASE_FORMAT_ =
    "Returning no response on request of pass phrase because of an user thrown exception. %s";
constexpr const char* KNOWN_HOSTS_FORMAT_ =
    "Returning no response on request of unknown server key because of an user thrown exception. %s";

// Runs one step of a question; a standard exception (the engine's included) is logged at INFO
// and gives false. Anything else is not ours to swallow.
template <class Step>
bool guarded(const char* clazz, const char* format, Step&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        _LUZOLogInfo(clazz, 0, __LINE__, format, e.what());
        return false;
    }
}

// Empties a secret text before its storage goes.
class ScopedWipe {
public:
    explicit ScopedWipe(std::string& text) noexcept : text_(text) {}
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;
    ~ScopedWipe() {
        if (!text_.empty()) {
            OPENSSL_cleanse(text_.data(), text_.size());
        }
        text_.clear();
    }

private:
    std::string& text_;
};

template <class Handler>
LuzoConfirmationEventResponse* confirmOverwrite(Handler* handler, const char* clazz,
                                                const dti::KivdtOverwriteConfirmationEvent& event) {
    if (handler == nullptr) {
        return nullptr;
    }
    if (!handler->isOverwriteConfirmationSupported()) {
        throw ::luzo::_rt::LuzoIllegalStateException(clazz, __LINE__);
    }
    tm sourceModified {};
    tm destinationModified {};
    if (!guarded(clazz, OVERWRITE_FORMAT_, [&] {
            event.querySourceDataAndTimeModified(&sourceModified);
            event.queryDestinationDataAndTimeModified(&destinationModified);
        })) {
        return nullptr;
    }
    const std::string path = event.getPath();
    const std::string sourcePath = event.getSourcePath();
    const int64_t sourceSize = event.getSourceSize();
    const std::string destinationPath = event.getDestinationPath();
    const int64_t destinationSize = event.getDestinationSize();
    LuzoConfirmationEventResponse* response = nullptr;
    guarded(clazz, OVERWRITE_FORMAT_, [&] {
        bool toAll = false;
        const bool overwrite = handler->confirmOverwrite(path, sourcePath, sourceSize, &sourceModified,
                                                         destinationPath, destinationSize, &destinationModified,
                                                         &toAll);
        response = dti::KivdtOverwriteConfirmationEventResponse::createInstance(overwrite, toAll);
    });
    return response;
}

template <class Handler>
LuzoConfirmationEventResponse* filterFile(Handler* handler, const char* clazz,
                                          const dti::KivdTransferFileFilterEvent& event) {
    if (handler == nullptr) {
        return nullptr;
    }
    if (!handler->isFileFilterSupported()) {
        throw ::luzo::_rt::LuzoIllegalStateException(clazz, __LINE__);
    }
    tm sourceModified {};
    tm destinationModified {};
    if (!guarded(clazz, FILE_FILTER_FORMAT_, [&] {
            event.querySourceDataAndTimeModified(&sourceModified);
            event.queryDestinationDataAndTimeModified(&destinationModified);
        })) {
        return nullptr;
    }
    const uint32_t sourceInfo = event.getSourceInfo();
    const uint32_t sourceIndex = event.getSourceIndex();
    const std::string sourcePath = event.getSourcePath();
    const int64_t sourceSize = event.getSourceSize();
    const uint32_t destinationInfo = event.getDestinationInfo();
    const std::string destinationPath = event.getDestinationPath();
    const int64_t destinationSize = event.getDestinationSize();
    LuzoConfirmationEventResponse* response = nullptr;
    guarded(clazz, FILE_FILTER_FORMAT_, [&] {
        const bool pass = handler->filterFile(sourceInfo, sourceIndex, sourcePath, sourceSize, &sourceModified,
                                              destinationInfo, destinationPath, destinationSize,
                                              &destinationModified);
        response = dti::KivdTransferFileFilterEventResponse::createInstance(pass);
    });
    return response;
}

}  // namespace

KivdtiOverwriteConfirmationEventAPIHandler* KivdtiOverwriteConfirmationEventAPIHandler::createInstance(
    Handler* handler) {
    return kivModCreate<KivdtiOverwriteConfirmationEventAPIHandler>(CLAZZ, __LINE__, handler);
}

LuzoConfirmationEventResponse* KivdtiOverwriteConfirmationEventAPIHandler::_createPerform(
    const dti::KivdtOverwriteConfirmationEvent& event) {
    return confirmOverwrite(handler_, CLAZZ, event);
}

KivdtrOverwriteConfirmationEventAPIHandler* KivdtrOverwriteConfirmationEventAPIHandler::createInstance(
    Handler* handler) {
    return kivModCreate<KivdtrOverwriteConfirmationEventAPIHandler>(CLAZZ, __LINE__, handler);
}

LuzoConfirmationEventResponse* KivdtrOverwriteConfirmationEventAPIHandler::_createPerform(
    const dti::KivdtOverwriteConfirmationEvent& event) {
    return confirmOverwrite(handler_, CLAZZ, event);
}

KivdiTransferFileFilterEventHandlerAPI* KivdiTransferFileFilterEventHandlerAPI::createInstance(Handler* handler) {
    return kivModCreate<KivdiTransferFileFilterEventHandlerAPI>(CLAZZ, __LINE__, handler);
}

LuzoConfirmationEventResponse* KivdiTransferFileFilterEventHandlerAPI::_createPerform(
    const dti::KivdTransferFileFilterEvent& event) {
    return filterFile(handler_, CLAZZ, event);
}

KivdrTransferFileFilterEventHandlerAPI* KivdrTransferFileFilterEventHandlerAPI::createInstance(Handler* handler) {
    return kivModCreate<KivdrTransferFileFilterEventHandlerAPI>(CLAZZ, __LINE__, handler);
}

LuzoConfirmationEventResponse* KivdrTransferFileFilterEventHandlerAPI::_createPerform(
    const dti::KivdTransferFileFilterEvent& event) {
    return filterFile(handler_, CLAZZ, event);
}

KivpUsernameInputEventAPIHandler* KivpUsernameInputEventAPIHandler::createInstance(Handler* handler) {
    return kivModCreate<KivpUsernameInputEventAPIHandler>(CLAZZ, __LINE__, handler);
}

pi::KivpUsernameInputEventResponse* KivpUsernameInputEventAPIHandler::_createPerform(
    const pi::KivpUsernameInputEvent& event) {
    if (handler_ == nullptr) {
        return nullptr;
    }
    pi::KivpUsernameInputEventResponse* response = nullptr;
    guarded(CLAZZ, USERNAME_FORMAT_, [&] {
        std::string note;
        std::string username = handler_->inputUsername(event.getHostname(), note);
        ScopedWipe wipe(username);
        response = pi::KivpUsernameInputEventResponse::createInstance(username);
    });
    return response;
}

KivpPassphraseInputEventAPIHandler* KivpPassphraseInputEventAPIHandler::createInstance(Handler* handler) {
    return kivModCreate<KivpPassphraseInputEventAPIHandler>(CLAZZ, __LINE__, handler);
}

pi::KivpPassphraseInputEventResponse* KivpPassphraseInputEventAPIHandler::_createPerform(
    const pi::KivpPassphraseInputEvent& event) {
    if (handler_ == nullptr) {
        return nullptr;
    }
    pi::KivpPassphraseInputEventResponse* response = nullptr;
    guarded(CLAZZ, PASSPHRASE_FORMAT_, [&] {
        std::string note;
        std::string passphrase = handler_->inputPassphrase(event.getHostname(), event.getUsername(),
                                                           event.getPromptMessage(), event.getPrePromptMessage(),
                                                           note);
        ScopedWipe wipe(passphrase);
        response = pi::KivpPassphraseInputEventResponse::createInstance(passphrase);
    });
    return response;
}

KivpKnownHostsKeyConfirmationEventAPIHandler* KivpKnownHostsKeyConfirmationEventAPIHandler::createInstance(
    Handler* handler) {
    return kivModCreate<KivpKnownHostsKeyConfirmationEventAPIHandler>(CLAZZ, __LINE__, handler);
}

pi::KivpKnownHostsKeyConfirmationEventResponse* KivpKnownHostsKeyConfirmationEventAPIHandler::_createPerform(
    const pi::KivpKnownHostsKeyConfirmationEvent& event) {
    if (handler_ == nullptr) {
        return nullptr;
    }
    pi::KivpKnownHostsKeyConfirmationEventResponse* response = nullptr;
    guarded(CLAZZ, KNOWN_HOSTS_FORMAT_, [&] {
        std::string note;
        const bool trust = handler_->confirmKnownHostsKey(event.getHostname(), event.getFingerPrintAlgorithm(),
                                                          event.getFingerPrint(), event.isNewUnknownHostKey(),
                                                          event.isHitAlternativeKnownHostKey(), note);
        response = pi::KivpKnownHostsKeyConfirmationEventResponse::createInstance(trust);
    });
    return response;
}

KivpSecurityHandler* KivpSecurityHandler::createInstance(Handler* handler) {
    return kivModCreate<KivpSecurityHandler>(CLAZZ, __LINE__, handler);
}

KivpSecurityHandler::KivpSecurityHandler(Handler* handler)
    : knownHostsKeyConfirmation_(KivpKnownHostsKeyConfirmationEventAPIHandler::createInstance(handler)),
      passphraseInput_(KivpPassphraseInputEventAPIHandler::createInstance(handler)),
      usernameInput_(KivpUsernameInputEventAPIHandler::createInstance(handler)) {}

KivpSecurityHandler::~KivpSecurityHandler() {
    knownHostsKeyConfirmation_.reset();
    passphraseInput_.reset();
    usernameInput_.reset();
}

}  // namespace kiv::_mod
