#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_worker.h"
#include "transfer/kivdt_file_map.h"

namespace _kiv::driver::transfer::session {
class KivdtSessionDriver;
class KivpSessionResponder_;
}  // namespace _kiv::driver::transfer::session

namespace _kiv::driver::transfer::responder {

class KivdtrManager;

// Module 8 of the receiving side, present only while the client pulls and the sources named on
// its command line have not all gone to the sending peer yet: it sends the remaining names, one
// request entry per name in the session driver's order, then the end of the names. A name the
// adapter cannot take now is kept and sent again, before any further name, once the request
// waiting in the adapter has left.
class KivdtrSourceSupplier : public ::_kiv::driver::KivdWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrSourceSupplier";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::transfer::responder::KivdtrSourceSupplier_thread";
    static constexpr unsigned char MODULE_NUMBER_ = 8;

    KivdtrSourceSupplier() : KivdWorker(MODULE_NUMBER_, CLAZZ, THREAD_NAME_) {}
    ~KivdtrSourceSupplier() override;

    // Bindings, none owned; null raises LuzoNullPointerException, a second bind LuzoIllegalStateException.
    void setManager(KivdtrManager* manager);
    void setSessionResponder(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter);
    void setSessionDriver(::_kiv::driver::transfer::session::KivdtSessionDriver* sessionDriver);
    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }

    void setup() {}
    // LuzoIllegalStateException while manager, adapter or session driver is missing.
    uint8_t perform() override;

    bool hasPendingSource() const { return hasPending_; }

protected:
    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    KivdtrManager* manager_ = nullptr;
    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter_ = nullptr;
    ::_kiv::driver::transfer::session::KivdtSessionDriver* sessionDriver_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    std::string pending_;
    bool hasPending_ = false;
};

}  // namespace _kiv::driver::transfer::responder
