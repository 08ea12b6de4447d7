#include <memory>
#include <new>
#include <string>
#include <typeinfo>

#include "driver/kivd_terminal_prompt.h"
#include "foundation/rt/exceptions.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "transfer/kivdt_interaction_events.h"
#include "transfer/kivdt_interaction_handlers.h"

namespace _kiv::driver::transfer::interaction {

namespace {

using ::luzo::util::interaction::LuzoConfirmationEventResponse;
using ::luzo::util::interaction::LuzoInteractiveEvent;
using ::luzo::util::interaction::LuzoInteractiveEventResponse;

// The exact-class rule of both handler interfaces; the exceptions carry only the handler's name.
template <class Event, class Response, class Perform>
LuzoInteractiveEventResponse* performExactly(const char* clazz, const LuzoInteractiveEvent& event,
                                             Perform perform) {
    if (typeid(event) != typeid(Event)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(clazz, __LINE__);
    }
    std::unique_ptr<LuzoConfirmationEventResponse> answer(perform(static_cast<const Event&>(event)));
    if (!answer) {
        return nullptr;
    }
    if (typeid(*answer) != typeid(Response)) {
        throw ::luzo::util::interaction::LuzoInteractionException(clazz, __LINE__);
    }
    return answer.release();
}

}  // namespace

void KivdtEventDateTime::set(const tm* time, const char* clazz) {
    if (time == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(clazz, __LINE__);
    }
    second_ = time->tm_sec;
    minute_ = time->tm_min;
    hour_ = time->tm_hour;
    dayOfMonth_ = time->tm_mday;
    month_ = time->tm_mon;
    year_ = time->tm_year;
    dayOfWeek_ = time->tm_wday;
    dayOfYear_ = time->tm_yday;
    daylightSaving_ = time->tm_isdst;
    utcOffset_ = time->tm_gmtoff;
}

void KivdtEventDateTime::query(tm* time, const char* clazz) const {
    if (time == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(clazz, __LINE__);
    }
    time->tm_sec = second_;
    time->tm_min = minute_;
    time->tm_hour = hour_;
    time->tm_mday = dayOfMonth_;
    time->tm_mon = month_;
    time->tm_year = year_;
    time->tm_wday = dayOfWeek_;
    time->tm_yday = dayOfYear_;
    time->tm_isdst = daylightSaving_;
    time->tm_gmtoff = utcOffset_;
}

uint32_t KivdTransferFileFilterEvent::_makeInfo(uint32_t word, bool isFile, bool isDirectory, bool isSymbolicLink,
                                                bool exists) {
    const int kinds = (isFile ? 1 : 0) + (isDirectory ? 1 : 0) + (isSymbolicLink ? 1 : 0);
    if (kinds > 1 || (exists && kinds == 0)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (kinds == 0) {
        return word;
    }
    uint32_t info = (word & 0xFFFFFFu) | (isFile ? INFO_FILE_ : isDirectory ? INFO_DIRECTORY_ : INFO_SYMBOLIC_LINK_);
    if (exists) {
        info |= INFO_EXISTS_;
    }
    return info;
}

KivdtOverwriteConfirmationEventResponse* KivdtOverwriteConfirmationEventResponse::createInstance(bool value,
                                                                                                 bool toAll) {
    auto* response = new (std::nothrow) KivdtOverwriteConfirmationEventResponse(value, toAll);
    if (response == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return response;
}

KivdTransferFileFilterEventResponse* KivdTransferFileFilterEventResponse::createInstance(bool value) {
    auto* response = new (std::nothrow) KivdTransferFileFilterEventResponse(value);
    if (response == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return response;
}

LuzoInteractiveEventResponse* KivdtOverwriteConfirmationEventHandler::createPerform(
    const LuzoInteractiveEvent& event) {
    return performExactly<KivdtOverwriteConfirmationEvent, KivdtOverwriteConfirmationEventResponse>(
        CLAZZ, event, [this](const KivdtOverwriteConfirmationEvent& e) { return _createPerform(e); });
}

LuzoInteractiveEventResponse* KivdTransferFileFilterEventHandler::createPerform(const LuzoInteractiveEvent& event) {
    return performExactly<KivdTransferFileFilterEvent, KivdTransferFileFilterEventResponse>(
        CLAZZ, event, [this](const KivdTransferFileFilterEvent& e) { return _createPerform(e); });
}

LuzoConfirmationEventResponse* KivdtOverwriteConfirmationEventDefaultHandler::_createPerform(
    const KivdtOverwriteConfirmationEvent& event) {
    std::string prompt;
    try {
        prompt.append("Overwrite a file of ").append(event.getPath()).append(" ? : [yes/no] ");
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    char answer[::_kiv::driver::KivdTerminalPrompt::ANSWER_BUFFER_SIZE];
    ::_kiv::driver::KivdTerminalPrompt::ask(prompt, answer);
    // The first character decides; "ye" and "yes" only ever confirm what "y" found.
    const bool overwrite = ::_kiv::driver::KivdTerminalPrompt::isYes(answer);
    return KivdtOverwriteConfirmationEventResponse::createInstance(overwrite, false);
}

}  // namespace _kiv::driver::transfer::interaction
