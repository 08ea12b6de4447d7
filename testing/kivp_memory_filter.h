#pragma once

// An in-memory transport for message tests: what is written is kept in a byte vector, and
// reads are served from another vector that can be cut short at any byte. Header-only, so
// the testing library needs no link to the protocol library.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/filter/kivp_message_io_stage.h"

namespace kiv_testing {

class KivpMemoryStage : public ::_kiv::proto::msg::filter::KivpMessageIOStage {
public:
    using Kind = ::_kiv::proto::msg::filter::KivpMessageIOStage::Kind;

    explicit KivpMemoryStage(Kind kind = Kind::TRANSPORT) : kind_(kind) {}

    Kind getStageKind() const override { return kind_; }

    void s_send(const void* data, size_t length, int /*flags*/) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        sent.insert(sent.end(), bytes, bytes + length);
        ++writes;
    }

    // Like a transport: 0 at the end before the first byte, fewer bytes only when the
    // stream (or its cut) ends inside the read.
    size_t s_recv(void* buffer, size_t length, int /*flags*/, bool messageStart) override {
        ++reads;
        if (messageStart) {
            ++messageStarts;
        }
        const size_t end = std::min(input.size(), cut);
        const size_t available = position < end ? end - position : 0;
        const size_t n = std::min(length, available);
        if (n > 0) {
            std::memcpy(buffer, input.data() + position, n);
        }
        position += n;
        return n;
    }

    void msg_header_start(::_kiv::proto::msg::KivpMessageHeader*) override { notes.push_back("header_start"); }
    void msg_header_end(bool endOfStream) override {
        notes.push_back(endOfStream ? "header_end(eos)" : "header_end");
    }
    void msg_header_end(const ::_kiv::_rt::KivException&) override { notes.push_back("header_end(error)"); }
    void msg_payload_start(::_kiv::proto::msg::KivpMessage*) override { notes.push_back("payload_start"); }
    void msg_payload_end() override { notes.push_back("payload_end"); }
    void msg_payload_end(const ::_kiv::_rt::KivException&) override { notes.push_back("payload_end(error)"); }

    // Bytes to be read, and where the stream ends early (beyond the bytes: no cut).
    std::vector<uint8_t> input;
    size_t cut = SIZE_MAX;
    size_t position = 0;

    std::vector<uint8_t> sent;
    size_t writes = 0;
    size_t reads = 0;
    size_t messageStarts = 0;
    std::vector<std::string> notes;

private:
    Kind kind_;
};

// A filter over a memory stage, and the stage itself for the test to look at.
struct KivpMemoryFilter {
    explicit KivpMemoryFilter(KivpMemoryStage::Kind kind = KivpMemoryStage::Kind::TRANSPORT)
        : stage(new KivpMemoryStage(kind)),
          filter(::_kiv::proto::msg::filter::KivpMessageIOFilter::createStageIOFilter(stage)) {}

    // Serves these bytes, ending the stream after cutAt of them.
    void feed(std::vector<uint8_t> bytes, size_t cutAt = SIZE_MAX) {
        stage->input = std::move(bytes);
        stage->cut = cutAt;
        stage->position = 0;
    }

    KivpMemoryStage* stage;  // owned by the filter
    std::unique_ptr<::_kiv::proto::msg::filter::KivpMessageIOFilter> filter;
};

}  // namespace kiv_testing
