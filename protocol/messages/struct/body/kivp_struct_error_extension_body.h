#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_reason_extension_body.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

namespace _kiv::proto::msg::_struct::body {

// Body 127: the reason code of a refusal or failure.
class KivpStructErrorExtensionBody : public KivpStructReasonExtensionBody {
    using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;

public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructErrorExtensionBody";
    static constexpr uint8_t ID_ = 127;
    static constexpr uint16_t MEAN_LEN_ = LENGTH_;
    static constexpr uint16_t BODY_LEN_ = LENGTH_;

    static constexpr uint16_t REASON_ALREADY_DONE = Reasons::REASON_ALREADY_DONE;
    static constexpr uint16_t REASON_AUTH_REQUIRED = Reasons::REASON_AUTH_REQUIRED;
    static constexpr uint16_t REASON_BUSY = Reasons::REASON_BUSY;
    static constexpr uint16_t REASON_CONFIRM_DIFFERENCE = Reasons::REASON_CONFIRM_DIFFERENCE;
    static constexpr uint16_t REASON_CONFIRM_OVERWRITE = Reasons::REASON_CONFIRM_OVERWRITE;
    static constexpr uint16_t REASON_CONFIRM_RESUME = Reasons::REASON_CONFIRM_RESUME;
    static constexpr uint16_t REASON_CREATE_DIR_ERROR = Reasons::REASON_CREATE_DIR_ERROR;
    static constexpr uint16_t REASON_CREATE_LINK_ERROR = Reasons::REASON_CREATE_LINK_ERROR;
    static constexpr uint16_t REASON_DIGEST_ERROR = Reasons::REASON_DIGEST_ERROR;
    static constexpr uint16_t REASON_DISK_FULL = Reasons::REASON_DISK_FULL;
    static constexpr uint16_t REASON_FILE_ACCESS_DENIED = Reasons::REASON_FILE_ACCESS_DENIED;
    static constexpr uint16_t REASON_FILE_ALREADY_EXISTS = Reasons::REASON_FILE_ALREADY_EXISTS;
    static constexpr uint16_t REASON_FILE_ENTRY_ERROR = Reasons::REASON_FILE_ENTRY_ERROR;
    static constexpr uint16_t REASON_FILE_ENTRY_NOT_FOUND = Reasons::REASON_FILE_ENTRY_NOT_FOUND;
    static constexpr uint16_t REASON_FILE_NOT_FOUND = Reasons::REASON_FILE_NOT_FOUND;
    static constexpr uint16_t REASON_FILE_OUT_OF_DOC_ROOT = Reasons::REASON_FILE_OUT_OF_DOC_ROOT;
    static constexpr uint16_t REASON_FILE_REQQ_FULL = Reasons::REASON_FILE_REQQ_FULL;
    static constexpr uint16_t REASON_FILE_SIZE_OVER_LIMIT = Reasons::REASON_FILE_SIZE_OVER_LIMIT;
    static constexpr uint16_t REASON_FIND_FILE_ERROR = Reasons::REASON_FIND_FILE_ERROR;
    static constexpr uint16_t REASON_GENERAL_ERROR = Reasons::REASON_GENERAL_ERROR;
    static constexpr uint16_t REASON_INTERNAL_ERROR = Reasons::REASON_INTERNAL_ERROR;
    static constexpr uint16_t REASON_IS_DIR = Reasons::REASON_IS_DIR;
    static constexpr uint16_t REASON_KEY_EXHG_REQUIRED = Reasons::REASON_KEY_EXHG_REQUIRED;
    static constexpr uint16_t REASON_MISS_LAST_MODIFIED = Reasons::REASON_MISS_LAST_MODIFIED;
    static constexpr uint16_t REASON_NET_UNAVAIL = Reasons::REASON_NET_UNAVAIL;
    static constexpr uint16_t REASON_NOT_CONFIRMED_OVERWRITE = Reasons::REASON_NOT_CONFIRMED_OVERWRITE;
    static constexpr uint16_t REASON_NOT_DIFFERENT = Reasons::REASON_NOT_DIFFERENT;
    static constexpr uint16_t REASON_NOT_MODIFIED = Reasons::REASON_NOT_MODIFIED;
    static constexpr uint16_t REASON_NOT_PERMITTED = Reasons::REASON_NOT_PERMITTED;
    static constexpr uint16_t REASON_NO_ERROR = Reasons::REASON_NO_ERROR;
    static constexpr uint16_t REASON_PROTO_ERROR = Reasons::REASON_PROTO_ERROR;
    static constexpr uint16_t REASON_READ_ERROR = Reasons::REASON_READ_ERROR;
    static constexpr uint16_t REASON_RESUME = Reasons::REASON_RESUME;
    static constexpr uint16_t REASON_SESS_NOT_FOUND = Reasons::REASON_SESS_NOT_FOUND;
    static constexpr uint16_t REASON_SETUP_FAILURE = Reasons::REASON_SETUP_FAILURE;
    static constexpr uint16_t REASON_UNKNOWN_BCIPH = Reasons::REASON_UNKNOWN_BCIPH;
    static constexpr uint16_t REASON_UNKNOWN_COMPR = Reasons::REASON_UNKNOWN_COMPR;
    static constexpr uint16_t REASON_UNKNOWN_ENCODING = Reasons::REASON_UNKNOWN_ENCODING;
    static constexpr uint16_t REASON_WRITE_ERROR = Reasons::REASON_WRITE_ERROR;

    KivpStructErrorExtensionBody();
    ~KivpStructErrorExtensionBody() override;
};

}  // namespace _kiv::proto::msg::_struct::body
