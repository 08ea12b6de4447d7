/*
 * Supplies the defaults a concrete stage inherits, so that it overrides only the half it serves.
 * Sending or receiving in a direction the stage does not override is logged and thrown, while the
 * header and payload notifications do nothing. The remaining queries report no known size, no
 * block to hand over and no MAC, and asking for an algorithm name throws an illegal state.
 */
#include "protocol/messages/filter/kivp_message_io_stage.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::proto::msg::filter {

namespace {
constexpr const char* CLAZZ = "_kiv::proto::msg::filter::KivpMessageIOStage";

// Does not return, which is why s_recv can end in it without a value. The line comes from the
// caller, so the log and the exception point at the refused call.
[[noreturn]] void refuse(int32_t line) {
    _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
    throw ::luzo::_rt::LuzoStdException(CLAZZ, line);
}
}  // namespace

KivpMessageIOStage::~KivpMessageIOStage() = default;

void KivpMessageIOStage::s_send(const void*, size_t, int) { refuse(__LINE__); }

size_t KivpMessageIOStage::s_recv(void*, size_t, int, bool) { refuse(__LINE__); }

void KivpMessageIOStage::msg_header_start(KivpMessageHeader*) {}
void KivpMessageIOStage::msg_header_end(bool) {}
void KivpMessageIOStage::msg_header_end(const ::_kiv::_rt::KivException&) {}
void KivpMessageIOStage::msg_payload_start(KivpMessage*) {}
void KivpMessageIOStage::msg_payload_end() {}
void KivpMessageIOStage::msg_payload_end(const ::_kiv::_rt::KivException&) {}

uint64_t KivpMessageIOStage::_get_deliverable() const noexcept { return UINT64_MAX; }
void KivpMessageIOStage::_set_receive_limit(uint32_t) noexcept {}
// Leaves both out parameters unwritten, so a caller may read them only after a non-null result.
void* KivpMessageIOStage::_take_block(size_t, size_t*, size_t*) noexcept { return nullptr; }

bool KivpMessageIOStage::hasMac() const { return false; }

std::string KivpMessageIOStage::getCipherAlgorithm() const {
    throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}

std::string KivpMessageIOStage::getMacAlgorithm() const {
    throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}

}  // namespace _kiv::proto::msg::filter
