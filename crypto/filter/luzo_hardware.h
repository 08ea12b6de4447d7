/*
 * Holds a snapshot of processor features as eight flags, together with the static probes that
 * supply them. The base class stores and reports the flags, the derived class adds the factory
 * that fills them, and the utility class asks the questions without keeping anything. A record
 * does not change by itself after it is made; only assignment or update replaces its values.
 */
#pragma once

namespace luzo::crypto {

// Processor features that the system-information output reports; no cipher picks its
// code path by them.
class LuzoCipherHardwareAvailability {
public:
    // Leaves all flags false, which reads as no feature present until update brings in real
    // values.
    LuzoCipherHardwareAvailability() = default;
    // The parameters follow the order of the fields below; a new flag has to be added in both
    // places and in createInstance.
    LuzoCipherHardwareAvailability(bool onIntel, bool onARM, bool intelAESNI, bool armAES, bool armSHA1,
                                   bool armSHA2, bool armSHA3, bool armSHA512)
        : onIntel_(onIntel),
          onARM_(onARM),
          intelAESNI_(intelAESNI),
          armAES_(armAES),
          armSHA1_(armSHA1),
          armSHA2_(armSHA2),
          armSHA3_(armSHA3),
          armSHA512_(armSHA512) {}
    LuzoCipherHardwareAvailability(const LuzoCipherHardwareAvailability&) = default;
    LuzoCipherHardwareAvailability& operator=(const LuzoCipherHardwareAvailability&) = default;
    // Virtual, so that a record from createInstance can be deleted through a pointer to this base.
    virtual ~LuzoCipherHardwareAvailability() = default;

    // Overwrites all flags in place, so code that holds a reference to this record sees the new
    // values. A derived record can be passed as well, and its base part is copied.
    void update(const LuzoCipherHardwareAvailability& other) { *this = other; }

    bool isOnIntel() const { return onIntel_; }
    bool isOnARM() const { return onARM_; }
    bool hasIntel_AES_NI() const { return intelAESNI_; }
    bool hasARM_AES() const { return armAES_; }
    bool hasARM_SHA1() const { return armSHA1_; }
    bool hasARM_SHA2() const { return armSHA2_; }
    bool hasARM_SHA3() const { return armSHA3_; }
    bool hasARM_SHA512() const { return armSHA512_; }

private:
    bool onIntel_ = false;
    bool onARM_ = false;
    bool intelAESNI_ = false;
    bool armAES_ = false;
    bool armSHA1_ = false;
    bool armSHA2_ = false;
    bool armSHA3_ = false;
    bool armSHA512_ = false;
};

namespace _filter {

// Adds no fields of its own, so copying one into the base loses nothing.
class LuzoStreamTransformationHardwareAvailability : public LuzoCipherHardwareAvailability {
public:
    using LuzoCipherHardwareAvailability::LuzoCipherHardwareAvailability;
    LuzoStreamTransformationHardwareAvailability(const LuzoStreamTransformationHardwareAvailability&) = default;
    LuzoStreamTransformationHardwareAvailability& operator=(const LuzoStreamTransformationHardwareAvailability&) =
        default;
    ~LuzoStreamTransformationHardwareAvailability() override = default;

    // A new record filled from the probes; the caller deletes it.
    static LuzoStreamTransformationHardwareAvailability* createInstance();
};

// Each call asks again and stores nothing; the record above is what keeps the answers.
class LuzoStreamTransformationHardwareUtility {
public:
    static bool isOnIntel();
    static bool isOnARM();
    static bool hasIntel_AES_NI();
    static bool hasARM_AES();
    static bool hasARM_SHA1();
    static bool hasARM_SHA2();
    static bool hasARM_SHA3();
    static bool hasARM_SHA512();
};

}  // namespace _filter

}  // namespace luzo::crypto
