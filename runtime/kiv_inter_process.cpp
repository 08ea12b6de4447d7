#include "runtime/kiv_inter_process.h"

namespace _kiv::ipc {

KivInterProcessException::~KivInterProcessException() = default;

const char* KivInterProcessException::what() const noexcept { return _what("_kiv::ipc::KivInterProcessException"); }

KivInterProcessException* KivInterProcessException::createClone() const noexcept { return _cloneOf(*this); }

KivInterProcessSharedData::~KivInterProcessSharedData() = default;

}  // namespace _kiv::ipc
