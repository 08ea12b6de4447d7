#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_body_run.h"
#include "protocol/messages/struct/body/kivp_struct_change_attributes_extra_options.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_transfer_extra_options.h"

namespace _kiv::proto::msg::_struct::body {

// One entry of an operation's own parameters: id 23, holding exactly one option set named
// by its operation extra options type.
class KivpStructOperationExtraOptionsExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructOperationExtraOptionsExtensionBody";
    static constexpr uint8_t ID_ = 23;

    static constexpr uint8_t TYPE_TRANSFER_ = 1;
    static constexpr uint8_t TYPE_CHANGE_ATTRIBUTES_ = 10;
    static constexpr uint8_t TYPE_REMOTE_OPERATION_ = 79;

    KivpStructOperationExtraOptionsExtensionBody() = default;
    ~KivpStructOperationExtraOptionsExtensionBody() override;

    void setOperationType(uint8_t type);
    uint8_t getOperationType() const noexcept { return type_; }

    bool hasTransferExtraOptions() const noexcept { return transfer_ != nullptr; }
    bool hasChangeAttributesExtraOptions() const noexcept { return changeAttributes_ != nullptr; }
    bool hasRemoteOperationExtraOptions() const noexcept { return remoteOperation_ != nullptr; }
    KivpStructTransferExtraOptions* getTransferExtraOptions() const;
    KivpStructChangeAttributesExtraOptions* getChangeAttributesExtraOptions() const;
    KivpStructRemoteOperationExtraOptions* getRemoteOperationExtraOptions() const;

    uint16_t _length() override;
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    void _new_obj(uint8_t type);
    size_t _set_length() const;
    void _checkTransferExtraOptions() const;
    void _checkChangeAttributesExtraOptions() const;
    void _checkRemoteOperationExtraOptions() const;

    uint8_t type_ = 0;
    std::unique_ptr<KivpStructChangeAttributesExtraOptions> changeAttributes_;
    std::unique_ptr<KivpStructRemoteOperationExtraOptions> remoteOperation_;
    std::unique_ptr<KivpStructTransferExtraOptions> transfer_;
};

// The run of id-23 bodies through which the request and the response reach their
// operation options.
class KivpStructOperationExtraOptionsExtensionBundle
    : public KivpStructBodyRunBundle<KivpStructOperationExtraOptionsExtensionBody,
                                     KivpStructOperationExtraOptionsExtensionBody::ID_> {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructOperationExtraOptionsExtensionBundle";

    KivpStructOperationExtraOptionsExtensionBundle() : KivpStructBodyRunBundle(CLAZZ) {}
    ~KivpStructOperationExtraOptionsExtensionBundle() override;

    void setOperationType(uint8_t type) { run_.current()->setOperationType(type); }
    uint8_t getOperationType() const noexcept { return run_.peek() != nullptr ? run_.peek()->getOperationType() : 0; }
    bool hasTransferExtraOptions() const noexcept {
        return run_.peek() != nullptr && run_.peek()->hasTransferExtraOptions();
    }
    bool hasChangeAttributesExtraOptions() const noexcept {
        return run_.peek() != nullptr && run_.peek()->hasChangeAttributesExtraOptions();
    }
    bool hasRemoteOperationExtraOptions() const noexcept {
        return run_.peek() != nullptr && run_.peek()->hasRemoteOperationExtraOptions();
    }
    KivpStructTransferExtraOptions* getTransferExtraOptions() const;
    KivpStructChangeAttributesExtraOptions* getChangeAttributesExtraOptions() const;
    KivpStructRemoteOperationExtraOptions* getRemoteOperationExtraOptions() const;

    void fixExtraOptions() { run_.fix(); }
    size_t size() const noexcept { return run_.size(); }
    void resetExtraOptionsIterator() noexcept { run_.resetIterator(); }
    bool hasNextExtraOptions() const noexcept { return run_.hasNext(); }
    void nextExtraOptions() { run_.next(); }
};

}  // namespace _kiv::proto::msg::_struct::body
