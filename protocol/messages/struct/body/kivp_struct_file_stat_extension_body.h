#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 87: the state of one file as the answering side sees it; every element optional and
// announced by a flag bit.
class KivpStructFileStatExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileStatExtensionBody";
    static constexpr uint8_t ID_ = 87;
    static constexpr uint16_t FIXED_LEN_ = 4;
    static constexpr uint16_t DESCRIPTOR_LEN_ = 4;

    static constexpr uint8_t FLAGS_SPECIFIER_ = 0x80;
    static constexpr uint8_t FLAGS_DESTINATION_ = 0x40;
    static constexpr uint8_t FLAGS_FILE_ATTRIBUTES_ = 0x20;
    static constexpr uint8_t FLAGS_FILE_ANALYSIS_INFORMATION_ = 0x10;
    static constexpr uint8_t FLAGS_DELETE_RESULT_REASON_ = 0x08;

    KivpStructFileStatExtensionBody() noexcept = default;
    ~KivpStructFileStatExtensionBody() override;
    KivpStructFileStatExtensionBody(const KivpStructFileStatExtensionBody&) = delete;
    KivpStructFileStatExtensionBody& operator=(const KivpStructFileStatExtensionBody&) = delete;

    bool hasFlags(uint8_t bits) const noexcept { return (statFlags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { statFlags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { statFlags_ &= static_cast<uint8_t>(~bits); }
    void _set_flags(uint8_t flags) noexcept { statFlags_ = flags; }
    uint8_t getFlags() const noexcept { return statFlags_; }

    void setSpecifier(char separator, uint16_t length, const uint8_t* bytes);
    char getSpecifierSeparator() const noexcept { return spec_.code; }
    uint16_t getSpecifierLength() const noexcept { return spec_.length; }
    const uint8_t* getSpecifierPtr() const noexcept { return spec_.bytes; }
    void _set_spec(char separator, uint16_t length, const uint8_t* bytes) noexcept;

    void setDestination(char separator, uint16_t length, const uint8_t* bytes);
    char getDestinationSeparator() const noexcept { return dest_.code; }
    uint16_t getDestinationLength() const noexcept { return dest_.length; }
    const uint8_t* getDestinationPtr() const noexcept { return dest_.bytes; }
    void _set_dest(char separator, uint16_t length, const uint8_t* bytes) noexcept;

    void setFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes);
    uint8_t getFileAttributesType() const noexcept { return static_cast<uint8_t>(fattr_.code); }
    uint16_t getFileAttributesLength() const noexcept { return fattr_.length; }
    const uint8_t* getFileAttributesPtr() const noexcept { return fattr_.bytes; }
    void _set_fattr(uint8_t type, uint16_t length, const uint8_t* bytes) noexcept;

    void setFileAnalysisInformation(uint8_t type, uint16_t length, const uint8_t* bytes);
    uint8_t getFileAnalysisInformationType() const noexcept { return static_cast<uint8_t>(fainfo_.code); }
    uint16_t getFileAnalysisInformationLength() const noexcept { return fainfo_.length; }
    const uint8_t* getFileAnalysisInformationPtr() const noexcept { return fainfo_.bytes; }
    void _set_fainfo(uint8_t type, uint16_t length, const uint8_t* bytes) noexcept;

    void setDeleteResultReason(uint16_t reason) noexcept {
        deleteResultReason_ = reason;
        statFlags_ |= FLAGS_DELETE_RESULT_REASON_;
    }
    uint16_t getDeleteResultReason() const noexcept { return deleteResultReason_; }
    void _set_del_result_reason(uint16_t reason) noexcept { deleteResultReason_ = reason; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;
    void _destruct() noexcept;

private:
    // One optional element: its separator or type byte, its length and its bytes.
    struct Element {
        char code = 0;
        uint16_t length = 0;
        const uint8_t* bytes = nullptr;
        std::unique_ptr<uint8_t[]> own;
    };
    void _set(Element& element, uint8_t flag, char code, uint16_t length, const uint8_t* bytes,
              const char* nullMessage);

    uint8_t statFlags_ = 0;
    Element spec_;
    Element dest_;
    Element fattr_;
    Element fainfo_;
    uint16_t deleteResultReason_ = 0;
    std::unique_ptr<uint8_t[]> content_;
};

}  // namespace _kiv::proto::msg::_struct::body
