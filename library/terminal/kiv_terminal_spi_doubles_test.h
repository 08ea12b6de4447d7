#pragma once

// Recording doubles of the provider interfaces the terminal and its operations call. Each call
// is written to a shared log as the provider's operation name with its arguments; the answers are
// fixed values no default would give.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "library/spi/kiv_operation_spi.h"

namespace kiv_terminal_testing {

using CallLog = std::vector<std::string>;

inline std::string describe(const void* p) {
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    return text;
}

inline std::string describeReason(uint16_t reason) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", reason);
    return text;
}

// Answers of every recording provider.
constexpr uint16_t SEQUENCE = 0x1234;
constexpr uint8_t EXIT_CODE = 71;
constexpr uint16_t REASON = 0xB001;

// The operations every operation provider has; `deleted` is set when the double is destroyed.
template <class Base>
class RecordingOperationSpi : public Base {
public:
    RecordingOperationSpi(CallLog* log, bool* deleted) : log_(log), deleted_(deleted) {}
    ~RecordingOperationSpi() override { *deleted_ = true; }

    uint16_t getSequence() const override {
        note("getSequence");
        return SEQUENCE;
    }
    void execute() override { note("execute"); }
    void start() override { note("start"); }
    void shutdown() override { note("shutdown"); }
    bool isWorking() override {
        note("isWorking");
        return true;
    }
    bool isFinished() override {
        note("isFinished");
        return true;
    }
    uint8_t getExitCode() override {
        note("getExitCode");
        return EXIT_CODE;
    }
    uint16_t getReason() override {
        note("getReason");
        return REASON;
    }
    void onAbort(uint16_t reason, const ::kiv::_spi::KivAbortOptionsSpi& options) override {
        note("onAbort " + describeReason(reason) + (options.isImmediately() ? " immediately" : " later"));
    }
    void abort(uint16_t reason, const ::kiv::_spi::KivAbortOptionsSpi& options) override {
        note("abort " + describeReason(reason) + (options.isImmediately() ? " immediately" : " later"));
    }
    void setSecurityInteractionHandler(::kiv::interaction::KivSecurityInteractionHandler* h) override {
        note("setSecurityInteractionHandler", h);
    }
    void setAuthenticationEventListener(::kiv::evt::session::KivAuthenticationEventListener* l) override {
        note("setAuthenticationEventListener", l);
    }
    void setConnectionEventListener(::kiv::evt::session::KivConnectionEventListener* l) override {
        note("setConnectionEventListener", l);
    }
    void setSessionEventListener(::kiv::evt::session::KivSessionEventListener* l) override {
        note("setSessionEventListener", l);
    }
    void setOperationEventListener(::kiv::evt::session::KivOperationEventListener* l) override {
        note("setOperationEventListener", l);
    }
    void setTcpStatisticsListener(::kiv::stat::KivTcpStatisticsListener* l) override {
        note("setTcpStatisticsListener", l);
    }
    void setQwtpStatisticsListener(::kiv::stat::KivQwtpStatisticsListener* l) override {
        note("setQwtpStatisticsListener", l);
    }
    void setWsStatisticsListener(::kiv::stat::KivWsStatisticsListener* l) override {
        note("setWsStatisticsListener", l);
    }
    void setApplicationStatisticsListener(::kiv::stat::KivApplicationStatisticsListener* l) override {
        note("setApplicationStatisticsListener", l);
    }

protected:
    void note(const std::string& call) const { log_->push_back(call); }
    void note(const std::string& call, const void* argument) const { log_->push_back(call + " " + describe(argument)); }

private:
    CallLog* log_;
    bool* deleted_;
};

class RecordingTransferSpi : public RecordingOperationSpi<::kiv::_spi::KivTransferSpi> {
public:
    using RecordingOperationSpi::RecordingOperationSpi;
    void addSource(const std::string& path) override { note("addSource " + path); }
    void finishAddingSources() override { note("finishAddingSources"); }
    void setInitiatorEventListener(::kiv::evt::transfer::KivTransferInitiatorEventListener* l) override {
        note("setInitiatorEventListener", l);
    }
    void setResponderEventListener(::kiv::evt::transfer::KivTransferResponderEventListener* l) override {
        note("setResponderEventListener", l);
    }
    void setInitiatorOutputListener(::kiv::output::KivTransferInitiatorOutputListener* l) override {
        note("setInitiatorOutputListener", l);
    }
    void setResponderOutputListener(::kiv::output::KivTransferResponderOutputListener* l) override {
        note("setResponderOutputListener", l);
    }
    void setInitiatorInteractionHandler(::kiv::interaction::KivTransferInitiatorInteractionHandler* h) override {
        note("setInitiatorInteractionHandler", h);
    }
    void setResponderInteractionHandler(::kiv::interaction::KivTransferResponderInteractionHandler* h) override {
        note("setResponderInteractionHandler", h);
    }
};

#define KIV_RECORDING_SPI(Clazz, Spi, EventListener, OutputListener)                                 \
    class Clazz : public RecordingOperationSpi<Spi> {                                                 \
    public:                                                                                           \
        using RecordingOperationSpi::RecordingOperationSpi;                                           \
        void setEventListener(EventListener* l) override { note("setEventListener", l); }             \
        void setOutputListener(OutputListener* l) override { note("setOutputListener", l); }          \
    };
