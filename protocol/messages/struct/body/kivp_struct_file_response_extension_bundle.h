#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_entry_bundle.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_indicator_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_response.h"
#include "protocol/messages/struct/body/kivp_struct_source_indicator_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// One answer of a multiple file response: file indicator and file response body, then error,
// resume spec, source indicator and file stat when present.
class KivpStructFileResponseExtensionBundle : public KivpStructEntryBundle,
                                              public KivpStructFileResponseOptionalBodies {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileResponseExtensionBundle";

    // Given an arena (its message's), the bundle makes its optional bodies there.
    explicit KivpStructFileResponseExtensionBundle(KivpStructArena* arena = nullptr) noexcept
        : KivpStructEntryBundle(CLAZZ), KivpStructFileResponseOptionalBodies(CLAZZ, arena) {}
    ~KivpStructFileResponseExtensionBundle() override;
    KivpStructFileResponseExtensionBundle(const KivpStructFileResponseExtensionBundle&) = delete;
    KivpStructFileResponseExtensionBundle& operator=(const KivpStructFileResponseExtensionBundle&) = delete;

    void setSequence(uint32_t sequence) noexcept { indicator_.setSequence(sequence); }
    uint32_t getSequence() const noexcept { return indicator_.getSequence(); }

    bool hasFlags(uint8_t bits) const noexcept { return response_.hasFlags(bits); }
    void setFlags(uint8_t bits) noexcept { response_.setFlags(bits); }
    void clearFlags(uint8_t bits) noexcept { response_.clearFlags(bits); }
    void setAcknowledgementSequence(uint64_t sequence) noexcept { response_.setAcknowledgementSequence(sequence); }
    void clearAcknowledgementSequence() noexcept { response_.clearAcknowledgementSequence(); }
    uint64_t getAcknowledgementSequence() const noexcept { return response_.getAcknowledgementSequence(); }

    bool hasSourceIndex() const noexcept { return sourceIndicator_ != nullptr; }
    void setSourceIndex(uint32_t index);
    uint32_t getSourceIndex() const noexcept { return sourceIndicator_ ? sourceIndicator_->getIndex() : 0; }
    void clearSourceIndex() noexcept { sourceIndicator_.reset(); }

    void setDeleteResultReason(uint16_t reason) { setFileStatDeleteResultReason(reason); }
    uint16_t getDeleteResultReason() const noexcept { return getFileStatDeleteResultReason(); }

    uint32_t _length();
    void _fix2send();
    void _validate4recv() const noexcept {}
    void s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);

private:
    KivpStructFileIndicatorExtensionBody indicator_;
    KivpStructFileResponseExtensionBody response_;
    KivpStructArenaPtr<KivpStructSourceIndicatorExtensionBody> sourceIndicator_;
};

}  // namespace _kiv::proto::msg::_struct::body
