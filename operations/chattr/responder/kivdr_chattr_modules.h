#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "driver/kivd_operation_file.h"
#include "operations/chattr/kivd_chattr_common.h"

namespace _kiv::driver::chattr::session {
class KivdChangeAttributeResponderSessionAdapter;
class KivdChangeAttributeSessionManager;
}  // namespace _kiv::driver::chattr::session

namespace _kiv::driver::chattr::responder {

class KivdrChangeAttributeFile;
class KivdrChangeAttributeManager;

// Module 1: answers each per-file notification and reports its result.
class KivdrChangeAttributeResponder : public ::_kiv::driver::chattr::KivdChangeAttributeWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::responder::KivdrChangeAttributeResponder";
    static constexpr uint8_t MODULE_ = 1;
    static constexpr long long QUEUE_WAIT_MICROSECONDS = 16000;

    KivdrChangeAttributeResponder();
    ~KivdrChangeAttributeResponder() override;

    void setup();
    void setSessionResponder(session::KivdChangeAttributeResponderSessionAdapter* adapter);
    void setManager(KivdrChangeAttributeManager* manager);
    // The serving side sends no more notifications.
    void notifyFin() { fin_.store(true); }
    // On the receiver thread: accepted, then rejected at once with a reason, else queued.
    void notifyNotifying(KivdrChangeAttributeFile* file, uint16_t reason);

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;
    // Reasons that leave the answers going: none, 0xA002 and 0x2C05.
    bool _isAborting() const override;

private:
    session::KivdChangeAttributeResponderSessionAdapter* _adapter() const;
    KivdrChangeAttributeManager* _manager() const;
    void _answer(KivdrChangeAttributeFile* file);

    ::_kiv::driver::KivdOperationFileQueue queue_;
    std::atomic<bool> fin_ {false};
    session::KivdChangeAttributeResponderSessionAdapter* adapter_ = nullptr;
    KivdrChangeAttributeManager* manager_ = nullptr;
};

// Module 2: sends the target paths that the negotiation request could not carry.
class KivdrChangeAttributeTargetSupplier : public ::_kiv::driver::chattr::KivdChangeAttributeWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::responder::KivdrChangeAttributeTargetSupplier";
    static constexpr uint8_t MODULE_ = 2;

    KivdrChangeAttributeTargetSupplier();
    ~KivdrChangeAttributeTargetSupplier() override;

    static KivdrChangeAttributeTargetSupplier* createInstance();
    void setup() {}
    void setManager(KivdrChangeAttributeManager* manager);
    void setSessionResponder(session::KivdChangeAttributeResponderSessionAdapter* adapter);
    void setSessionManager(session::KivdChangeAttributeSessionManager* sessionManager);

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    std::string heldBack_;
    KivdrChangeAttributeManager* manager_ = nullptr;
    session::KivdChangeAttributeResponderSessionAdapter* adapter_ = nullptr;
    session::KivdChangeAttributeSessionManager* sessionManager_ = nullptr;
};

}  // namespace _kiv::driver::chattr::responder
