#pragma once

#include <cstdint>

#include "driver/_session/kivd_single_operation_message_queues.h"
#include "operations/link/kivd_link_file.h"

namespace _kiv::driver::link {
class KivdLinkInitiator;
class KivdLinkResponder;
}  // namespace _kiv::driver::link

namespace _kiv::driver::link::session::mq {

// The serving side's link requests, bundled; the confirm and notify queues write their entries.
class KivdLinkFileRequestMessageQueue
    : public ::_kiv::driver::_session::q::KivdFileRequestMessageQueue<::_kiv::driver::link::KivdLinkFile> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::session::mq::KivdLinkFileRequestMessageQueue";

    static constexpr uint8_t TYPE_CONFIRM_ = 1;
    static constexpr uint8_t TYPE_NOTIFY_ = 2;
    static constexpr uint8_t FLAGS_PERMISSION_REQUIRED_ = 0x01;
    static constexpr uint8_t FLAGS_CREATED_ = 0x02;
    static constexpr uint8_t FLAGS_LINK_AS_DIRECTORY_ = 0x10;
    // In a confirm entry: the link goes inside the destination directory. In a notify entry: the
    // link is not a directory.
    static constexpr uint8_t FLAGS_DESTINATION_AS_DIRECTORY_ = 0x20;
    static constexpr uint8_t FLAGS_NOT_DIRECTORY_ = 0x20;
    static constexpr uint8_t FLAGS_EXTENSION_LINK_TO_EXISTS_ = 0x01;

protected:
    const char* _className() const override { return CLAZZ; }
};

// Entries that ask the client to confirm one link (type 1), with the link's path.
class KivdLinkConfirmMessageQueue : public KivdLinkFileRequestMessageQueue {
public:
    void setLinkInitiator(::_kiv::driver::link::KivdLinkInitiator* initiator) { initiator_ = initiator; }

protected:
    uint32_t _addRequest(::_kiv::proto::msg::KivpMultipleFileRequestMessage* message,
                         ::_kiv::driver::link::KivdLinkFile* file, uint16_t abortReason) override;

private:
    ::_kiv::driver::link::KivdLinkInitiator* initiator_ = nullptr;
};

// Entries that tell the client the outcome of one link (type 2); no path, no source index.
class KivdLinkNotifyMessageQueue : public KivdLinkFileRequestMessageQueue {
protected:
    uint32_t _addRequest(::_kiv::proto::msg::KivpMultipleFileRequestMessage* message,
                         ::_kiv::driver::link::KivdLinkFile* file, uint16_t abortReason) override;
};

// The client's link requests: the trailing targets in one request ahead of the others.
class KivdLinkRequestMessageQueue : public ::_kiv::driver::_session::q::KivdSourceRequestMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::session::mq::KivdLinkRequestMessageQueue";

    void setLinkResponder(::_kiv::driver::link::KivdLinkResponder* responder);

protected:
    const char* _className() const override { return CLAZZ; }
};

}  // namespace _kiv::driver::link::session::mq
