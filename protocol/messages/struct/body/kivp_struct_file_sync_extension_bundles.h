#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_abort_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_error_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_entry_bundle.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_indicator_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_sync_request_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_sync_response_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// One question (or deletion notification) of a multiple file sync request: file indicator,
// file sync request body and, when the entry may not be deleted, an abort body.
class KivpStructFileSyncRequestExtensionBundle : public KivpStructEntryBundle {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileSyncRequestExtensionBundle";

    KivpStructFileSyncRequestExtensionBundle() noexcept : KivpStructEntryBundle(CLAZZ) {}
    ~KivpStructFileSyncRequestExtensionBundle() override;
    KivpStructFileSyncRequestExtensionBundle(const KivpStructFileSyncRequestExtensionBundle&) = delete;
    KivpStructFileSyncRequestExtensionBundle& operator=(const KivpStructFileSyncRequestExtensionBundle&) = delete;

    void setSequence(uint32_t sequence) noexcept { indicator_.setSequence(sequence); }
    uint32_t getSequence() const noexcept { return indicator_.getSequence(); }

    bool isType(uint8_t type) const noexcept { return request_.isType(type); }
    void setType(uint8_t type) noexcept { request_.setType(type); }
    void clearType() noexcept { request_.clearType(); }
    bool hasFlags(uint8_t bits) const noexcept { return request_.hasFlags(bits); }
    void setFlags(uint8_t bits) noexcept { request_.setFlags(bits); }
    void clearFlags(uint8_t bits) noexcept { request_.clearFlags(bits); }
    void setPath(char separator, uint16_t length, const void* bytes) { request_.setPath(separator, length, bytes); }
    char getPathSeparator() const noexcept { return request_.getPathSeparator(); }
    uint16_t getPathLength() const noexcept { return request_.getPathLength(); }
    const uint8_t* getPathPtr() const noexcept { return request_.getPathPtr(); }

    bool hasAbort() const noexcept { return abort_ != nullptr; }
    void setAbortReason(uint16_t reason);
    uint16_t getAbortReason() const noexcept { return abort_ ? abort_->getReason() : 0; }
    void clearAbort() noexcept { abort_.reset(); }

    uint32_t _length();
    void _fix2send();
    void _validate4recv() const noexcept {}
    void s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);

private:
    KivpStructFileIndicatorExtensionBody indicator_;
    KivpStructFileSyncRequestExtensionBody request_;
    std::unique_ptr<KivpStructAbortExtensionBody> abort_;
};

// One answer of a multiple file sync response: file indicator, file sync response body and,
// with a reason, an error body.
class KivpStructFileSyncResponseExtensionBundle : public KivpStructEntryBundle {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileSyncResponseExtensionBundle";

    KivpStructFileSyncResponseExtensionBundle() noexcept : KivpStructEntryBundle(CLAZZ) {}
    ~KivpStructFileSyncResponseExtensionBundle() override;
    KivpStructFileSyncResponseExtensionBundle(const KivpStructFileSyncResponseExtensionBundle&) = delete;
    KivpStructFileSyncResponseExtensionBundle& operator=(const KivpStructFileSyncResponseExtensionBundle&) = delete;

    void setSequence(uint32_t sequence) noexcept { indicator_.setSequence(sequence); }
    uint32_t getSequence() const noexcept { return indicator_.getSequence(); }

    bool hasError() const noexcept { return error_ != nullptr; }
    void setError(uint16_t reason);
    void clearError() noexcept { error_.reset(); }
    uint16_t getErrorReason() const noexcept { return error_ ? error_->getReason() : 0; }

    uint32_t _length();
    void _fix2send();
    void _validate4recv() const noexcept {}
    void s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);

private:
    KivpStructFileIndicatorExtensionBody indicator_;
    KivpStructFileSyncResponseExtensionBody response_;
    std::unique_ptr<KivpStructErrorExtensionBody> error_;
};

}  // namespace _kiv::proto::msg::_struct::body
