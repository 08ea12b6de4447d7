#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_transfer_file_request_extra_options.h"

namespace _kiv::proto::msg::_struct::body {

// Body 88: the options of one operation type for a file entry; only the synchronisation
// transfer (type 1) has an option set.
class KivpStructFileRequestExtraOptionsExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructFileRequestExtraOptionsExtensionBody";
    static constexpr uint8_t ID_ = 88;
    static constexpr uint16_t FIXED_LEN_ = 4;
    static constexpr uint8_t OPERATION_TYPE_TRANSFER_ = 1;

    KivpStructFileRequestExtraOptionsExtensionBody() noexcept = default;
    ~KivpStructFileRequestExtraOptionsExtensionBody() override;
    KivpStructFileRequestExtraOptionsExtensionBody(const KivpStructFileRequestExtraOptionsExtensionBody&) = delete;
    KivpStructFileRequestExtraOptionsExtensionBody& operator=(const KivpStructFileRequestExtraOptionsExtensionBody&) =
        delete;

    // Creates the option set of the type; a body holds one option set at most.
    void setOperationType(uint8_t type);
    uint8_t getOperationType() const noexcept { return operationType_; }
    void _set_optype(uint8_t type) noexcept { operationType_ = type; }

    bool hasTransferFileRequestExtraOptions() const noexcept { return options_ != nullptr; }
    KivpStructTransferFileRequestExtraOptions* getTransferFileRequestExtraOptions() const;
    void _destruct() noexcept;

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    void _new_obj(uint8_t type);
    void _checkTransferFileRequestExtraOptions() const;

    uint8_t operationType_ = 0;
    std::unique_ptr<KivpStructTransferFileRequestExtraOptions> options_;
};

}  // namespace _kiv::proto::msg::_struct::body
