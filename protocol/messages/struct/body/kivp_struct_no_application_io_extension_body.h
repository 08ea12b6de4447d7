#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 7: a measurement run without file input and output: the number and length of the
// files to move, and in the extended form the device flags and the time to measure.
class KivpStructNoApplicationIOExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructNoApplicationIOExtensionBody";
    static constexpr uint8_t ID_ = 7;
    static constexpr uint16_t MEAN_LEN_ = 16;
    static constexpr uint16_t EXTENDED_LEN_ = 24;
    static constexpr uint8_t FLAGS_USE_SPECIAL_DEVICES_ = 0x80;
    static constexpr uint8_t FLAGS_READ_DEV_ZERO_ = 0x40;
    static constexpr uint8_t FLAGS_READ_DEV_ZERO_VIA_MMAP_ = 0x20;

    explicit KivpStructNoApplicationIOExtensionBody(bool extension);
    ~KivpStructNoApplicationIOExtensionBody() override;

    void setSpecification(uint32_t numberOfFiles, uint64_t fileLength) noexcept {
        numberOfFiles_ = numberOfFiles;
        fileLength_ = fileLength;
    }
    uint32_t getNumberOfFiles() const noexcept { return numberOfFiles_; }
    uint64_t getFileLength() const noexcept { return fileLength_; }

    // Any bit given turns the extended form on.
    void setFlags(uint8_t bits) noexcept {
        ioFlags_ |= bits;
        if (bits != 0) {
            extension_ = true;
        }
    }
    bool hasFlags(uint8_t bits) const noexcept { return (ioFlags_ & bits) == bits; }
    void clearFlags(uint8_t bits) noexcept { ioFlags_ &= static_cast<uint8_t>(~bits); }
    void setTimeToMeasure(uint32_t seconds) noexcept {
        timeToMeasure_ = seconds;
        extension_ = true;
    }
    uint32_t getTimeToMeasure() const noexcept { return timeToMeasure_; }
    bool isExtension() const noexcept { return extension_; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    // Refuses a head that declares neither the short nor the extended length.
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return extension_ ? EXTENDED_LEN_ : MEAN_LEN_; }

private:
    void _set_number_of_files(uint32_t n) noexcept { numberOfFiles_ = n; }
    void _set_file_length(uint64_t n) noexcept { fileLength_ = n; }
    void _set_flags(uint8_t flags) noexcept { ioFlags_ = flags; }
    void _set_time_to_measure(uint32_t seconds) noexcept { timeToMeasure_ = seconds; }
    void _enable_ext() noexcept { extension_ = true; }

    uint32_t numberOfFiles_ = 0;
    uint64_t fileLength_ = 0;
    uint8_t ioFlags_ = 0;
    uint32_t timeToMeasure_ = 0;
    bool extension_;
};

}  // namespace _kiv::proto::msg::_struct::body
