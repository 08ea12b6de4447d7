/*
 * Holds the fields of five small message bodies and tells their common base class how long they
 * are on the wire. A sender sets the fields, then _fix2send settles the lengths and s_send writes
 * the body; a receiver runs s_recv and then reads the getters. _mean_length gives the length
 * before padding and _length the padded one, which four of the classes derive from it through
 * _body_length. In the module control body the length hangs on a flag, so flags have to be final
 * before the lengths are fixed. The setters do no locking and no range checks.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 20: which operation of the session a request belongs to, its type, and whether the
// sender is the side that supplies the sources.
class KivpStructOperationIndicatorExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructOperationIndicatorExtensionBody";
    static constexpr uint8_t ID_ = 20;
    // Four head bytes plus four field bytes. As this is already a multiple of eight, the body
    // needs no padding.
    static constexpr uint16_t MEAN_LEN_ = 8;
    static constexpr uint8_t FLAGS_SOURCE_SIDE_ = 0x01;
    static constexpr uint8_t TYPE_SYNC_ = 1;
    static constexpr uint8_t TYPE_RAW_LIST_ = 3;
    static constexpr uint8_t TYPE_RENAME_ = 5;
    static constexpr uint8_t TYPE_PWD_ = 7;
    static constexpr uint8_t TYPE_CHANGE_ATTRIBUTE_ = 10;
    static constexpr uint8_t TYPE_LINK_ = 11;

    KivpStructOperationIndicatorExtensionBody() noexcept = default;
    ~KivpStructOperationIndicatorExtensionBody() override;

    // True when all the given bits are set, not just one of them: with 0x40 stored, asking for
    // 0xC0 gives false. Asking for 0 gives true.
    bool hasFlags(uint8_t bits) const noexcept { return (opFlags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { opFlags_ |= bits; }
    // The complement is computed as an int, so the cast cuts it back to the eight bits of the
    // field.
    void clearFlags(uint8_t bits) noexcept { opFlags_ &= static_cast<uint8_t>(~bits); }
    void setType(uint8_t type) noexcept { type_ = type; }
    uint8_t getType() const noexcept { return type_; }
    void setSequence(uint16_t sequence) noexcept { sequence_ = sequence; }
    uint16_t getSequence() const noexcept { return sequence_; }
    void _set_type(uint8_t type) noexcept { type_ = type; }
    void _set_seq(uint16_t sequence) noexcept { sequence_ = sequence; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    // Replaces the whole byte, whereas setFlags adds bits to those already there.
    void _set_flags(uint8_t flags) noexcept { opFlags_ = flags; }

    uint8_t opFlags_ = 0;
    uint8_t type_ = 0;
    // Travels high byte first: 0x1234 goes out as 0x12, 0x34.
    uint16_t sequence_ = 0;
};

// Body 21: the end of an operation, with its exit code when flag 0x80 is set.
class KivpStructFinExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFinExtensionBody";
    static constexpr uint8_t ID_ = 21;
    static constexpr uint16_t MEAN_LEN_ = 8;
    // Says whether the exit code counts, not whether it is present: the two bytes are on the wire
    // either way, so the length does not depend on this flag.
    static constexpr uint8_t FLAGS_EXIT_CODE_ = 0x80;

    KivpStructFinExtensionBody() noexcept = default;
    ~KivpStructFinExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return (finFlags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { finFlags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { finFlags_ &= static_cast<uint8_t>(~bits); }
    void setExitCode(uint16_t code) noexcept { exitCode_ = code; }
    uint16_t getExitCode() const noexcept { return exitCode_; }
    void _set_exit_code(uint16_t code) noexcept { exitCode_ = code; }
    // Puts the fields of this class back to their defaults. The lengths kept by the base class are
    // not touched.
    void _destruct() noexcept {
        finFlags_ = 0;
        exitCode_ = 0;
    }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    void _set_flags(uint8_t flags) noexcept { finFlags_ = flags; }

    uint8_t finFlags_ = 0;
    uint16_t exitCode_ = 0;
};

// Body 22: the option bits of an operation. The one field of the protocol that travels
// least significant byte first.
class KivpStructOperationOptionsExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructOperationOptionsExtensionBody";
    static constexpr uint8_t ID_ = 22;
    static constexpr uint16_t MEAN_LEN_ = 8;

    KivpStructOperationOptionsExtensionBody() noexcept = default;
    ~KivpStructOperationOptionsExtensionBody() override;

    // Replaces the whole word, unlike the setFlags methods of the neighbouring bodies, so a caller
    // who wants to add a bit must combine it with getFlagOptions first.
    void setFlagOptions(uint32_t options) noexcept { options_ = options; }
    uint32_t getFlagOptions() const noexcept { return options_; }
    void _set_flag_options(uint32_t options) noexcept { options_ = options; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    // Held as an ordinary number; the byte order matters at the wire alone, where 0x102 becomes 02
    // 01 00 00.
    uint32_t options_ = 0;
};

// Body 27: an event of one driver module (0x40: the module has finished); with flag 0x80
// two extension words follow.
class KivpStructOperationModuleControlExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructOperationModuleControlExtensionBody";
    static constexpr uint8_t ID_ = 27;
    static constexpr uint16_t MEAN_LEN_ = 8;
    // The eight bytes of the short form plus two 32-bit extension words, again a multiple of
    // eight.
    static constexpr uint16_t EXTENDED_LEN_ = 16;
    static constexpr uint8_t FLAGS_EXTENDED_ = 0x80;
    static constexpr uint8_t FLAGS_MODULE_FINISHED_ = 0x40;

    KivpStructOperationModuleControlExtensionBody() noexcept = default;
    ~KivpStructOperationModuleControlExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return (ctrlFlags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { ctrlFlags_ |= bits; }
    // Clearing FLAGS_EXTENDED_ also shortens the body from 16 bytes to 8. The extension words keep
    // their values but no longer count towards the length.
    void clearFlags(uint8_t bits) noexcept { ctrlFlags_ &= static_cast<uint8_t>(~bits); }
    void setModuleNumber(uint8_t number) noexcept { module_ = number; }
    uint8_t getModuleNumber() const noexcept { return module_; }
    void _set_mod_num(uint8_t number) noexcept { module_ = number; }
    void setResponseCode(uint16_t code) noexcept { response_ = code; }
    uint16_t getResponseCode() const noexcept { return response_; }
    void _set_resp_code(uint16_t code) noexcept { response_ = code; }
    // Since the flags go to zero too, _mean_length falls back to the short form of 8 bytes.
    void _destruct() noexcept {
        ctrlFlags_ = 0;
        module_ = 0;
        response_ = 0;
        extension1_ = 0;
        extension2_ = 0;
    }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    // The flag picks the form: 0x40 alone gives 8, 0xC0 gives 16. A receiver therefore learns
    // which length to expect only once the flag byte has been read, and a sender must not change
    // the flag after the lengths are fixed.
    uint16_t _mean_length() override { return hasFlags(FLAGS_EXTENDED_) ? EXTENDED_LEN_ : MEAN_LEN_; }

private:
    void _set_flags(uint8_t flags) noexcept { ctrlFlags_ = flags; }

    uint8_t ctrlFlags_ = 0;
    uint8_t module_ = 0;
    uint16_t response_ = 0;
    // Both words stay zero unless something is stored in them, and with FLAGS_EXTENDED_ set these
    // zeros still take up their eight bytes on the wire.
    uint32_t extension1_ = 0;
    uint32_t extension2_ = 0;
};

// Body 65 'A': the copy, overwrite and failure-action modes of a transfer in one word
// (bits 15..12 copy, 9..4 overwrite, 3..0 failure action).
class KivpStructModeExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructModeExtensionBody";
    static constexpr uint8_t ID_ = 65;
    static constexpr uint16_t MEAN_LEN_ = 8;
    // The padded length, equal to MEAN_LEN_ because 8 needs no padding.
    static constexpr uint16_t BODY_LEN_ = 8;

    // Its lengths are valid from the start.
    KivpStructModeExtensionBody();
    ~KivpStructModeExtensionBody() override;

    // ORs the modes into the word, which it does not clear first.
    void setModes(uint8_t copy, uint8_t overwrite, uint8_t faultAction) noexcept {
        // Each value is masked to its field so that it cannot spill into a neighbour: an overwrite
        // of 0x41 is cut to 1 and gives 0x0010. Modes (4, 0, 2) give 0x4002; a further call with
        // (1, 0, 0) gives 0x5002, a mixture of both calls, so call this once on a fresh body.
        modes_ = static_cast<uint16_t>(modes_ | ((copy & 0x0F) << 12) | ((overwrite & 0x3F) << 4) | (faultAction & 0x0F));
    }
    // No mask is needed, as the shift leaves just the top four of sixteen bits.
    uint8_t getModeCopy() const noexcept { return static_cast<uint8_t>(modes_ >> 12); }
    // The mask drops the copy mode and the two bits 11 and 10, which belong to no mode.
    uint8_t getModeOverwrite() const noexcept { return static_cast<uint8_t>((modes_ >> 4) & 0x3F); }
    uint8_t getModeFaultAction() const noexcept { return static_cast<uint8_t>(modes_ & 0x0F); }
    uint16_t _get_modes() const noexcept { return modes_; }

    // The field can carry 0 to 15 but the known copy modes are 0 to 4. setModes does not ask these
    // three checks, so a caller has to do it.
    static bool isCopyModeSupported(uint8_t value) noexcept { return value < 5; }
    static bool isOverwriteModeSupported(uint8_t value) noexcept { return value < 5; }
    static bool isFaultActionModeSupported(uint8_t value) noexcept { return value < 3; }

    // A constant, so the answer does not depend on any lengths having been fixed first.
    uint16_t _length() override { return BODY_LEN_; }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    // Occupies the first two bytes after the head, high byte first; the two bytes after it go out
    // as zero.
    uint16_t modes_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
