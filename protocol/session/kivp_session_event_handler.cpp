#include "protocol/session/kivp_session_event_handler.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/evt/kivp_event.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "transport/kivt_clock.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using ::_kiv::proto::evt::KivpEvent;
using ::_kiv::proto::evt::KivpPauseEvent;
using ::_kiv::proto::evt::KivpTxUnitSizeEvent;
using ::_kiv::proto::evt::KivpTxUnitSizeSetupEvent;
using ::_kiv::transport::KivtThroughputBasedOptimizer;

KivpSessionEventHandler::KivpSessionEventHandler(KivpSessionHandler* handler)
    : handler_(handler), optimizer_(&::_kiv::transport::KivtTimeSourceClock),
      headerEvent_(new KivpTxUnitSizeEvent(KivpEvent::FROM_SESS_, 0, 0)),
      contentEvent_(new KivpTxUnitSizeEvent(KivpEvent::FROM_SESS_, 0, 0)) {}

KivpSessionEventHandler* KivpSessionEventHandler::createInstance(KivpSessionHandler* handler) {
    try {
        return new KivpSessionEventHandler(handler);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionEventHandler::~KivpSessionEventHandler() {
    stop();
    thread_.teardown();
    headerEvent_.reset();
    contentEvent_.reset();
    handler_ = nullptr;
    bondingFilter_ = nullptr;
    primaryChannel_ = nullptr;
}

void KivpSessionEventHandler::setPrimaryChannel(KivpSessionPrimaryChannel* channel) { primaryChannel_ = channel; }

void KivpSessionEventHandler::start() {
    try {
        thread_.start(this, THREAD_NAME_);
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e,
                                         "Starting a thread for handling events in a session was failed. ");
        throw;
    }
}

void KivpSessionEventHandler::stop() {
    thread_.stop();
    // Taken so that a pause that has just checked the flag is already waiting when it is rung.
    { const std::lock_guard<std::mutex> lock(paceLock_); }
    paceSignal_.notify_all();
}

void KivpSessionEventHandler::_pace() {
    std::unique_lock<std::mutex> lock(paceLock_);
    if (!thread_.isStop()) {
        KivpSessionClock::waitFor(paceSignal_, lock, STEP_MICROSECONDS_);
    }
}

void KivpSessionEventHandler::join() { thread_.join(); }

void KivpSessionEventHandler::run() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run...");
    try {
        while (!thread_.isStop() && handler_ != nullptr && !handler_->isFinished(false)) {
            _perform();
            _pace();
        }
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, "An exception occurred in performing an event. ");
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run done.");
}

void KivpSessionEventHandler::_perform() {
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivpEvent* event = nullptr;
    handler_->nextEvent(&event);
    _perform(event);
    handler_->completeEvent(event);

    double throughput = 0.0;
    bool valid = false;
    KivpSessionChannel* primary = handler_->getPrimaryChannel();
    if (primary != nullptr) {
        if (primary->getTxcTep() != nullptr) {
            throughput = primary->getTxcTep()->realt_tx(MI_, valid);
        } else if (primary->getLocalLoopback() != nullptr) {
            throughput = primary->getLocalLoopback()->realt_tx(MI_, valid);
        }
    }
    optimizer_.notifyThroughput(throughput, valid);
    if (optimizer_.perform()) {
        _notifyTxUnitSizeHeader();
        _notifyTxUnitSizeContent();
    }
}

void KivpSessionEventHandler::_perform(KivpEvent* event) {
    if (event == nullptr) {
        return;
    }
    if (event->getDirection() != KivpEvent::TO_SESS_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected direction of the given event being performed (id=%u, dir=%u).",
                     static_cast<unsigned>(event->getId()), static_cast<unsigned>(event->getDirection()));
        return;
    }
    switch (event->getId()) {
        case KivpTxUnitSizeEvent::ID_:
            _performTxUnitSize(dynamic_cast<KivpTxUnitSizeEvent*>(event));
            break;
        case KivpTxUnitSizeSetupEvent::ID_:
            _performTxUnitSizeSetup(dynamic_cast<KivpTxUnitSizeSetupEvent*>(event));
            break;
        case 4:
            _performPause(dynamic_cast<KivpPauseEvent*>(event));
            break;
        default:
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown event was received (id=%u, dir=%u).",
                         static_cast<unsigned>(event->getId()), static_cast<unsigned>(event->getDirection()));
            break;
    }
}

void KivpSessionEventHandler::_performTxUnitSize(KivpTxUnitSizeEvent* event) {
    if (event == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    optimizer_.notifyTxUnitSizeUsing(event->getSize(), event->getType());
    if (event->getType() == KivpTxUnitSizeEvent::TYPE_CONTENT_) {
        if (bondingFilter_ != nullptr) {
            bondingFilter_->updateBlockSize(event->getSize());
        } else if (primaryChannel_ != nullptr) {
            primaryChannel_->setupMaxBufferSizeLimit(event->getSize(), 1);
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_usize_evt done (size=%u, type=%u, notified_to_optimizer).",
                  event->getSize(), static_cast<unsigned>(event->getType()));
}

void KivpSessionEventHandler::_performTxUnitSizeSetup(KivpTxUnitSizeSetupEvent* event) {
    if (event == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    optimizer_.setupForTxUnitSize(event->getMinimum(), event->getMaximum(), event->getType());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_usize_setup_evt done (min=%u, max=%u, type=%u, notified_to_optimizer).",
                  event->getMinimum(), event->getMaximum(), static_cast<unsigned>(event->getType()));
}

void KivpSessionEventHandler::_performPause(KivpPauseEvent* event) {
    if (event == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (event->isPause()) {
        handler_->pause();
    } else {
        handler_->unpause();
    }
}

void KivpSessionEventHandler::_notifyTxUnitSizeHeader() {
    if (handler_ == nullptr || !headerEvent_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const uint32_t size = optimizer_.getTxUnitSize(KivtThroughputBasedOptimizer::TX_US_T_HEADER_);
    if (size == 0 || size == lastHeaderSize_) {
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_usize_header_evt done (size=%u).", size);
    headerEvent_->setValues(size, KivpTxUnitSizeEvent::TYPE_HEADER_);
    handler_->notifyEvent(headerEvent_.get());
    lastHeaderSize_ = size;
}

void KivpSessionEventHandler::_notifyTxUnitSizeContent() {
    if (handler_ == nullptr || !contentEvent_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const uint32_t size = optimizer_.getTxUnitSize(KivtThroughputBasedOptimizer::TX_US_T_CONTENT_);
    if (size == 0 || size == lastContentSize_) {
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_usize_content_evt done (size=%u).", size);
    contentEvent_->setValues(size, KivpTxUnitSizeEvent::TYPE_CONTENT_);
    handler_->notifyEvent(contentEvent_.get());
    lastContentSize_ = size;
}

}  // namespace _kiv::proto