#define KIV_RECORDING_HANDLED_SPI(Clazz, Spi, EventListener, OutputListener, Handler)                \
    class Clazz : public RecordingOperationSpi<Spi> {                                                 \
    public:                                                                                           \
        using RecordingOperationSpi::RecordingOperationSpi;                                           \
        void setEventListener(EventListener* l) override { note("setEventListener", l); }             \
        void setOutputListener(OutputListener* l) override { note("setOutputListener", l); }          \
        void setInteractionHandler(Handler* h) override { note("setInteractionHandler", h); }         \
    };

KIV_RECORDING_HANDLED_SPI(RecordingLinkSpi, ::kiv::_spi::KivLinkSpi, ::kiv::evt::link::KivLinkEventListener,
                          ::kiv::output::KivLinkOutputListener, ::kiv::interaction::KivLinkInteractionHandler)
KIV_RECORDING_HANDLED_SPI(RecordingRenameSpi, ::kiv::_spi::KivRenameSpi, ::kiv::evt::rename::KivRenameEventListener,
                          ::kiv::output::KivRenameOutputListener, ::kiv::interaction::KivRenameInteractionHandler)
KIV_RECORDING_HANDLED_SPI(RecordingRemoveSpi, ::kiv::_spi::KivRemoveSpi, ::kiv::evt::remove::KivRemoveEventListener,
                          ::kiv::output::KivRemoveOutputListener, ::kiv::interaction::KivRemoveInteractionHandler)
KIV_RECORDING_SPI(RecordingMakeDirectorySpi, ::kiv::_spi::KivMakeDirectorySpi,
                  ::kiv::evt::mkd::KivMakeDirectoryEventListener, ::kiv::output::KivMakeDirectoryOutputListener)
KIV_RECORDING_SPI(RecordingListRawSpi, ::kiv::_spi::KivListRawSpi, ::kiv::evt::listraw::KivListRawEventListener,
                  ::kiv::output::KivListRawOutputListener)
KIV_RECORDING_SPI(RecordingFindRawSpi, ::kiv::_spi::KivFindRawSpi, ::kiv::evt::findraw::KivFindRawEventListener,
                  ::kiv::output::KivFindRawOutputListener)
KIV_RECORDING_SPI(RecordingChangeWorkingDirectorySpi, ::kiv::_spi::KivChangeWorkingDirectorySpi,
                  ::kiv::evt::cwd::KivChangeWorkingDirectoryEventListener,
                  ::kiv::output::KivChangeWorkingDirectoryOutputListener)
KIV_RECORDING_SPI(RecordingPrintWorkingDirectorySpi, ::kiv::_spi::KivPrintWorkingDirectorySpi,
                  ::kiv::evt::pwd::KivPrintWorkingDirectoryEventListener,
                  ::kiv::output::KivPrintWorkingDirectoryOutputListener)
KIV_RECORDING_SPI(RecordingChangeAttributeSpi, ::kiv::_spi::KivChangeAttributeSpi,
                  ::kiv::evt::chattr::KivChangeAttributeEventListener,
                  ::kiv::output::KivChangeAttributeOutputListener)
KIV_RECORDING_SPI(RecordingRemoteOperationSpi, ::kiv::_spi::KivRemoteOperationSpi,
                  ::kiv::evt::rop::KivRemoteOperationEventListener, ::kiv::output::KivRemoteOperationOutputListener)

#undef KIV_RECORDING_SPI
#undef KIV_RECORDING_HANDLED_SPI

// The terminal's provider; createOperation hands back what the test put in `operation`.
class RecordingTerminalSpi : public ::kiv::_spi::KivTerminalSpi {
public:
    explicit RecordingTerminalSpi(CallLog* log) : log_(log) {}

    ::kiv::terminal::KivTerminalOperation* operation = nullptr;

    void open() override { log_->push_back("open"); }
    void close() override { log_->push_back("close"); }
    bool isWorking() override {
        log_->push_back("isWorking");
        return true;
    }
    bool isFinished() override {
        log_->push_back("isFinished");
        return true;
    }
    uint8_t getExitCode() override {
        log_->push_back("getExitCode");
        return EXIT_CODE;
    }
    uint16_t getReason() override {
        log_->push_back("getReason");
        return REASON;
    }
    void onAbort(uint16_t reason) override { log_->push_back("onAbort " + describeReason(reason)); }
    void abort(uint16_t reason) override { log_->push_back("abort " + describeReason(reason)); }
    void updateBandwidthManagement(long long send, long long recv, long long sendConnection,
                                   long long recvConnection) override {
        log_->push_back("updateBandwidthManagement " + std::to_string(send) + " " + std::to_string(recv) + " " +
                        std::to_string(sendConnection) + " " + std::to_string(recvConnection));
    }
    void _reserved10() override { log_->push_back("_reserved10"); }
    void _reserved11() override { log_->push_back("_reserved11"); }
    void _reserved12() override { log_->push_back("_reserved12"); }
    void _reserved13() override { log_->push_back("_reserved13"); }
    void _reserved14() override { log_->push_back("_reserved14"); }
    void _reserved15() override { log_->push_back("_reserved15"); }
    void _reserved16() override { log_->push_back("_reserved16"); }
    void _reserved17() override { log_->push_back("_reserved17"); }
    void _reserved18() override { log_->push_back("_reserved18"); }
    ::kiv::terminal::KivTerminalOperation* createOperation(
        const ::kiv::terminal::KivTerminalOperationProperties& properties) override {
        log_->push_back("createOperation " + describe(&properties));
        return operation;
    }

private:
    CallLog* log_;
};

}  // namespace kiv_terminal_testing
