#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_single_operation_message_queues.h"
#include "operations/chattr/initiator/kivdi_chattr_types.h"

namespace _kiv::driver::chattr {
class KivdChangeAttributeInitiator;
}  // namespace _kiv::driver::chattr

namespace _kiv::driver::chattr::session::mq {

// The serving side's per-file notifications, bundled.
class KivdChangeAttributeFileRequestMessageQueue
    : public ::_kiv::driver::_session::q::KivdFileRequestMessageQueue<
          ::_kiv::driver::chattr::initiator::KivdiChangeAttributeFile> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::session::mq::KivdChangeAttributeFileRequestMessageQueue";

    static constexpr uint8_t TYPE_CHANGE_ATTRIBUTES_ = 1;
    static constexpr uint8_t FLAGS_MODIFIED_ = 0x01;

protected:
    const char* _className() const override { return CLAZZ; }
};

// One entry per file the server changed or failed to change: sequence, source index, whether it
// was modified, the reason when not 0 and the path.
class KivdChangeAttributeNotifyMessageQueue : public KivdChangeAttributeFileRequestMessageQueue {
public:
    void setInitiator(::_kiv::driver::chattr::KivdChangeAttributeInitiator* initiator) { initiator_ = initiator; }

protected:
    uint32_t _addRequest(::_kiv::proto::msg::KivpMultipleFileRequestMessage* message,
                         ::_kiv::driver::chattr::initiator::KivdiChangeAttributeFile* file,
                         uint16_t reason) override;

private:
    ::_kiv::driver::chattr::KivdChangeAttributeInitiator* initiator_ = nullptr;
};

// The client's requests: the trailing targets collect in the destination list of one request,
// handed out before the others; flag 128 marks the last.
class KivdChangeAttributeRequestMessageQueue : public ::_kiv::driver::_session::q::KivdSourceRequestMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::session::mq::KivdChangeAttributeRequestMessageQueue";
    static constexpr uint8_t TARGETS_COMPLETE_ = 0x80;

    bool offerTarget(const std::string& path) { return offerSource(path); }
    void offerTargetFinished() { offerSourceFinished(); }
    bool hasTargetMessage() const { return hasSourceMessage(); }

protected:
    const char* _className() const override { return CLAZZ; }
    void _addPath(::_kiv::proto::msg::KivpRequestMessage& request, uint16_t length, const uint8_t* bytes) override;
    void _markComplete(::_kiv::proto::msg::KivpRequestMessage& request) override;
};

}  // namespace _kiv::driver::chattr::session::mq
