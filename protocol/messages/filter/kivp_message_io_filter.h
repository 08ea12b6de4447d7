#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "protocol/messages/filter/kivp_message_io_stage.h"
#include "protocol/messages/filter/kivp_message_reader.h"
#include "runtime/kiv_exception.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::transport {
class KivtTxCtrlEndPointUtil;
class KivtSocketUtil;
class KivtQwtpUtil;
class KivtWebSocketUtil;
}  // namespace _kiv::transport

namespace _kiv::proto::msg::filter {

class KivpMessageEncryptionFilter;
class KivpMessageDecryptionFilter;
class KivpMessageCompressionFilter;
class KivpMessageDecompressionFilter;

class KivpMessageIOFilterCallback {
public:
    virtual ~KivpMessageIOFilterCallback();
    virtual bool isApplicationFinished() = 0;
};

// The one object every header, body and message writes itself to and reads itself from.
// A filter holds exactly one stage for its whole life.
class KivpMessageIOFilter : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::filter::KivpMessageIOFilter";

    // The largest total length a message can declare.
    static constexpr uint32_t MAX_MESSAGE_LENGTH_ = 0xFFFFFFFEU;

    // A new filter owning the given stage (taken over even when this fails).
    static KivpMessageIOFilter* createStageIOFilter(KivpMessageIOStage* stage);

    // A transport filter around a connection's holder, or around a new holder of the given util;
    // each takes what it is given over. These live with the transport library, which holds the
    // holder's code.
    static KivpMessageIOFilter* createTxCtrlEndPointUtil(::_kiv::transport::KivtTxCtrlEndPointUtil* util);
    static KivpMessageIOFilter* createSocketIOFilter(::_kiv::transport::KivtSocketUtil* util);
    static KivpMessageIOFilter* createQwtpIOFilter(::_kiv::transport::KivtQwtpUtil* util);
    static KivpMessageIOFilter* createWebSocketIOFilter(::_kiv::transport::KivtWebSocketUtil* util);

    // The message stages, each built from the session's negotiated settings. A setting the
    // stage refuses raises what the stage raises.
    static KivpMessageIOFilter* createEncryptionIOFilter(uint8_t cipherId, const uint8_t* key, size_t keyLength,
                                                         uint8_t digestId, bool noDataIntegrityChecking,
                                                         const uint8_t* aaData, size_t aaDataLength);
    static KivpMessageIOFilter* createDecryptionIOFilter(uint8_t cipherId, const uint8_t* key, size_t keyLength,
                                                         uint8_t digestId, bool noDataIntegrityChecking,
                                                         const uint8_t* aaData, size_t aaDataLength);
    static KivpMessageIOFilter* createCompressionIOFilter(uint16_t levelFlag);
    static KivpMessageIOFilter* createDecompressionIOFilter();

    ~KivpMessageIOFilter() override;
    KivpMessageIOFilter(const KivpMessageIOFilter&) = delete;
    KivpMessageIOFilter& operator=(const KivpMessageIOFilter&) = delete;

    KivpMessageIOStage* getStage() const noexcept { return stage_.get(); }
    KivpMessageIOStage::Kind getStageKind() const noexcept { return kind_; }
    bool isTransport() const noexcept { return kind_ == KivpMessageIOStage::Kind::TRANSPORT; }

    // The stage, when it is of that kind; null otherwise. The filter keeps owning it.
    ::_kiv::transport::KivtTxCtrlEndPointUtil* getTxCtrlEndPointUtil() const noexcept;
    KivpMessageEncryptionFilter* getEncryptionFilter() const noexcept;
    KivpMessageDecryptionFilter* getDecryptionFilter() const noexcept;
    KivpMessageCompressionFilter* getCompressionFilter() const noexcept;
    KivpMessageDecompressionFilter* getDecompressionFilter() const noexcept;

    void s_send(const void* data, size_t length, int flags);
    size_t s_recv(void* buffer, size_t length, int flags, bool messageStart);
    // The next length bytes as a pool block the reading stage hands over instead of copying
    // them (see KivpMessageIOStage::_take_block); null when it cannot. Held to the message's
    // bound as a read of that length is.
    void* _take_block(size_t length, size_t* capacity, size_t* offset);

    // Big-endian fields, one write each.
    void s_send8(uint8_t value);
    void s_send16(uint16_t value);
    void s_send32(uint32_t value);
    void s_send64(uint64_t value);

    void msg_header_start(KivpMessageHeader* header);
    void msg_header_end(bool endOfStream);
    void msg_header_end(const ::_kiv::_rt::KivException& e);
    void msg_payload_start(KivpMessage* message);
    void msg_payload_end();
    void msg_payload_end(const ::_kiv::_rt::KivException& e);

    bool hasCipher() const noexcept;
    std::string getCipherAlgorithm() const;
    bool hasMac() const;
    std::string getMacAlgorithm() const;

    void setCallback(KivpMessageIOFilterCallback* callback);
    bool isApplicationFinished();

    void setupFileIOExtension();
    bool canPerformAlignmentFileIO() const noexcept { return alignUnit_ > 0; }
    int64_t getFileIOAlignmentSize() const noexcept { return alignUnit_; }
    size_t calculateAlignedSize(size_t size, uint32_t alignment);

    // Total length above which a received message is refused before anything is made for it;
    // a decompression stage also stops inflating once its output passes it.
    void setReceiveLimit(uint32_t limit) noexcept;
    uint32_t getReceiveLimit() const noexcept { return receiveLimit_; }

    // The bound of the message being received.
    const KivpMessageReader& getMessageReader() const noexcept { return reader_; }
    // Called once a message's headers are read: its payload may hold the rest of the
    // declared total (nothing when the total does not even cover the headers).
    void _open_message_payload(uint32_t total, uint32_t headerBytes) noexcept;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

private:
    explicit KivpMessageIOFilter(std::unique_ptr<KivpMessageIOStage> stage);
    [[noreturn]] void _refuse(int32_t line) const;
    bool _forwards_notifications() const;

    std::unique_ptr<KivpMessageIOStage> stage_;
    KivpMessageIOStage::Kind kind_;
    KivpMessageIOFilterCallback* callback_ = nullptr;
    int64_t alignUnit_ = 0;
    size_t lastAlignedSize_ = 0;
    uint32_t receiveLimit_ = MAX_MESSAGE_LENGTH_;
    // Touched by the receiving thread only.
    KivpMessageReader reader_;
};

}  // namespace _kiv::proto::msg::filter
