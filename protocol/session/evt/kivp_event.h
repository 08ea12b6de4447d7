#pragma once

#include <cstdint>

namespace _kiv::proto::evt {

// A small value that an operation's driver side and the session's event thread hand each
// other; the id names the kind, the direction says who raised it.
class KivpEvent {
public:
    static constexpr uint8_t TO_SESS_ = 1;    // from the driver side to the session
    static constexpr uint8_t FROM_SESS_ = 2;  // from the session to the driver side

    KivpEvent() noexcept = default;
    // Operation sequence 0: the operation negotiated with the session.
    KivpEvent(uint16_t id, uint8_t direction) noexcept : direction_(direction), id_(id) {}
    KivpEvent(const KivpEvent& other) noexcept = default;
    KivpEvent& operator=(const KivpEvent& other) noexcept = default;
    virtual ~KivpEvent();

    uint16_t getOperationSequence() const noexcept { return operationSequence_; }
    uint16_t getId() const noexcept { return id_; }
    uint8_t getDirection() const noexcept { return direction_; }

private:
    uint16_t operationSequence_ = 0;
    uint8_t direction_ = 0;
    uint16_t id_ = 0;
};

// The transmit unit size of header or content messages: in use (toward the session) or to use
// (from the session).
class KivpTxUnitSizeEvent : public KivpEvent {
public:
    static constexpr uint16_t ID_ = 1;
    static constexpr uint8_t TYPE_HEADER_ = 1;
    static constexpr uint8_t TYPE_CONTENT_ = 2;

    KivpTxUnitSizeEvent() noexcept : KivpEvent(ID_, 0) {}
    KivpTxUnitSizeEvent(uint8_t direction, uint32_t size, uint8_t type) noexcept
        : KivpEvent(ID_, direction), type_(type), size_(size) {}
    KivpTxUnitSizeEvent(const KivpTxUnitSizeEvent& other) noexcept = default;
    KivpTxUnitSizeEvent& operator=(const KivpTxUnitSizeEvent& other) noexcept = default;
    ~KivpTxUnitSizeEvent() override;

    void setValues(uint32_t size, uint8_t type) noexcept {
        size_ = size;
        type_ = type;
    }
    // Empties the own fields; the base part stays.
    void reset() noexcept { setValues(0, 0); }
    uint8_t getType() const noexcept { return type_; }
    uint32_t getSize() const noexcept { return size_; }

private:
    uint8_t type_ = 0;
    uint32_t size_ = 0;
};

// The bounds of a transmit unit size; always raised toward the session.
class KivpTxUnitSizeSetupEvent : public KivpEvent {
public:
    static constexpr uint16_t ID_ = 2;
    static constexpr uint8_t TYPE_HEADER_ = 1;
    static constexpr uint8_t TYPE_CONTENT_ = 2;

    KivpTxUnitSizeSetupEvent() noexcept : KivpEvent(ID_, TO_SESS_) {}
    KivpTxUnitSizeSetupEvent(uint32_t minimum, uint32_t maximum, uint8_t type) noexcept
        : KivpEvent(ID_, TO_SESS_), type_(type), minimum_(minimum), maximum_(maximum) {}
    KivpTxUnitSizeSetupEvent(const KivpTxUnitSizeSetupEvent& other) noexcept = default;
    KivpTxUnitSizeSetupEvent& operator=(const KivpTxUnitSizeSetupEvent& other) noexcept = default;
    ~KivpTxUnitSizeSetupEvent() override;

    void setValues(uint32_t minimum, uint32_t maximum, uint8_t type) noexcept {
        minimum_ = minimum;
        maximum_ = maximum;
        type_ = type;
    }
    void reset() noexcept { setValues(0, 0, 0); }
    uint8_t getType() const noexcept { return type_; }
    uint32_t getMinimum() const noexcept { return minimum_; }
    uint32_t getMaximum() const noexcept { return maximum_; }

private:
    uint8_t type_ = 0;
    uint32_t minimum_ = 0;
    uint32_t maximum_ = 0;
};

// Asks the session to pause (true) or resume (false) sending. Its id is 4; receivers compare
// with that value, so the class carries no id constant.
class KivpPauseEvent : public KivpEvent {
public:
    KivpPauseEvent() noexcept : KivpEvent(4, 0) {}
    KivpPauseEvent(uint8_t direction, bool pause) noexcept : KivpEvent(4, direction), pause_(pause) {}
    KivpPauseEvent(const KivpPauseEvent& other) noexcept = default;
    KivpPauseEvent& operator=(const KivpPauseEvent& other) noexcept = default;
    ~KivpPauseEvent() override;

    void setValues(bool pause) noexcept { pause_ = pause; }
    void reset() noexcept { pause_ = false; }
    bool isPause() const noexcept { return pause_; }

private:
    bool pause_ = false;
};

}  // namespace _kiv::proto::evt
