#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_property.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace _kiv::_cli::_common::prop {

// QwTP transport settings. The text form ("--udp") reads
// PORT:CONGESTION:SNDBUF:RCVBUF:MSS and has a port; the part form ("--qwtp") starts from
// the defaults and takes each setting from its own option.
class KivCLIQwtpProperty : public KivCLICompositeProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIQwtpProperty";

    static constexpr const char* CONG_CONTROL_ = "congControl";
    static constexpr const char* PORT_ = "port";
    static constexpr const char* SENDING_BUFFER_SIZE_ = "sendingBufferSize";
    static constexpr const char* RECEIVING_BUFFER_SIZE_ = "receivingBufferSize";
    static constexpr const char* MSS_ = "mss";

    static constexpr const char* DEFAULT_CONG_CTRL_ = "";
    static constexpr uint16_t DEFAULT_PORT_ = 65520;
    static constexpr int64_t DEFAULT_SENDING_BUFFER_SIZE_ = 104857600;
    static constexpr int64_t DEFAULT_RECEIVING_BUFFER_SIZE_ = 209715200;
    static constexpr int32_t DEFAULT_MSS_ = -1;

    KivCLIQwtpProperty() = default;
    KivCLIQwtpProperty(const std::string& name, const std::string& id, bool given)
        : KivCLICompositeProperty(name, id, given) {}
    ~KivCLIQwtpProperty() override;

    // Text form.
    static KivCLIQwtpProperty* createInstance(const std::string& name, const std::string& text, bool hasDefault);
    // Part form: the defaults, no port.
    static KivCLIQwtpProperty* createInstance(const std::string& name, bool hasDefault);

    KivCLIQwtpProperty* createClone() const override;
    void update(const std::string& text) override;
    virtual void updateCongControl(const std::string& text);
    virtual void updateSendingBufferSize(const std::string& text);
    virtual void updateReceivingBufferSize(const std::string& text);
    virtual void updateMss(const std::string& text);

    bool hasCongControl() const { return congControl_ != nullptr; }
    const std::string& getCongControl() const;
    bool isBiPort() const { return port_ != nullptr; }
    uint16_t getPort() const;
    int64_t getSendingBufferSize() const;
    int64_t getReceivingBufferSize() const;
    int32_t getMss() const;

    // One of "MODEST", "FAIR", "FAIR_FAST_START", "AGGRESSIVE" or their letters, any case.
    static bool _supportsCongControl(const std::string& text);

private:
    void _parse(const std::string& text);
    void _updatePort(const std::string& text);
    void _updateCongControl(const std::string& text);
    void _updateSendingBufferSize(const std::string& text);
    void _updateReceivingBufferSize(const std::string& text);
    void _updateMss(const std::string& text);

    std::unique_ptr<KivCLIStringProperty> congControl_;
    std::unique_ptr<KivCLIUShortProperty> port_;
    std::unique_ptr<KivCLILongProperty> sendingBufferSize_;
    std::unique_ptr<KivCLILongProperty> receivingBufferSize_;
    std::unique_ptr<KivCLIIntegerProperty> mss_;
};

}  // namespace _kiv::_cli::_common::prop
