#pragma once

#include <cstdint>

#include "driver/_session/kivd_single_operation_message_queues.h"
#include "operations/rename/kivd_rename_file.h"

namespace _kiv::driver::rename {
class KivdRenameInitiator;
class KivdRenameResponder;
}  // namespace _kiv::driver::rename

namespace _kiv::driver::rename::session::mq {

// The serving side's rename requests, bundled; the confirm and notify queues write their entries.
class KivdRenameFileRequestMessageQueue
    : public ::_kiv::driver::_session::q::KivdFileRequestMessageQueue<::_kiv::driver::rename::KivdRenameFile> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::mq::KivdRenameFileRequestMessageQueue";

    static constexpr uint8_t TYPE_CONFIRM_ = 1;
    static constexpr uint8_t TYPE_NOTIFY_ = 2;
    static constexpr uint8_t FLAGS_PERMISSION_REQUIRED_ = 0x01;
    static constexpr uint8_t FLAGS_RENAMED_ = 0x02;
    static constexpr uint8_t FLAGS_RENAME_AS_DIRECTORY_ = 0x10;
    static constexpr uint8_t FLAGS_NOT_DIRECTORY_ = 0x20;
    // The destination is a directory: its own bit, unlike link's confirm entry.
    static constexpr uint8_t FLAGS_DESTINATION_AS_DIRECTORY_ = 0x40;
    static constexpr uint8_t FLAGS_EXTENSION_RENAME_TO_EXISTS_ = 0x01;

protected:
    const char* _className() const override { return CLAZZ; }
};

// Entries that ask the client to confirm one rename (type 1), with the source's specifier.
class KivdRenameConfirmMessageQueue : public KivdRenameFileRequestMessageQueue {
public:
    void setRenameInitiator(::_kiv::driver::rename::KivdRenameInitiator* initiator) { initiator_ = initiator; }

protected:
    uint32_t _addRequest(::_kiv::proto::msg::KivpMultipleFileRequestMessage* message,
                         ::_kiv::driver::rename::KivdRenameFile* file, uint16_t abortReason) override;

private:
    ::_kiv::driver::rename::KivdRenameInitiator* initiator_ = nullptr;
};

// Entries that tell the client the outcome of one rename (type 2); no path, no source index.
class KivdRenameNotifyMessageQueue : public KivdRenameFileRequestMessageQueue {
protected:
    uint32_t _addRequest(::_kiv::proto::msg::KivpMultipleFileRequestMessage* message,
                         ::_kiv::driver::rename::KivdRenameFile* file, uint16_t abortReason) override;
};

// The client's rename requests: the trailing sources in one request ahead of the others.
class KivdRenameRequestMessageQueue : public ::_kiv::driver::_session::q::KivdSourceRequestMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::mq::KivdRenameRequestMessageQueue";

    void setRenameResponder(::_kiv::driver::rename::KivdRenameResponder* responder);

protected:
    const char* _className() const override { return CLAZZ; }
};

}  // namespace _kiv::driver::rename::session::mq
